#include "app/logbook_app.h"

// Placeholder until the DX plot lands.
void LogbookApp::_draw_dx_points(const maps::Projection&, bool) {}
