#include "app/logbook_app.h"

// Placeholder until the About page lands.
void LogbookApp::_build_about() {}
void LogbookApp::open_donation_page() {}
