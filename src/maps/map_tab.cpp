#include "app/logbook_app.h"

// Placeholder until the maps land.
void LogbookApp::_build_map_tab() {}
void LogbookApp::load_counties() {}
void LogbookApp::load_world() {}
void LogbookApp::draw_map() {}
