/*
 * Turns each dialog request into Tk commands run through the shared interpreter and translates
 * Tk's string or index answers into C++ results. The message boxes go through one helper, while
 * the file, folder and colour choosers read an empty answer as a cancel. The text prompt is built
 * widget by widget and talks to this code through two Tcl variables. An empty parent stands for
 * the main window, "." in Tk.
 */
#include "platform/dialogs.h"

#include "platform/tk.h"

// Returns the name of the pressed button as Tk gives it, "ok", "yes" or "no"; only yes_no looks at
// it.
std::string TkDialogs::box(const char* icon, const char* type, const std::string& title,
                           const std::string& message, const std::string& parent) {
    return ip_.str({"tk_messageBox", "-icon", icon, "-type", type, "-title", title, "-message", message,
                    "-parent", parent.empty() ? std::string(".") : parent});
}

void TkDialogs::info(const std::string& title, const std::string& message, const std::string& parent) {
    box("info", "ok", title, message, parent);
}
void TkDialogs::warning(const std::string& title, const std::string& message, const std::string& parent) {
    box("warning", "ok", title, message, parent);
}
void TkDialogs::error(const std::string& title, const std::string& message, const std::string& parent) {
    box("error", "ok", title, message, parent);
}
bool TkDialogs::yes_no(const std::string& title, const std::string& message, const std::string& parent) {
    return box("question", "yesno", title, message, parent) == "yes";
}

size_t TkDialogs::choose(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                         const std::string& parent) {
    // tk_dialog names its own buttons (tk_messageBox has fixed sets); its window is a child of
    // the parent, so it closes with it.
    const std::string base = parent.empty() || parent == "." ? std::string() : parent;
    // An empty base gives ".lb_choose" and ".log" gives ".log.lb_choose"; a "." kept as base would
    // give the malformed "..lb_choose". The 0 after the icon name makes the first button the
    // default.
    std::vector<tk::Obj> words = {tk::Obj::str("tk_dialog"), tk::Obj::str(base + ".lb_choose"), tk::Obj::str(title),
                                  tk::Obj::str(message), tk::Obj::str("warning"), tk::Obj::integer(0)};
    for (const std::string& b : buttons) words.push_back(tk::Obj::str(b));
    const long long pressed = ip_.call(words).as_int();
    // tk_dialog answers with the button's index, or -1 when its window is destroyed. With
    // {"Retry", "Quit"} a -1 becomes 1, the last button. An empty button list gives 0, which is
    // then no valid index.
    if (pressed < 0 || static_cast<size_t>(pressed) >= buttons.size()) return buttons.empty() ? 0 : buttons.size() - 1;
    return static_cast<size_t>(pressed);
}

// Builds a list of two-element lists, so a name with spaces stays one element: {"ADIF files",
// "*.adi"} becomes {{ADIF files} *.adi}.
static tk::Obj file_types(const FileDialogOptions& o) {
    std::vector<tk::Obj> types;
    for (const auto& [name, pattern] : o.types) types.push_back(tk::list({name, pattern}));
    return tk::Obj::list(types);
}

std::optional<std::string> TkDialogs::save_file(const FileDialogOptions& o) {
    std::string path = ip_.str({"tk_getSaveFile", "-title", o.title, "-defaultextension", o.default_extension,
                                "-initialfile", o.initial_file, "-filetypes", file_types(o), "-parent",
                                o.parent.empty() ? std::string(".") : o.parent});
    if (path.empty()) return std::nullopt;
    return path;
}

std::optional<std::string> TkDialogs::open_file(const FileDialogOptions& o) {
    std::string path = ip_.str({"tk_getOpenFile", "-title", o.title, "-filetypes", file_types(o), "-parent",
                                o.parent.empty() ? std::string(".") : o.parent});
    if (path.empty()) return std::nullopt;
    return path;
}

