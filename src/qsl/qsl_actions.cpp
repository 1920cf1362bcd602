// The card maker's actions: colour choices, the user's picture, filling the card from a logged
// contact, saving and printing. UI thread only; the dialogs go through the Dialogs seam.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "qsl/qsl_maker.h"
#include "platform/text.h"
#include "platform/print.h"
#include "qsl/card_render.h"
#include "qsl/imaging.h"
#include "qsl/picture.h"

namespace {

// Accepts exactly seven characters, "#" and six hex digits of either case: "#0b2A4a" passes,
// "#fff" and "white" do not. The cast to unsigned char matters because isxdigit is undefined for
// negative char values, which bytes outside ASCII can be.
bool is_hex_color(const std::string& c) {
    if (c.size() != 7 || c[0] != '#') return false;
    for (size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(c[i]))) return false;
    return true;
}

// The separator goes in only once something has been written, so an absent part leaves no stray
// one: "Kent" with an empty state gives "Kent", and nothing but empty parts gives "".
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
    // The temporary name lies in the same directory as the target, so the rename does not have to
    // move data between file systems.
    const std::string tmp = path + ".part";
    qsl::write_bytes(tmp, bytes);
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // The error-code form of remove does not throw on a failed clean-up, so the caller still
        // gets the PictureError below.
        std::filesystem::remove(tmp, ec);
        throw qsl::PictureError("cannot replace " + path);
    }
}

// Renders afresh from the current settings instead of reusing the preview, and returns the bytes
// of the image file. A null card becomes an exception, so saving and printing report it through
// the same catch as a failed write.
std::string render_encoded(const QslMaker& maker, qsl::CardFormat format) {
    std::unique_ptr<qsl::CardImage> card = maker.render_qsl_card();
    if (!card) throw qsl::PictureError("the image library is not available");
    std::vector<uint8_t> rgba = card->rgba();
    return qsl::encode_card(rgba.data(), card->width(), card->height(), format, 95);
}

}  // namespace

void QslMaker::choose_color(const tk::Var& var, const std::string& title) {
    std::optional<std::string> c = ui_.dialogs.choose_color(var.get(), title);
    // No value means the dialog gave no colour; the variable and the preview stay as they were.
    if (!c) return;
    std::string color = *c;
    if (!is_hex_color(color)) {
        // Tk may answer in another colour form; let Tk name it as #rrggbb
        auto rgb = ui_.interp.call({"winfo", "rgb", ".", color}).elements();
        char buf[8];
        // winfo rgb answers with 16-bit channels, so the shift by 8 brings each down to 0..255:
        // 65535 becomes 255, printed as "ff". The buffer holds "#", six digits and the terminating
        // zero, exactly 8 bytes.
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(rgb.at(0).as_int() >> 8),
                      static_cast<int>(rgb.at(1).as_int() >> 8), static_cast<int>(rgb.at(2).as_int() >> 8));
        color = buf;
    }
    var.set(color);
    update_qsl_preview();
}

void QslMaker::choose_qsl_text_color() { choose_color(vars_.text_color, "QSL text color"); }

void QslMaker::choose_qsl_background() { choose_color(vars_.background, "QSL background color"); }

void QslMaker::choose_qsl_image() {
    if (!qsl::IMAGING_AVAILABLE()) return;
    FileDialogOptions o;
    o.title = "Choose Your QSL Image";
    o.types = {{"Image files", "*.png *.jpg *.jpeg *.bmp *.gif"}, {"All files", "*.*"}};
    std::optional<std::string> chosen = ui_.dialogs.open_file(o);
    if (!chosen) return;
    try {
        std::filesystem::create_directories(paths_.app_dir);
        // Decoding comes before anything is written, so a file that cannot be read leaves the
        // stored picture in place. Whatever the source format, the stored copy is a PNG that keeps
        // its transparency.
        qsl::RgbaPicture picture = qsl::decode_picture_file(*chosen);
        replace_file(paths_.custom_image, qsl::encode_rgba_png(picture.rgba.data(), picture.width, picture.height));
        // The new picture is stored under the same path as the old one, so cached pictures must be
        // dropped before the preview is drawn again.
        qsl::clear_picture_cache();
        vars_.clipart.set("Your Own Image");
        update_qsl_preview();
        ui_.status("Your QSL image is ready: " + std::filesystem::path(*chosen).filename().string());
    } catch (const std::exception& e) {
        ui_.dialogs.error("QSL Image", std::string("The selected image could not be loaded.\n\n") + e.what());
    }
}

