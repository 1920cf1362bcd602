// The QSL Card Maker page: its controls and card settings, the live preview and its triggers,
// and the window's entry points into the renderer. UI thread only.
#include <algorithm>
#include <utility>

#include "qsl/qsl_maker.h"

#include <stdexcept>

#include "qsl/card_render.h"
#include "qsl/imaging.h"
#include "qsl/photo.h"
#include "platform/scroll_panel.h"

namespace {

// The entry rows of "Card Design": setting key, label, default.
const std::pair<const char*, const char*> ENTRY_ROWS[] = {
    {"my_call", "Your callsign"},    {"to_call", "Confirming QSO with"}, {"date", "UTC date"},
    {"time", "UTC time"},            {"frequency", "Frequency / band"},  {"mode", "Mode"},
    {"rst", "RST"},                  {"grid", "Grid square"},            {"county", "County / location"},
    {"country", "Country"},          {"pota", "POTA number(s)"},         {"message", "Message"},
};

// The event bindings use this fixed name, while build_qsl_maker() ignores what
// interp.action("qsl_preview", ...) returns. The name here and the one registered there must
// therefore stay in step.
const char* const PREVIEW_CMD = "::lb::qsl_preview";
const char* const PREVIEW_PHOTO = "::lb::qsl_preview_photo";

const char* const NO_IMAGING_NOTICE =
    "The QSL Card Maker requires the image library (Cairo, FreeType and HarfBuzz).\n"
    "Run the program's build script (scripts/build installs it), or install Cairo and FreeType yourself.";

// Ties each setting key to its member, so that lookup, defaults and enumeration share one list.
// The key "template" leads to template_name because template is a C++ keyword. Bold and italic are
// absent and are handled by name wherever they are used. The order here is the order that
// entries() returns.
constexpr std::pair<const char*, tk::Var CardVars::*> kCardVars[] = {
    {"my_call", &CardVars::my_call},       {"to_call", &CardVars::to_call},
    {"date", &CardVars::date},             {"time", &CardVars::time},
    {"frequency", &CardVars::frequency},   {"mode", &CardVars::mode},
    {"rst", &CardVars::rst},               {"grid", &CardVars::grid},
    {"county", &CardVars::county},         {"country", &CardVars::country},
    {"pota", &CardVars::pota},             {"message", &CardVars::message},
    {"template", &CardVars::template_name}, {"clipart", &CardVars::clipart},
    {"custom_image_use", &CardVars::custom_image_use}, {"font", &CardVars::font},
    {"font_size", &CardVars::font_size},   {"text_color", &CardVars::text_color},
    {"background", &CardVars::background},
};

tk::Var CardVars::* card_member(std::string_view key) { return tk::member_by_key(kCardVars, key); }

}  // namespace

const tk::Var& CardVars::by_key(std::string_view key) const { return this->*card_member(key); }

// The pointers refer to members of this CardVars, so they are good only as long as this object
// lives.
std::vector<std::pair<std::string, const tk::Var*>> CardVars::entries() const {
    std::vector<std::pair<std::string, const tk::Var*>> out;
    for (const auto& [k, m] : kCardVars) out.emplace_back(k, &(this->*m));
    return out;
}

// The card settings exist before the page: what is set before it is built (the station's
// callsign) shows in its controls.
QslMaker::QslMaker(Ui& ui, QslPaths paths, std::function<std::optional<Contact>()> selected_contact)
    : ui_(ui), paths_(std::move(paths)), selected_contact_(std::move(selected_contact)) {
    tk::Interp& interp = ui_.interp;
    // The keys must all occur in kCardVars, since the loop below finds each member through
    // card_member(). The "Q7PLX" here has to equal the initial my_call_default_, or
    // use_station_call() would take the untouched default for something the operator typed.
    const std::pair<const char*, const char*> defaults[] = {
        {"my_call", "Q7PLX"},        {"to_call", ""},
        {"date", ""},                {"time", ""},
        {"frequency", ""},           {"mode", ""},
        {"rst", "59"},               {"grid", ""},
        {"county", ""},              {"country", ""},
        {"pota", ""},                {"message", "Thanks for the QSO! 73"},
        {"template", "Classic Radio"}, {"clipart", "Radio Tower"},
        {"custom_image_use", "Clip Art"}, {"font", "Arial"},
        {"font_size", "42"},         {"text_color", "#ffffff"},
        {"background", "#0b2a4a"},
    };
    // Each setting gets a Tcl variable with a fixed name made from its key, such as
    // "::lb::qsl_rst" with the value "59". The controls are later tied to these names, so values
    // set before the page exists appear in it.
    for (const auto& [key, value] : defaults)
        vars_.*card_member(key) = tk::Var(interp, std::string("::lb::qsl_") + key, value);
    vars_.bold = tk::Var(interp, "::lb::qsl_bold", "1");
    vars_.italic = tk::Var(interp, "::lb::qsl_italic", "0");
}

