// The one seam for modal dialogs: message boxes, file dialogs, the colour chooser and a
// one-line text prompt. UI thread only. Tests replace it with a scripted recorder.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tk { class Interp; }

struct FileDialogOptions {
    std::string title;
    std::string default_extension;                          // ".adi"
    std::string initial_file;                               // "logbook.adi"
    std::vector<std::pair<std::string, std::string>> types; // {"ADIF files", "*.adi"}
    std::string parent;                                     // window path; "" for the main window
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // parent: the window the box stands over ("" for the main window).
    virtual void info(const std::string& title, const std::string& message, const std::string& parent = "") = 0;
    virtual void warning(const std::string& title, const std::string& message, const std::string& parent = "") = 0;
    virtual void error(const std::string& title, const std::string& message, const std::string& parent = "") = 0;
    virtual bool yes_no(const std::string& title, const std::string& message, const std::string& parent = "") = 0;
    // The chosen path, or nullopt when cancelled.
    virtual std::optional<std::string> save_file(const FileDialogOptions& opts) = 0;
    virtual std::optional<std::string> open_file(const FileDialogOptions& opts) = 0;
    // "#rrggbb", or nullopt when cancelled.
    virtual std::optional<std::string> choose_color(const std::string& initial, const std::string& title) = 0;
    // The typed text, or nullopt when cancelled.
    virtual std::optional<std::string> prompt(const std::string& title, const std::string& message,
                                              const std::string& parent = "") = 0;
    // An existing folder, or nullopt when cancelled.
    virtual std::optional<std::string> choose_folder(const std::string& title, const std::string& parent = "") = 0;
    // A box with these buttons ("Retry", "Quit"); the index of the one pressed, the last one when
    // the box is closed otherwise. The default asks yes_no: yes is the first, no the last.
    virtual size_t choose(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                          const std::string& parent = "") {
        return yes_no(title, message, parent) || buttons.size() < 2 ? 0 : buttons.size() - 1;
    }
};

// Real dialogs built from Tk's standard boxes; the prompt is a small modal toplevel of our own.
class TkDialogs : public Dialogs {
public:
    explicit TkDialogs(tk::Interp& ip) : ip_(ip) {}
    void info(const std::string& title, const std::string& message, const std::string& parent) override;
    void warning(const std::string& title, const std::string& message, const std::string& parent) override;
    void error(const std::string& title, const std::string& message, const std::string& parent) override;
    bool yes_no(const std::string& title, const std::string& message, const std::string& parent) override;
    std::optional<std::string> save_file(const FileDialogOptions& opts) override;
    std::optional<std::string> open_file(const FileDialogOptions& opts) override;
    std::optional<std::string> choose_color(const std::string& initial, const std::string& title) override;
    std::optional<std::string> prompt(const std::string& title, const std::string& message,
                                      const std::string& parent) override;
    std::optional<std::string> choose_folder(const std::string& title, const std::string& parent) override;
    size_t choose(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                  const std::string& parent) override;
private:
    std::string box(const char* icon, const char* type, const std::string& title,
                    const std::string& message, const std::string& parent);
    tk::Interp& ip_;
};
