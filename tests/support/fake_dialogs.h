// A Dialogs recorder for window tests: every box is recorded; answers come from scripted queues
// (yes/no defaults to no, pickers and prompts to cancel when nothing is queued).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

// One recorded box. File and folder boxes leave message empty; choose_color has no parent and puts
// the initial colour into message. A choose box is recorded with the kind "choose".
struct ShownDialog {
    std::string kind;  // info, warning, error, yes_no, save_file, open_file, choose_color, prompt, choose_folder
    std::string title;
    std::string message;
    std::string parent;
};

// Each override records its box first and then returns at once, so no test waits for a user. Those
// that need an answer take the front of their queue, so a test queues answers before the box
// opens, in the order the boxes will appear.
class FakeDialogs : public Dialogs {
public:
    std::vector<ShownDialog> shown;
    std::deque<bool> yes_no_answers;
    // One queue serves both kinds, so answers must follow the order of the boxes across saving and
    // opening. A queued std::nullopt plays a cancel between two real answers.
    std::deque<std::optional<std::string>> file_answers;    // save_file and open_file
    std::deque<std::optional<std::string>> color_answers;
    std::deque<std::optional<std::string>> prompt_answers;
    std::deque<std::optional<std::string>> folder_answers;  // choose_folder
    // Keeps the full options of both file boxes in call order, since shown holds just their title
    // and parent.
    std::vector<FileDialogOptions> file_requests;
    std::deque<size_t> choose_answers;  // choose: index of the button; the last button when empty
    // Gains one entry per choose call, so entry n belongs to the nth "choose" record in shown.
    std::vector<std::vector<std::string>> choose_buttons;  // the buttons of each choose box

    void info(const std::string& t, const std::string& m, const std::string& p) override { shown.push_back({"info", t, m, p}); }
    void warning(const std::string& t, const std::string& m, const std::string& p) override { shown.push_back({"warning", t, m, p}); }
    void error(const std::string& t, const std::string& m, const std::string& p) override { shown.push_back({"error", t, m, p}); }
    bool yes_no(const std::string& t, const std::string& m, const std::string& p) override {
        shown.push_back({"yes_no", t, m, p});
        return pop(yes_no_answers, false);
    }
    std::optional<std::string> save_file(const FileDialogOptions& o) override {
        shown.push_back({"save_file", o.title, "", o.parent});
        file_requests.push_back(o);
        return pop(file_answers, std::optional<std::string>());
    }
    std::optional<std::string> open_file(const FileDialogOptions& o) override {
        shown.push_back({"open_file", o.title, "", o.parent});
        file_requests.push_back(o);
        return pop(file_answers, std::optional<std::string>());
    }
    std::optional<std::string> choose_color(const std::string& initial, const std::string& t) override {
        shown.push_back({"choose_color", t, initial, ""});
        return pop(color_answers, std::optional<std::string>());
    }
    std::optional<std::string> prompt(const std::string& t, const std::string& m, const std::string& p) override {
        shown.push_back({"prompt", t, m, p});
        return pop(prompt_answers, std::optional<std::string>());
    }

    std::optional<std::string> choose_folder(const std::string& t, const std::string& p) override {
        shown.push_back({"choose_folder", t, "", p});
        return pop(folder_answers, std::optional<std::string>());
    }

    size_t choose(const std::string& t, const std::string& m, const std::vector<std::string>& buttons,
                  const std::string& p) override {
        shown.push_back({"choose", t, m, p});
        choose_buttons.push_back(buttons);
        // With three buttons and nothing queued the answer is 2. An empty list gives 0, because
        // size() - 1 would wrap around to a huge index.
        return pop(choose_answers, buttons.empty() ? size_t{0} : buttons.size() - 1);
    }

    // The last dialog of a kind, or nullptr.
    const ShownDialog* last(const std::string& kind) const {
        // Searches from the newest record back. The pointer leads into shown, so recording another
        // box may invalidate it.
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }

private:
    template <class T>
    static T pop(std::deque<T>& q, T fallback) {
        // The fallback leaves the queue untouched; otherwise the value is copied out before
        // pop_front() destroys it.
        if (q.empty()) return fallback;
        T v = q.front();
        q.pop_front();
        return v;
    }
};
