// The card maker's actions: colour choices, the user's picture, filling the card from a logged
// contact, saving and printing. UI thread only; the dialogs go through the Dialogs seam.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "app/logbook_app.h"
#include "platform/print.h"
#include "qsl/card_render.h"
#include "qsl/imaging.h"
#include "qsl/picture.h"

namespace {

bool is_hex_color(const std::string& c) {
    if (c.size() != 7 || c[0] != '#') return false;
    for (size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(c[i]))) return false;
    return true;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string join_present(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

// Writes through a neighbouring temporary file, so a failed write leaves the old file whole.
void replace_file(const std::string& path, const std::string& bytes) {
    const std::string tmp = path + ".part";
    qsl::write_bytes(tmp, bytes);
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw qsl::PictureError("cannot replace " + path);
    }
}

std::string render_encoded(const LogbookApp& app, qsl::CardFormat format) {
    std::unique_ptr<qsl::CardImage> card = app.render_qsl_card();
    if (!card) throw qsl::PictureError("the image library is not available");
    std::vector<uint8_t> rgba = card->rgba();
    return qsl::encode_card(rgba.data(), card->width(), card->height(), format, 95);
}

}  // namespace

void LogbookApp::choose_qsl_text_color() {
    std::optional<std::string> c = dialogs().choose_color(qsl_vars.at("text_color").get(), "QSL text color");
    if (!c) return;
    std::string color = *c;
    if (!is_hex_color(color)) {
        // Tk may answer in another colour form; let Tk name it as #rrggbb
        auto rgb = interp.call({"winfo", "rgb", ".", color}).elements();
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(rgb.at(0).as_int() >> 8),
                      static_cast<int>(rgb.at(1).as_int() >> 8), static_cast<int>(rgb.at(2).as_int() >> 8));
        color = buf;
    }
    qsl_vars.at("text_color").set(color);
    update_qsl_preview();
}

void LogbookApp::choose_qsl_background() {
    std::optional<std::string> c = dialogs().choose_color(qsl_vars.at("background").get(), "QSL background color");
    if (!c) return;
    std::string color = *c;
    if (!is_hex_color(color)) {
        auto rgb = interp.call({"winfo", "rgb", ".", color}).elements();
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(rgb.at(0).as_int() >> 8),
                      static_cast<int>(rgb.at(1).as_int() >> 8), static_cast<int>(rgb.at(2).as_int() >> 8));
        color = buf;
    }
    qsl_vars.at("background").set(color);
    update_qsl_preview();
}

void LogbookApp::choose_qsl_image() {
    if (!qsl::IMAGING_AVAILABLE()) return;
    FileDialogOptions o;
    o.title = "Choose Your QSL Image";
    o.types = {{"Image files", "*.png *.jpg *.jpeg *.bmp *.gif"}, {"All files", "*.*"}};
    std::optional<std::string> chosen = dialogs().open_file(o);
    if (!chosen) return;
    try {
        std::filesystem::create_directories(paths.APP_DIR);
        qsl::RgbaPicture picture = qsl::decode_picture_file(*chosen);
        replace_file(paths.CUSTOM_QSL_IMAGE, qsl::encode_rgba_png(picture.rgba.data(), picture.width, picture.height));
        qsl::clear_picture_cache();
        qsl_vars.at("clipart").set("Your Own Image");
        update_qsl_preview();
        status.set("Your QSL image is ready: " + std::filesystem::path(*chosen).filename().string());
    } catch (const std::exception& e) {
        dialogs().error("QSL Image", std::string("The selected image could not be loaded.\n\n") + e.what());
    }
}

