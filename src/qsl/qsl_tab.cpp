#include "app/logbook_app.h"

// Placeholder until the card maker lands.
void LogbookApp::_build_qsl_maker() {}
