#include "platform/theme.h"

#include "platform/cell_text.h"
#include "platform/tk.h"

// Fixed script text: only constant colours and element names written here.
static const char* const kVistaSettings = R"TCL(
ttk::style theme settings vista {
    ttk::style configure . -background #f0f0f0 -foreground #1b1b1b -bordercolor #adadad \
        -darkcolor #f0f0f0 -lightcolor #f0f0f0 -troughcolor #e6e6e6 -fieldbackground #ffffff \
        -selectbackground #0078d7 -selectforeground #ffffff -insertcolor #1b1b1b \
        -focuscolor #0078d7
    ttk::style map . -foreground {disabled #8a8a8a}
    ttk::style configure TButton -background #e1e1e1 -bordercolor #adadad -lightcolor #e1e1e1 \
        -darkcolor #e1e1e1 -padding {10 3} -anchor center
    ttk::style map TButton -background {pressed #cce4f7 active #e5f1fb} \
        -bordercolor {pressed #005499 active #0078d7 focus #0078d7} \
        -lightcolor {pressed #cce4f7 active #e5f1fb} -darkcolor {pressed #cce4f7 active #e5f1fb}
    ttk::style configure TEntry -bordercolor #7a7a7a -lightcolor #ffffff -padding 3
    ttk::style map TEntry -bordercolor {focus #0078d7 hover #1b1b1b}
    ttk::style configure TCombobox -bordercolor #7a7a7a -arrowcolor #404040 -padding 3
    ttk::style map TCombobox -fieldbackground {readonly #ffffff} -bordercolor {focus #0078d7 hover #1b1b1b}
    ttk::style configure TSpinbox -bordercolor #7a7a7a -arrowcolor #404040 -padding 2
    ttk::style configure TNotebook -background #f0f0f0 -bordercolor #d9d9d9 -tabmargins {2 4 2 0}
    ttk::style configure TNotebook.Tab -background #e8e8e8 -bordercolor #d9d9d9 -lightcolor #e8e8e8 \
        -padding {10 4}
    ttk::style map TNotebook.Tab -background {selected #ffffff active #f5f9fd} \
        -lightcolor {selected #ffffff} -expand {selected {2 2 2 0}}
    ttk::style configure TLabelframe -relief solid -borderwidth 1 -bordercolor #c5d1d9 -lightcolor #c5d1d9 -darkcolor #c5d1d9
    ttk::style configure TLabelframe.Label -foreground #17324d
    ttk::style configure Treeview -background #ffffff -fieldbackground #ffffff -bordercolor #d9d9d9 -rowheight 22
    ttk::style map Treeview -background {selected #cce8ff} -foreground {selected #1b1b1b}
    ttk::style configure Treeview.Cell -width {}
    ttk::style configure Treeview.Heading -background #f7f7f7 -bordercolor #e5e5e5 -lightcolor #f7f7f7 \
        -darkcolor #f7f7f7 -padding {4 3}
    ttk::style map Treeview.Heading -background {active #d9ebf9}
    ttk::style configure TScrollbar -background #e6e6e6 -troughcolor #f0f0f0 -bordercolor #f0f0f0 \
        -arrowcolor #606060 -lightcolor #e6e6e6 -darkcolor #e6e6e6
    ttk::style map TScrollbar -background {active #cdcdcd pressed #a6a6a6}
    ttk::style configure TCheckbutton -indicatorbackground #ffffff -indicatorforeground #0078d7
    ttk::style configure TProgressbar -background #06b025 -troughcolor #e6e6e6
}
)TCL";

// A cell is its text alone, with no minimum width: the same pixels, but a cell is measured
// once instead of five times. Each text Tk's X11 font layer measures or draws makes every
// tenth a round trip to the X server; our own cell text element (where there is one) makes
// none.
static const char* const kCellLayout = R"TCL(
    ttk::style layout Treeview.Cell {Treeitem.celltext -sticky nswe}
    ttk::style layout Heading {Treeheading.cell -sticky nswe Treeheading.border -sticky nswe -children {
        Treeheading.padding -sticky nswe -children {
            Treeheading.image -side right -sticky {} Treeheading.celltext -sticky we}}}
)TCL";
static const char* const kTkCellLayout = "ttk::style layout Treeview.Cell {Treeitem.text -sticky nswe}";

void ensure_vista_theme(tk::Interp& ip) {
    for (const tk::Obj& name : ip.call({"ttk::style", "theme", "names"}).elements())
        if (name.text() == "vista") return;
    ip.call({"ttk::style", "theme", "create", "vista", "-parent", "clam"});
    const bool own_cells = register_cell_text(ip, "vista");
    ip.eval_fixed(kVistaSettings);
    ip.call({"ttk::style", "theme", "settings", "vista", own_cells ? kCellLayout : kTkCellLayout});
    // Windows draws its widgets in Segoe UI 9; so does our stand-in (aliased where absent).
    for (const char* font : {"TkDefaultFont", "TkTextFont", "TkMenuFont", "TkHeadingFont", "TkCaptionFont",
                             "TkTooltipFont", "TkIconFont"})
        ip.call({"font", "configure", font, "-family", "Segoe UI", "-size", 9});
}
