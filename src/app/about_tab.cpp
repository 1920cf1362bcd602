// The About page: title, donate button, logo, version and credits, and a note; the donate action.
#include "app/about_tab.h"

#include "app/constants.h"

#include <filesystem>

// Keeps a reference to `ui`, and the button actions capture `this`, so `ui` must outlive the page
// and the page its buttons.
AboutTab::AboutTab(Ui& ui, std::string donation_url, std::string logo)
    : ui_(ui), donation_url_(std::move(donation_url)), logo_(std::move(logo)) {}

std::string AboutTab::short_web_address(const std::string& url) {
    std::string s = url;
    if (auto scheme = s.find("://"); scheme != std::string::npos) s.erase(0, scheme + 3);
    // Done before the search for "/", so a slash inside a query isn't taken for the start of the
    // path.
    if (auto cut = s.find_first_of("?#"); cut != std::string::npos) s.erase(cut);
    std::size_t slash = s.find('/');
    std::string host = s.substr(0, slash), path = slash == std::string::npos ? "" : s.substr(slash);
    if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    // A colon with a "]" after it is part of an IPv6 address, not a port: "[::1]" stays whole,
    // while "[::1]:8080" becomes "[::1]".
    if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(']', colon) == std::string::npos)
        host.erase(colon);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return host + path;
}

// Tk needs a parent before its children and refuses a widget name already in use, so this runs
// once per page. Widgets stack from top to bottom in the order they are packed.
void AboutTab::build_about(const std::string& about_tab) {
    tk::Interp& ip = ui_.interp;
    const std::string page = about_tab + ".page";
    ip.call({"ttk::frame", page, "-padding", 24});
    ip.call({"pack", page, "-fill", "both", "-expand", 1});

    ip.call({"ttk::label", page + ".title", "-text", APP_NAME, "-style", "Title.TLabel"});
    ip.call({"pack", page + ".title", "-pady", tk::list({0, 6})});

    const std::string donate = page + ".donate";
    ip.call({"ttk::frame", donate, "-padding", 8});
    ip.call({"pack", donate, "-fill", "x", "-pady", tk::list({0, 10})});
    ip.call({"ttk::button", donate + ".button", "-text", "\u2764  Donate to Halvoran Software", "-style",
             "Accent.TButton", "-command", ip.action("open_donation_page", [this] { open_donation_page(); })});
    ip.call({"pack", donate + ".button", "-ipadx", 22, "-ipady", 8});
    // The caption shows the shortened address for reading; the button opens the full one.
    ip.call({"ttk::label", donate + ".caption", "-text",
             "Opens " + short_web_address(donation_url_) + " \u2022 Donations are optional", "-foreground",
             "#657786", "-justify", "center", "-anchor", "center"});
    ip.call({"pack", donate + ".caption", "-pady", tk::list({5, 0})});

    if (!logo_.empty()) {
        ip.call({"ttk::label", page + ".logo", "-image", logo_});
        ip.call({"pack", page + ".logo", "-pady", tk::list({0, 8})});
    }

    ip.call({"ttk::label", page + ".description", "-font", tk::list({"Segoe UI", 11}), "-justify", "center",
             "-text",
             std::string("Version ") + VERSION +
                 "\n\nA Windows amateur-radio contact logger with grid-square, USA county, and worldwide country "
                 "tracking.\n\nHalvoran Software\nQ7PLX\nMade for operators who log every contact."});
    ip.call({"pack", page + ".description"});

    ip.call({"ttk::label", page + ".note", "-foreground", "#657786", "-justify", "center", "-text",
             "Donations do not unlock or restrict any program features.\n"
             "County boundaries are downloaded once and cached locally.\n"
             "Callsign lookup results should always be verified by the operator."});
    ip.call({"pack", page + ".note", "-pady", tk::list({12, 0})});

    if (!backups_folder_.empty()) {
        ip.call({"ttk::button", page + ".backups", "-text", "Backups\u2026", "-command",
                 ip.action("open_backups_folder", [this] { open_backups_folder(); })});
        ip.call({"pack", page + ".backups", "-pady", tk::list({12, 0})});
    }
}

void AboutTab::open_donation_page() {
    // When no browser opens, the dialog gives the whole address, not the shortened one, so that it
    // works when copied by hand.
    if (ui_.browser.open(donation_url_)) return;
    ui_.dialogs.info("Donate", "Open this address in your web browser:\n\n" + donation_url_);
}

void AboutTab::open_backups_folder() {
    std::error_code ec;
    // A failure here is not reported by itself. The folder is still handed to the file manager,
    // and if that fails too the dialog names the path.
    std::filesystem::create_directories(backups_folder_, ec);
    if (ui_.browser.open_folder(backups_folder_)) return;
    ui_.dialogs.info("Backups", "Open this folder in your file manager:\n\n" + backups_folder_);
}
