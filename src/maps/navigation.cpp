#include "app/logbook_app.h"

// Placeholder until map navigation lands.
void LogbookApp::update_scrollbars() {}
