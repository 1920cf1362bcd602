#include "app/logbook_app.h"

void LogbookApp::_build_log_tab() {}
void LogbookApp::save_qso() {}
void LogbookApp::check_worked_before(bool) {}
void LogbookApp::refresh_log() {}
void LogbookApp::delete_selected() {}
void LogbookApp::_update_pota_db_status() {}