std::optional<std::string> TkDialogs::choose_folder(const std::string& title, const std::string& parent) {
    // With -mustexist set, Tk accepts only a folder that is already there.
    std::string path = ip_.str({"tk_chooseDirectory", "-title", title, "-mustexist", 1, "-parent",
                                parent.empty() ? std::string(".") : parent});
    if (path.empty()) return std::nullopt;
    return path;
}

std::optional<std::string> TkDialogs::choose_color(const std::string& initial, const std::string& title) {
    // With no starting colour the option is left out altogether, and Tk picks its own.
    std::string c = initial.empty() ? ip_.str({"tk_chooseColor", "-title", title, "-parent", "."})
                                    : ip_.str({"tk_chooseColor", "-initialcolor", initial, "-title", title,
                                               "-parent", "."});
    if (c.empty()) return std::nullopt;
    return c;
}

// Builds the window, then waits in a nested event loop until a button, key or the window's close
// box writes the "done" variable. The window path and both variables have fixed names, so only one
// prompt can be open at a time.
std::optional<std::string> TkDialogs::prompt(const std::string& title, const std::string& message,
                                             const std::string& parent) {
    const std::string w = ".lb_prompt";
    const std::string answer = "::lb::_prompt_answer";
    const std::string done = "::lb::_prompt_done";
    const std::string owner = parent.empty() ? std::string(".") : parent;
    // Clears what an earlier prompt left behind; the entry is tied to this variable and would
    // otherwise open showing the old text.
    ip_.set_var(answer, "");
    ip_.set_var(done, "");
    ip_.call({"toplevel", w});
    ip_.call({"wm", "title", w, title});
    ip_.call({"wm", "transient", w, owner});
    ip_.call({"wm", "resizable", w, 0, 0});
    ip_.call({"ttk::frame", w + ".f", "-padding", 12});
    ip_.call({"pack", w + ".f", "-fill", "both", "-expand", 1});
    ip_.call({"ttk::label", w + ".f.msg", "-text", message, "-justify", "left"});
    ip_.call({"ttk::entry", w + ".f.e", "-width", 36, "-textvariable", answer});
    ip_.call({"ttk::frame", w + ".f.b"});
    // Building the command as a list keeps each word quoted for Tcl, which runs it later at global
    // level; hence the fully qualified variable names.
    ip_.call({"ttk::button", w + ".f.b.ok", "-text", "OK", "-command", tk::list({"set", done, "ok"})});
    ip_.call({"ttk::button", w + ".f.b.cancel", "-text", "Cancel", "-command", tk::list({"set", done, "cancel"})});
    ip_.call({"pack", w + ".f.msg", "-anchor", "w"});
    ip_.call({"pack", w + ".f.e", "-fill", "x", "-pady", tk::list({6, 10})});
    ip_.call({"pack", w + ".f.b", "-anchor", "e"});
    // Packing to the right fills from the edge inwards, so Cancel, packed first, ends up to the
    // right of OK.
    ip_.call({"pack", w + ".f.b.cancel", "-side", "right"});
    ip_.call({"pack", w + ".f.b.ok", "-side", "right", "-padx", tk::list({0, 6})});
    ip_.call({"bind", w, "<Return>", tk::list({"set", done, "ok"})});
    ip_.call({"bind", w, "<Escape>", tk::list({"set", done, "cancel"})});
    // Closing the window would by default destroy it without writing the variable, and the wait
    // below would not end.
    ip_.call({"wm", "protocol", w, "WM_DELETE_WINDOW", tk::list({"set", done, "cancel"})});
    ip_.call({"focus", w + ".f.e"});
    try {
        ip_.call({"grab", w});
    } catch (const tk::Error&) {
        // another grab is active; the prompt still works without one
    }
    // Returns on the next write to the variable, so the empty value set earlier does not end it.
    // Other event handlers of the program can run meanwhile.
    ip_.call({"tkwait", "variable", done});
    std::string result = ip_.get_var(done);
    std::string text = ip_.get_var(answer);
    ip_.call({"destroy", w});
    // OK on an empty field returns an empty string, which callers can tell apart from the nullopt
    // of a cancel.
    if (result != "ok") return std::nullopt;
    return text;
}
