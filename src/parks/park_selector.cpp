#include "app/logbook_app.h"

// Placeholder until the park selector lands.
void LogbookApp::open_pota_selector(const std::string&) {}
