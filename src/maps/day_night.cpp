#include "app/logbook_app.h"

// Placeholder until the day/night overlay lands.
void LogbookApp::_refresh_time_layers() {}
void LogbookApp::_draw_day_night(const maps::Projection&) {}
