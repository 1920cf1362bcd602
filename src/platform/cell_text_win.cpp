#include "platform/cell_text.h"

// Windows draws text through GDI with no server round trip: ttk's own element serves.
bool register_cell_text(tk::Interp&, const char*) { return false; }