void QslMaker::load_qsl_from_selected() {
    // The callback may itself be empty, and calling an empty std::function would throw; both cases
    // end in the same hint to the user.
    std::optional<Contact> chosen = selected_contact_ ? selected_contact_() : std::nullopt;
    if (!chosen) {
        ui_.dialogs.info("QSL Card", "Select a contact on the Log Contacts tab first.");
        return;
    }
    const Contact& c = *chosen;
    const std::string& qso_utc = c.qso_utc;
    std::vector<std::string> words;
    // Splits at spaces and skips empty pieces: "2024-05-01  18:30" gives two words, the date and
    // the time, despite the double space. Further words are ignored, and a missing word clears its
    // field.
    for (size_t i = 0; i < qso_utc.size();) {
        size_t j = qso_utc.find(' ', i);
        if (j == std::string::npos) j = qso_utc.size();
        if (j > i) words.push_back(qso_utc.substr(i, j - i));
        i = j + 1;
    }
    vars_.to_call.set(c.callsign);
    vars_.date.set(words.size() > 0 ? words[0] : "");
    vars_.time.set(words.size() > 1 ? words[1] : "");
    vars_.frequency.set(c.frequency + " MHz / " + c.band);
    vars_.mode.set(c.mode);
    vars_.rst.set(c.rst_received);
    vars_.grid.set(c.grid);
    vars_.county.set(join_present({c.county, c.state}, ", "));
    vars_.country.set(c.country);
    vars_.pota.set(join_present({c.my_pota_ref, c.their_pota_ref}, " \u2192 "));
    // Emitted before the preview is refreshed: the page may be built only when it is first shown,
    // and without its canvas update_qsl_preview() returns at once.
    show_page_asked.emit();
    update_qsl_preview();
    ui_.status("Loaded " + c.callsign + " into QSL Card Maker");
}

void QslMaker::save_qsl_card() {
    if (!qsl::IMAGING_AVAILABLE()) return;
    std::string call = qsl::upper(qsl::trim(vars_.to_call.get()));
    FileDialogOptions o;
    o.title = "Save High-Resolution Card";
    o.default_extension = ".png";
    o.initial_file = "QSL-" + (call.empty() ? std::string("CARD") : call) + ".png";
    o.types = {{"PNG image", "*.png"}, {"JPEG image", "*.jpg"}};
    std::optional<std::string> chosen = ui_.dialogs.save_file(o);
    if (!chosen) return;
    std::string path = *chosen;
    // Only this lowered copy is compared, so "Card.JPG" is written as JPEG under the name as
    // chosen. A name without an extension gets ".png", while "card.v2" counts as having the
    // extension ".v2" and is refused below.
    std::string ext = text::lower_ascii(std::filesystem::path(path).extension().string());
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
        // The card is rendered and encoded in full before write_bytes is called, so a rendering
        // error leaves an existing file untouched.
        qsl::write_bytes(path, render_encoded(*this, format));
    } catch (const std::exception& e) {
        ui_.dialogs.error("Save QSL Card", std::string("The card could not be saved.\n\n") + e.what());
        return;
    }
    ui_.status("Saved high-resolution QSL card: " + path);
}

void QslMaker::print_qsl_card() {
    if (!qsl::IMAGING_AVAILABLE()) return;
    std::error_code ec;
    // The error-code form does not throw; on failure the configured path is used as it stands. The
    // full path also serves the message below, which tells the user where to find the card.
    std::string path = std::filesystem::absolute(paths_.print_file, ec).string();
    if (ec) path = paths_.print_file;
    try {
        std::filesystem::create_directories(paths_.app_dir);
        replace_file(path, render_encoded(*this, qsl::CardFormat::png));
    } catch (const std::exception& e) {
        ui_.dialogs.error("Print QSL Card", std::string("The card could not be saved for printing.\n\n") + e.what());
        return;
    }
    printing::PrintResult r = printing::print_file(path);
    if (r.ok) {
        ui_.status(r.handler == "lp" ? std::string("QSL card sent to the printer (lp)")
                                     : "QSL card sent to the " + r.handler);
        return;
    }
    // The file stays on disk when printing fails, so the user can still print it by hand.
    ui_.dialogs.info("Print QSL Card", "The card was saved here:\n" + path +
                                         "\n\nOpen it and print it from your image viewer.\n\n" + r.error);
}