// Takes a snapshot of the variables at the moment of the call, so preview, saving and printing
// each see the latest input. The texts are passed on as they stand, font size and colours
// included, with no check here. A new text setting needs a line here as well as its entry in
// kCardVars.
qsl::CardSettings QslMaker::qsl_settings() const {
    qsl::CardSettings s;
    s.my_call = vars_.my_call.get();
    s.to_call = vars_.to_call.get();
    s.date = vars_.date.get();
    s.time = vars_.time.get();
    s.frequency = vars_.frequency.get();
    s.mode = vars_.mode.get();
    s.rst = vars_.rst.get();
    s.grid = vars_.grid.get();
    s.county = vars_.county.get();
    s.country = vars_.country.get();
    s.pota = vars_.pota.get();
    s.message = vars_.message.get();
    s.template_name = vars_.template_name.get();
    s.clipart = vars_.clipart.get();
    s.custom_image_use = vars_.custom_image_use.get();
    s.font = vars_.font.get();
    s.font_size = vars_.font_size.get();
    s.text_color = vars_.text_color.get();
    s.background = vars_.background.get();
    s.bold = vars_.bold.get_bool();
    s.italic = vars_.italic.get_bool();
    // Comes from the paths and not from a control, so it is filled in whichever clip art is chosen
    // and whether or not the user has stored a picture.
    s.custom_image_path = paths_.custom_image;
    return s;
}

std::unique_ptr<qsl::CardImage> QslMaker::render_qsl_card() const { return qsl::render_card(qsl_settings()); }

