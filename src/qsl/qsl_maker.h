// The QSL Card Maker tab: its controls and card settings, the live preview and its triggers, and
// the actions (colours, the user's picture, loading a logged contact, saving, printing).
// UI thread only. It reads the selected contact of the log through the callback handed in. The
// card settings live from construction; the controls and the preview from build_qsl_maker()
// (the window builds the page when it is first shown), and until then nothing is drawn.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/contact.h"
#include "platform/signal.h"
#include "platform/ui.h"

namespace qsl {
struct CardSettings;
class CardImage;
}  // namespace qsl

// The Tk variables of the card settings.
struct CardVars {
    tk::Var my_call, to_call, date, time, frequency, mode, rst, grid, county, country, pota, message;
    tk::Var template_name, clipart, custom_image_use, font, font_size, text_color, background;
    tk::Var bold, italic;

    // The variable of a setting key ("my_call" ... "background", "template"); throws std::out_of_range.
    const tk::Var& by_key(std::string_view key) const;
    // Every keyed setting (not bold and italic) with its key, in the order of the design panel.
    std::vector<std::pair<std::string, const tk::Var*>> entries() const;
};

struct QslPaths {
    std::string app_dir, custom_image, print_file;
};

class QslMaker {
public:
    // selected_contact: the contact chosen in the log list.
    QslMaker(Ui& ui, QslPaths paths, std::function<std::optional<Contact>()> selected_contact);

    Signal<> show_page_asked;  // a contact was loaded: this tab is to come forward

    void build_qsl_maker(const std::string& page);
    qsl::CardSettings qsl_settings() const;  // the card settings as the controls hold them
    std::unique_ptr<qsl::CardImage> render_qsl_card() const;  // null without the imaging facility
    void update_qsl_preview();
    void choose_qsl_image();
    void choose_qsl_text_color();
    void choose_qsl_background();
    void load_qsl_from_selected();
    void save_qsl_card();
    void print_qsl_card();
    // The station callsign of the settings becomes the "Your callsign" default; a card that still
    // shows the previous default follows it, one the operator typed keeps what was typed.
    void use_station_call(const std::string& call);

    // Read by tests.
    const CardVars& qsl_vars() const { return vars_; }
    const std::string& qsl_canvas() const { return qsl_canvas_; }
    const std::string& qsl_preview_image() const { return qsl_preview_image_; }

private:
    // Asks for a colour for `var` with `title`, stores it as #rrggbb and refreshes the preview.
    void choose_color(const tk::Var& var, const std::string& title);

    Ui& ui_;
    QslPaths paths_;
    std::function<std::optional<Contact>()> selected_contact_;
    CardVars vars_;
    std::string qsl_canvas_;         // preview canvas path; "" without the imaging facility
    std::string qsl_preview_image_;  // photo shown on the canvas; "" until the first preview
    std::string my_call_default_ = "Q7PLX";
};
