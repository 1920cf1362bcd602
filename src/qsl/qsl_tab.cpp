// The QSL Card Maker page: its controls and card settings, the live preview and its triggers,
// and the window's entry points into the renderer. UI thread only.
#include <algorithm>
#include <utility>

#include "app/logbook_app.h"
#include "qsl/card_render.h"
#include "qsl/imaging.h"
#include "qsl/photo.h"

namespace {

// The entry rows of "Card Design": setting key, label, default.
const std::pair<const char*, const char*> ENTRY_ROWS[] = {
    {"my_call", "Your callsign"},    {"to_call", "Confirming QSO with"}, {"date", "UTC date"},
    {"time", "UTC time"},            {"frequency", "Frequency / band"},  {"mode", "Mode"},
    {"rst", "RST"},                  {"grid", "Grid square"},            {"county", "County / location"},
    {"country", "Country"},          {"pota", "POTA number(s)"},         {"message", "Message"},
};

const char* const PREVIEW_CMD = "::lb::qsl_preview";
const char* const PREVIEW_PHOTO = "::lb::qsl_preview_photo";

const char* const NO_IMAGING_NOTICE =
    "The QSL Card Maker requires the image library (libvips with Cairo, FreeType and HarfBuzz).\n"
    "Run the program's build script (scripts/build installs it), or install libvips and Cairo yourself.";

}  // namespace

qsl::CardSettings LogbookApp::qsl_settings() const {
    qsl::CardSettings s;
    auto get = [this](const char* key) { return qsl_vars.at(key).get(); };
    s.my_call = get("my_call");
    s.to_call = get("to_call");
    s.date = get("date");
    s.time = get("time");
    s.frequency = get("frequency");
    s.mode = get("mode");
    s.rst = get("rst");
    s.grid = get("grid");
    s.county = get("county");
    s.country = get("country");
    s.pota = get("pota");
    s.message = get("message");
    s.template_name = get("template");
    s.clipart = get("clipart");
    s.custom_image_use = get("custom_image_use");
    s.font = get("font");
    s.font_size = get("font_size");
    s.text_color = get("text_color");
    s.background = get("background");
    s.bold = qsl_bold.get_bool();
    s.italic = qsl_italic.get_bool();
    s.custom_image_path = paths.CUSTOM_QSL_IMAGE;
    return s;
}

std::shared_ptr<const qsl::Font> LogbookApp::_qsl_font(int size, bool bold, bool italic) const {
    return qsl::qsl_font(qsl_settings(), fonts::FontSources::from_environment(), size, bold, italic);
}

void LogbookApp::_draw_qsl_clipart(qsl::Draw& draw, const std::string& kind, const std::string& accent) const {
    qsl::draw_clipart(draw, kind, qsl::parse_color(accent));
}

void LogbookApp::_apply_custom_qsl_image(qsl::CardImage& image) const {
    qsl::apply_custom_picture(image, qsl_settings());
}

std::unique_ptr<qsl::CardImage> LogbookApp::render_qsl_card() const { return qsl::render_card(qsl_settings()); }

