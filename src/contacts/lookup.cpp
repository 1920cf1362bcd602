#include "app/logbook_app.h"

// Placeholder until the callsign lookup lands.
void LogbookApp::lookup_callsign() {}
