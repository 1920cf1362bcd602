// The text of a list cell as a ttk element of our own, where Tk's own text element costs
// round trips to the display server (X11: see cell_text_posix.cpp). UI thread only.
#pragma once

namespace tk { class Interp; }

// Registers the element "celltext" in the ttk theme named `theme` (which must exist) and
// returns true; false where the platform keeps ttk's own "text" element for cells, or the
// element could not be registered, and then layouts name "text" instead.
bool register_cell_text(tk::Interp& ip, const char* theme);
