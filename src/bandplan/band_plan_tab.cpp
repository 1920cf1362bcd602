#include "app/logbook_app.h"

// Placeholder until the band plan lands.
void LogbookApp::_build_band_plan() {}
