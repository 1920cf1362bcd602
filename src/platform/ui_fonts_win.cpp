// On Windows Tk asks the system for "Segoe UI" itself and falls back to the system's UI font.
#include "platform/ui_fonts.h"

void alias_windows_ui_font() {}
