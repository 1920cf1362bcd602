/*
 * Lists folders through std::filesystem's error-code calls, so iteration failures land in `ec`.
 */
#include "platform/folders.h"

namespace platform {

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder, std::error_code& ec) {
    std::vector<FolderEntry> out;
    ec.clear();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`: an entry whose type can't be read doesn't end the listing.
        std::error_code type_ec;
        out.push_back({it->path().filename(), it->is_regular_file(type_ec)});
    }
    if (ec) out.clear();
    return out;
}

std::filesystem::path long_path_form(const std::filesystem::path& p) { return p; }

}  // namespace platform