void LogbookApp::load_qsl_from_selected() {
    std::optional<Row> row;
    if (!tree.empty() && interp.call({"winfo", "exists", tree}).as_bool()) {
        auto selection = interp.call({tree, "selection"}).elements();
        if (!selection.empty()) {
            const std::string id = selection.front().text();
            long long qso_id = 0;
            auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), qso_id);
            if (ec == std::errc() && end == id.data() + id.size()) row = db->get_qso(qso_id);
        }
    }
    if (!row) {
        dialogs().info("QSL Card", "Select a contact on the Log Contacts tab first.");
        return;
    }
    const Row& r = *row;
    const std::string qso_utc = r.str("qso_utc");
    std::vector<std::string> words;
    for (size_t i = 0; i < qso_utc.size();) {
        size_t j = qso_utc.find(' ', i);
        if (j == std::string::npos) j = qso_utc.size();
        if (j > i) words.push_back(qso_utc.substr(i, j - i));
        i = j + 1;
    }
    qsl_vars.at("to_call").set(r.str("callsign"));
    qsl_vars.at("date").set(words.size() > 0 ? words[0] : "");
    qsl_vars.at("time").set(words.size() > 1 ? words[1] : "");
    qsl_vars.at("frequency").set(r.str("frequency") + " MHz / " + r.str("band"));
    qsl_vars.at("mode").set(r.str("mode"));
    qsl_vars.at("rst").set(r.str("rst_received"));
    qsl_vars.at("grid").set(r.str("grid"));
    qsl_vars.at("county").set(join_present({r.str("county"), r.str("state")}, ", "));
    qsl_vars.at("country").set(r.str("country"));
    qsl_vars.at("pota").set(join_present({r.str("my_pota_ref"), r.str("their_pota_ref")}, " \u2192 "));
    interp.call({tabs, "select", qsl_tab});
    update_qsl_preview();
    status.set("Loaded " + r.str("callsign") + " into QSL Card Maker");
}

void LogbookApp::save_qsl_card() {
    if (!qsl::IMAGING_AVAILABLE()) return;
    std::string call = qsl::upper(qsl::trim(qsl_vars.at("to_call").get()));
    FileDialogOptions o;
    o.title = "Save High-Resolution Card";
    o.default_extension = ".png";
    o.initial_file = "QSL-" + (call.empty() ? std::string("CARD") : call) + ".png";
    o.types = {{"PNG image", "*.png"}, {"JPEG image", "*.jpg"}};
    std::optional<std::string> chosen = dialogs().save_file(o);
    if (!chosen) return;
    std::string path = *chosen;
    std::string ext = lower(std::filesystem::path(path).extension().string());
    if (ext.empty()) {
        path += ".png";
        ext = ".png";
    }
    try {
        qsl::CardFormat format;
        if (ext == ".png")
            format = qsl::CardFormat::png;
        else if (ext == ".jpg" || ext == ".jpeg")
            format = qsl::CardFormat::jpeg;
        else
            throw qsl::PictureError("\"" + ext + "\" is not an image type this program writes; use .png or .jpg.");
        qsl::write_bytes(path, render_encoded(*this, format));
    } catch (const std::exception& e) {
        dialogs().error("Save QSL Card", std::string("The card could not be saved.\n\n") + e.what());
        return;
    }
    status.set("Saved high-resolution QSL card: " + path);
}

void LogbookApp::print_qsl_card() {
    if (!qsl::IMAGING_AVAILABLE()) return;
    std::error_code ec;
    std::string path = std::filesystem::absolute(paths.QSL_PRINT_FILE, ec).string();
    if (ec) path = paths.QSL_PRINT_FILE;
    try {
        std::filesystem::create_directories(paths.APP_DIR);
        replace_file(path, render_encoded(*this, qsl::CardFormat::png));
    } catch (const std::exception& e) {
        dialogs().error("Print QSL Card", std::string("The card could not be saved for printing.\n\n") + e.what());
        return;
    }
    printing::PrintResult r = printing::print_file(path);
    if (r.ok) {
        status.set(r.handler == "lp" ? std::string("QSL card sent to the printer (lp)")
                                     : "QSL card sent to the " + r.handler);
        return;
    }
    dialogs().info("Print QSL Card", "The card was saved here:\n" + path +
                                         "\n\nOpen it and print it from your image viewer.\n\n" + r.error);
}
