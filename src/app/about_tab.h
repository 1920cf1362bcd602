// The About page: title, donate button, logo, version and credits, and a note; the donate action.
// UI thread only. It owns its widgets and offers nothing to other features.
#pragma once

#include <string>

#include "platform/ui.h"

class AboutTab {
public:
    // logo: the reduced branding photo's name, "" when there is none.
    AboutTab(Ui& ui, std::string donation_url, std::string logo);
    void build_about(const std::string& page);
    void open_donation_page();
    // The folder of the log's backups, opened by the "Backups…" button (created when absent);
    // set before build_about(), which makes the button only when there is a folder.
    void set_backups_folder(std::string folder) { backups_folder_ = std::move(folder); }
    void open_backups_folder();
    // A web address without its scheme, credentials, port, query and fragment, and without a
    // trailing "/" ("https://example.org/donate?x" -> "example.org/donate").
    static std::string short_web_address(const std::string& url);

private:
    Ui& ui_;
    std::string donation_url_, logo_;
    std::string backups_folder_;
};
