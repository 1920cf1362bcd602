#include "app/logbook_app.h"

// Placeholder until the propagation feed lands.
void LogbookApp::refresh_propagation() {}
void LogbookApp::_scheduled_propagation() {}
void LogbookApp::_draw_propagation_panel(double, double) {}
