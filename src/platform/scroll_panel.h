// Scrolling panels and wrapping button rows, so a window at laptop sizes keeps every control
// reachable. UI thread only. Layout helpers over Tk (canvas + scrollbar, pack), no feature state.
#pragma once

#include <string>
#include <vector>

#include "platform/tk.h"

// Fills `holder` (an empty frame or labelframe) with a canvas, a vertical scrollbar shown only
// while the content is taller than the canvas, and the content frame it returns
// (holder + ".scroll.inner"); build the panel's widgets inside that frame. The canvas asks for
// the content's full size, so a window that is large enough looks as without the panel.
std::string make_scroll_panel(tk::Interp& ip, const std::string& holder);

// After the content is built: the mouse wheel over the content (buttons, labels, entries, not
// over a combobox or spinbox, which use the wheel themselves) scrolls the panel.
void enable_panel_wheel(tk::Interp& ip, const std::string& holder);

// Keeps `movable` (slaves packed -side left in `bar`, at the end of its packing order) in the
// bar while it is wide enough for all of them, and in a second row under it otherwise. `row2`
// is an empty frame, a child of `bar` created before the movable widgets.
void wrap_when_narrow(tk::Interp& ip, const std::string& bar, const std::string& row2,
                      const std::vector<std::string>& movable);