void QslMaker::build_qsl_maker(const std::string& qsl_tab) {
    tk::Interp& interp = ui_.interp;
    // With the canvas name empty, update_qsl_preview() returns early, so nothing is drawn until
    // the canvas below has been created.
    qsl_canvas_.clear();
    qsl_preview_image_.clear();

    // The commands registered here capture this, so the maker must outlive every control and
    // binding that can still call them.
    interp.action("qsl_preview", [this] { update_qsl_preview(); });
    const std::string choose_image = interp.action("qsl_choose_image", [this] { choose_qsl_image(); });
    const std::string text_color = interp.action("qsl_text_color", [this] { choose_qsl_text_color(); });
    const std::string background = interp.action("qsl_background", [this] { choose_qsl_background(); });
    const std::string load = interp.action("qsl_load_selected", [this] { load_qsl_from_selected(); });
    const std::string save = interp.action("qsl_save", [this] { save_qsl_card(); });
    const std::string print = interp.action("qsl_print", [this] { print_qsl_card(); });

    const std::string page = qsl_tab + ".page";
    interp.call({"ttk::frame", page, "-padding", 8});
    interp.call({"pack", page, "-fill", "both", "-expand", 1});
    const std::string panel = page + ".design";
    interp.call({"ttk::labelframe", panel, "-text", "Card Design", "-padding", 8});
    interp.call({"pack", panel, "-side", "left", "-fill", "y", "-padx", tk::list({0, 8})});
    const std::string design = make_scroll_panel(interp, panel);  // scrolls when the window is low
    const std::string preview = page + ".preview";
    interp.call({"ttk::labelframe", preview, "-text", "Live Preview", "-padding", 8});
    interp.call({"pack", preview, "-side", "left", "-fill", "both", "-expand", 1});
    interp.call({"grid", "columnconfigure", design, 1, "-weight", 1});

    // The current grid row, shared by all the controls below. The twelve entries take rows 0 to
    // 11, so "Template" lands in row 12; each later block advances the counter when it places its
    // control.
    int row = 0;
    // Uses the current row for both the widget name and the grid position without advancing it. It
    // must therefore run before the row++ of its control, or label and control would end up on
    // different rows.
    auto label = [&](const std::string& text) {
        std::string w = design + ".l" + std::to_string(row);
        interp.call({"ttk::label", w, "-text", text});
        interp.call({"grid", w, "-row", row, "-column", 0, "-sticky", "w", "-pady", 2});
    };
    for (const auto& [key, text] : ENTRY_ROWS) {
        label(text);
        std::string e = design + ".e_" + key;
        // The text variable keeps entry and setting equal in both directions, but a change to it
        // does not redraw the card. Code that sets a variable has to call update_qsl_preview()
        // itself, as load_qsl_from_selected() does.
        interp.call({"ttk::entry", e, "-width", 28, "-textvariable", vars_.by_key(key).name()});
        interp.call({"grid", e, "-row", row, "-column", 1, "-sticky", "ew", "-padx", tk::list({6, 0}), "-pady", 2});
        // Bound to the release of the key because the entry has taken in the character by then; on
        // the press, the preview would still see the old text.
        interp.call({"bind", e, "<KeyRelease>", PREVIEW_CMD});
        ++row;
    }
    // Creates a list that can be chosen from but not typed into, and redraws on each choice.
    // Placing it is left to the caller, since most lists go into the grid while the one for the
    // user's picture is packed into a frame beside its button.
    auto combo = [&](const std::string& w, const char* key, const std::vector<std::string>& values, int width) {
        interp.call({"ttk::combobox", w, "-state", "readonly", "-width", width, "-values", tk::list(values),
                     "-textvariable", vars_.by_key(key).name()});
        interp.call({"bind", w, "<<ComboboxSelected>>", PREVIEW_CMD});
    };
    label("Template");
    combo(design + ".template", "template", qsl::template_names(), 25);
    interp.call({"grid", design + ".template", "-row", row++, "-column", 1, "-sticky", "ew", "-padx", tk::list({6, 0})});
    label("Amateur radio clip art");
    combo(design + ".clipart", "clipart", qsl::clipart_names(), 25);
    interp.call({"grid", design + ".clipart", "-row", row++, "-column", 1, "-sticky", "ew", "-padx", tk::list({6, 0})});

    label("Your own image");
    const std::string own = design + ".own";
    interp.call({"ttk::frame", own});
    interp.call({"ttk::button", own + ".choose", "-text", "Choose Image...", "-command", choose_image});
    combo(own + ".use", "custom_image_use", {"Clip Art", "Card Background"}, 15);
    interp.call({"pack", own + ".choose", "-side", "left"});
    interp.call({"pack", own + ".use", "-side", "left", "-padx", tk::list({5, 0})});
    interp.call({"grid", own, "-row", row++, "-column", 1, "-sticky", "ew", "-padx", tk::list({6, 0}), "-pady", 2});

    label("Font");
    combo(design + ".font", "font", qsl::font_families(), 25);
    interp.call({"grid", design + ".font", "-row", row++, "-column", 1, "-sticky", "ew", "-padx", tk::list({6, 0})});

    label("Callsign font size");
    const std::string spin = design + ".size";
    // The command covers steps made with the arrows, and the key binding below covers typed sizes.
    // The limits 24 and 96 bound the stepping; typed text reaches the variable as it is.
    interp.call({"ttk::spinbox", spin, "-from", 24, "-to", 96, "-increment", 1, "-width", 8, "-textvariable",
                 vars_.font_size.name(), "-command", PREVIEW_CMD});
    interp.call({"bind", spin, "<KeyRelease>", PREVIEW_CMD});
    interp.call({"grid", spin, "-row", row++, "-column", 1, "-sticky", "w", "-padx", tk::list({6, 0})});

    const std::string style = design + ".style";
    interp.call({"ttk::frame", style});
    interp.call({"ttk::checkbutton", style + ".bold", "-text", "Bold", "-variable", vars_.bold.name(), "-command",
                 PREVIEW_CMD});
    interp.call({"ttk::checkbutton", style + ".italic", "-text", "Italic", "-variable", vars_.italic.name(),
                 "-command", PREVIEW_CMD});
    interp.call({"ttk::button", style + ".text_color", "-text", "Text Color", "-command", text_color});
    interp.call({"ttk::button", style + ".background", "-text", "Background", "-command", background});
    interp.call({"pack", style + ".bold", "-side", "left"});
    interp.call({"pack", style + ".italic", "-side", "left", "-padx", 8});
    interp.call({"pack", style + ".text_color", "-side", "left", "-padx", 4});
    interp.call({"pack", style + ".background", "-side", "left", "-padx", 4});
    // This row and the buttons below have no label, so they start in column 0 and span both
    // columns.
    interp.call({"grid", style, "-row", row++, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady", 4});

    const std::string buttons = design + ".buttons";
    interp.call({"ttk::frame", buttons});
    interp.call({"ttk::button", buttons + ".load", "-text", "Load Selected QSO", "-command", load});
    interp.call({"ttk::button", buttons + ".save", "-text", "Save High-Resolution Card", "-style", "Accent.TButton",
                 "-command", save});
    interp.call({"ttk::button", buttons + ".print", "-text", "Print QSL Card", "-command", print});
    for (const char* b : {".load", ".save", ".print"})
        interp.call({"pack", buttons + b, "-fill", "x", "-pady", 2});
    interp.call({"grid", buttons, "-row", row++, "-column", 0, "-columnspan", 2, "-sticky", "ew", "-pady",
                 tk::list({8, 0})});
    enable_panel_wheel(interp, panel);

    // Without the imaging facility qsl_canvas_ stays empty and a notice takes the place of the
    // canvas. The controls are built either way, and their actions return early where they need
    // imaging.
    if (qsl::IMAGING_AVAILABLE()) {
        qsl_canvas_ = preview + ".canvas";
        // Without a highlight border, the width and height that winfo reports are all drawing
        // area, which the centring in update_qsl_preview() counts on.
        interp.call({"canvas", qsl_canvas_, "-background", "#9aa7b0", "-highlightthickness", 0});
        interp.call({"pack", qsl_canvas_, "-fill", "both", "-expand", 1});
        // Configure arrives whenever the canvas changes size, so the card is fitted anew when the
        // window is resized.
        interp.call({"bind", qsl_canvas_, "<Configure>", PREVIEW_CMD});
        // Draws the first preview from the event loop, 300 ms later, rather than while the page is
        // still being built. With start_timers off, it is left to the bindings and actions to draw
        // it.
        if (ui_.start_timers) interp.after(300, [this] { update_qsl_preview(); });
    } else {
        const std::string notice = preview + ".notice";
        interp.call({"ttk::label", notice, "-text", NO_IMAGING_NOTICE, "-justify", "center", "-anchor", "center"});
        interp.call({"pack", notice, "-expand", 1});
    }
}

void QslMaker::use_station_call(const std::string& call) {
    // An empty station call brings back the built-in default, the same text the constructor puts
    // in the field.
    const std::string next = call.empty() ? std::string("Q7PLX") : call;
    if (next == my_call_default_) return;
    // Must be read before my_call_default_ changes, since it compares the field with the previous
    // default. With the default "Q7PLX" and the call "Q1ABC", a field showing "Q7PLX" becomes
    // "Q1ABC"; a field showing "Q5TST" stays, though the default still moves on to "Q1ABC".
    const bool untouched = vars_.my_call.get() == my_call_default_;
    my_call_default_ = next;
    if (untouched) {
        vars_.my_call.set(next);
        update_qsl_preview();
    }
}

// Renders the whole card from the current settings and has it shrunk to the canvas. It may be
// called at any time: before the page is built, or without imaging, it does nothing.
void QslMaker::update_qsl_preview() {
    tk::Interp& interp = ui_.interp;
    if (!qsl::IMAGING_AVAILABLE() || qsl_canvas_.empty()) return;
    try {
        std::unique_ptr<qsl::CardImage> card = render_qsl_card();
        if (!card) return;
        const long long cw = interp.call({"winfo", "width", qsl_canvas_}).as_int();
        const long long ch = interp.call({"winfo", "height", qsl_canvas_}).as_int();
        // Leaves 10 pixels free on each side: a canvas of 800 by 600 gives a box of 780 by 580. A
        // canvas not yet laid out reports a size of 1, and the lower bounds then give 300 by 200
        // instead of a negative box.
        const int box_w = static_cast<int>(std::max(300LL, cw - 20));
        const int box_h = static_cast<int>(std::max(200LL, ch - 20));
        // The card is handed over here and must not be used afterwards. The photo keeps one fixed
        // name, so each preview replaces the content of the last.
        qsl::put_preview(interp, PREVIEW_PHOTO, std::move(card), box_w, box_h);
        qsl_preview_image_ = PREVIEW_PHOTO;
        // Clears the previous image item first; otherwise every redraw would add another one to
        // the canvas.
        interp.call({qsl_canvas_, "delete", "all"});
        // A canvas image is anchored at its centre by default, so half the width and height centre
        // the card: 800 by 600 puts it at 400, 300.
        interp.call({qsl_canvas_, "create", "image", static_cast<double>(cw) / 2, static_cast<double>(ch) / 2,
                     "-image", qsl_preview_image_});
    } catch (const std::exception& e) {
        // Reported in the status line and not in a dialog, because this runs on every key release
        // and a half-typed value would otherwise interrupt the typing. If rendering fails, the
        // last good preview stays on the canvas.
        ui_.status(std::string("QSL preview error: ") + e.what());
    }
}