void LogbookApp::_build_qsl_maker() {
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
    qsl_vars.clear();
    for (const auto& [key, value] : defaults)
        qsl_vars.emplace(key, tk::Var(interp, std::string("::lb::qsl_") + key, value));
    qsl_bold = tk::Var(interp, "::lb::qsl_bold", "1");
    qsl_italic = tk::Var(interp, "::lb::qsl_italic", "0");
    qsl_canvas.clear();
    qsl_preview_image.clear();

    action("qsl_preview", [this] { update_qsl_preview(); });
    const std::string choose_image = action("qsl_choose_image", [this] { choose_qsl_image(); });
    const std::string text_color = action("qsl_text_color", [this] { choose_qsl_text_color(); });
    const std::string background = action("qsl_background", [this] { choose_qsl_background(); });
    const std::string load = action("qsl_load_selected", [this] { load_qsl_from_selected(); });
    const std::string save = action("qsl_save", [this] { save_qsl_card(); });
    const std::string print = action("qsl_print", [this] { print_qsl_card(); });

    const std::string page = qsl_tab + ".page";
    interp.call({"ttk::frame", page, "-padding", 8});
    interp.call({"pack", page, "-fill", "both", "-expand", 1});
    const std::string design = page + ".design";
    interp.call({"ttk::labelframe", design, "-text", "Card Design", "-padding", 8});
    interp.call({"pack", design, "-side", "left", "-fill", "y", "-padx", tk::list({0, 8})});
    const std::string preview = page + ".preview";
    interp.call({"ttk::labelframe", preview, "-text", "Live Preview", "-padding", 8});
    interp.call({"pack", preview, "-side", "left", "-fill", "both", "-expand", 1});
    interp.call({"grid", "columnconfigure", design, 1, "-weight", 1});

    int row = 0;
    auto label = [&](const std::string& text) {
        std::string w = design + ".l" + std::to_string(row);
        interp.call({"ttk::label", w, "-text", text});
        interp.call({"grid", w, "-row", row, "-column", 0, "-sticky", "w", "-pady", 2});
    };
    for (const auto& [key, text] : ENTRY_ROWS) {
        label(text);
        std::string e = design + ".e_" + key;
        interp.call({"ttk::entry", e, "-width", 28, "-textvariable", qsl_vars.at(key).name()});
        interp.call({"grid", e, "-row", row, "-column", 1, "-sticky", "ew", "-padx", tk::list({6, 0}), "-pady", 2});
        interp.call({"bind", e, "<KeyRelease>", PREVIEW_CMD});
        ++row;
    }
    auto combo = [&](const std::string& w, const char* key, const std::vector<std::string>& values, int width) {
        interp.call({"ttk::combobox", w, "-state", "readonly", "-width", width, "-values", tk::list(values),
                     "-textvariable", qsl_vars.at(key).name()});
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
    interp.call({"ttk::spinbox", spin, "-from", 24, "-to", 96, "-increment", 1, "-width", 8, "-textvariable",
                 qsl_vars.at("font_size").name(), "-command", PREVIEW_CMD});
    interp.call({"bind", spin, "<KeyRelease>", PREVIEW_CMD});
    interp.call({"grid", spin, "-row", row++, "-column", 1, "-sticky", "w", "-padx", tk::list({6, 0})});

    const std::string style = design + ".style";
    interp.call({"ttk::frame", style});
    interp.call({"ttk::checkbutton", style + ".bold", "-text", "Bold", "-variable", qsl_bold.name(), "-command",
                 PREVIEW_CMD});
    interp.call({"ttk::checkbutton", style + ".italic", "-text", "Italic", "-variable", qsl_italic.name(),
                 "-command", PREVIEW_CMD});
    interp.call({"ttk::button", style + ".text_color", "-text", "Text Color", "-command", text_color});
    interp.call({"ttk::button", style + ".background", "-text", "Background", "-command", background});
    interp.call({"pack", style + ".bold", "-side", "left"});
    interp.call({"pack", style + ".italic", "-side", "left", "-padx", 8});
    interp.call({"pack", style + ".text_color", "-side", "left", "-padx", 4});
    interp.call({"pack", style + ".background", "-side", "left", "-padx", 4});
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

    if (qsl::IMAGING_AVAILABLE()) {
        qsl_canvas = preview + ".canvas";
        interp.call({"canvas", qsl_canvas, "-background", "#9aa7b0", "-highlightthickness", 0});
        interp.call({"pack", qsl_canvas, "-fill", "both", "-expand", 1});
        interp.call({"bind", qsl_canvas, "<Configure>", PREVIEW_CMD});
        if (services.start_timers) interp.after(300, [this] { update_qsl_preview(); });
    } else {
        const std::string notice = preview + ".notice";
        interp.call({"ttk::label", notice, "-text", NO_IMAGING_NOTICE, "-justify", "center", "-anchor", "center"});
        interp.call({"pack", notice, "-expand", 1});
    }
}

void LogbookApp::update_qsl_preview() {
    if (!qsl::IMAGING_AVAILABLE() || qsl_canvas.empty()) return;
    try {
        std::unique_ptr<qsl::CardImage> card = render_qsl_card();
        if (!card) return;
        const long long cw = interp.call({"winfo", "width", qsl_canvas}).as_int();
        const long long ch = interp.call({"winfo", "height", qsl_canvas}).as_int();
        const int box_w = static_cast<int>(std::max(300LL, cw - 20));
        const int box_h = static_cast<int>(std::max(200LL, ch - 20));
        qsl::put_preview(interp, PREVIEW_PHOTO, std::move(card), box_w, box_h);
        qsl_preview_image = PREVIEW_PHOTO;
        interp.call({qsl_canvas, "delete", "all"});
        interp.call({qsl_canvas, "create", "image", static_cast<double>(cw) / 2, static_cast<double>(ch) / 2,
                     "-image", qsl_preview_image});
    } catch (const std::exception& e) {
        status.set(std::string("QSL preview error: ") + e.what());
    }
}
