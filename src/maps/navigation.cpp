#include "app/logbook_app.h"

// Placeholder until map navigation lands.
void LogbookApp::zoom_map(double, std::optional<std::pair<double, double>>) {}
void LogbookApp::map_wheel(int, double, double) {}
void LogbookApp::pan_begin(double, double) {}
void LogbookApp::pan_move(double, double) {}
void LogbookApp::reset_map() {}
void LogbookApp::map_scroll_x(const std::vector<std::string>&) {}
void LogbookApp::map_scroll_y(const std::vector<std::string>&) {}
void LogbookApp::update_scrollbars() {}
