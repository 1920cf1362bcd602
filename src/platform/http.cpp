#include "platform/http.h"

// Placeholder until the HTTPS client lands.
std::string https_get(const std::string& url, const HttpOptions&) {
    throw HttpError("network access is not available yet: " + url);
}
