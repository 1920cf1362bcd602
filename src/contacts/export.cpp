#include "app/logbook_app.h"

// Placeholder until the exports land.
void LogbookApp::export_adif() {}
void LogbookApp::export_csv() {}
