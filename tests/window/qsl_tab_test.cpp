// The QSL Card Maker page in a real window: controls, live preview and its triggers, colour and
// picture choice, filling from the log, saving and printing.
#include <cmath>
#include <filesystem>

#include "qsl/card_render.h"
#include "qsl/imaging.h"
#include "qsl/picture.h"
#include "qsl/photo.h"
#include "support/app_fixture.h"

#include <tk.h>

namespace {

// Fixture for tests that drive the page in two ways: through Tcl calls on its widgets, as a user's
// input would arrive, and by calling the app's own methods directly. Answers for dialogs are
// queued in dialogs before the call that opens them, and what was shown is read back afterwards.
class QslTab : public AppTest {
protected:
    // Lifts the override that one test sets with force_imaging(false). The override is set through
    // a free function and not kept in the fixture, so without this it would carry over into the
    // next test, also when a failed ASSERT ends the test early.
    ~QslTab() override { qsl::force_imaging(std::nullopt); }

    std::string design() { return app->pages().qsl_tab + ".page.design.scroll.inner"; }  // the scrolled controls
    // Reads the setting behind a control, not the widget itself, so a test that types into a
    // widget and then reads q() also proves that the two are linked.
    std::string q(const std::string& key) { return app->qsl().qsl_vars().by_key(key).get(); }
    // Writes the setting without sending any widget event. EveryTriggerRefreshesThePreview depends
    // on this not redrawing the card by itself.
    void set(const std::string& key, const std::string& v) { app->qsl().qsl_vars().by_key(key).set(v); }

    // Gives the canvas a fixed size (placed instead of packed) and waits until Tk has laid it out.
    void canvas_size(int w, int h) {
        // While packed, the canvas gets its size from the space in its parent, so it must leave
        // the packer before place can fix its size. Forgetting a window that is not packed does
        // nothing, which lets a test call this repeatedly.
        ip().call({"pack", "forget", app->qsl().qsl_canvas()});
        ip().call({"place", app->qsl().qsl_canvas(), "-x", 0, "-y", 0, "-width", w, "-height", h});
        // winfo reports the size the window really has, and that changes only when the event loop
        // has handled the new geometry.
        pump_until([&] {
            return ip().call({"winfo", "width", app->qsl().qsl_canvas()}).as_int() == w &&
                   ip().call({"winfo", "height", app->qsl().qsl_canvas()}).as_int() == h;
        });
        // Leaves time for work that the resize itself sets off, such as the preview refresh
        // checked under "canvas resize".
        pump(50);
    }
    // Key events go to the focus window, as a real key release would.
    void key_release(const std::string& w) {
        ip().call({"focus", "-force", w});
        // The result is not checked: if the focus has not arrived after two seconds, the event is
        // sent anyway and the test's own check shows the failure.
        pump_until([&] { return ip().str({"focus"}) == w; }, 2000);
        // Only a release is sent, without a press, so the text in the widget stays as it was.
        ip().call({"event", "generate", w, "<KeyRelease>", "-keysym", "a"});
    }
    int photo_w() { return static_cast<int>(ip().call({"image", "width", app->qsl().qsl_preview_image()}).as_int()); }
    int photo_h() { return static_cast<int>(ip().call({"image", "height", app->qsl().qsl_preview_image()}).as_int()); }
    qsl::Rgb photo_pixel(int x, int y) {
        // The photo's get command returns the channels as a list of red, green and blue; at()
        // throws if the list is shorter.
        auto v = ip().call({app->qsl().qsl_preview_image(), "get", x, y}).elements();
        return {static_cast<unsigned char>(v.at(0).as_int()), static_cast<unsigned char>(v.at(1).as_int()),
                static_cast<unsigned char>(v.at(2).as_int())};
    }
    // Compares each channel separately. With the default tolerance, 0x0b (11) matches 8 to 14.
    static bool close(qsl::Rgb a, qsl::Rgb b, int tol = 3) {
        return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
    }
    // Writes a PNG filled with one RGBA colour into the test's home folder and returns its path,
    // ready to be queued as a file dialog answer.
    std::string picture(const std::string& name, int w, int h, std::array<uint8_t, 4> c) {
        // The cast comes first so that the whole product is computed as size_t and not as int.
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) std::copy(c.begin(), c.end(), rgba.begin() + i);
        auto path = (home / name).string();
        qsl::write_bytes(path, qsl::encode_rgba_png(rgba.data(), w, h));
        return path;
    }
    // Adds straight to the database. The id has to be read before anything else is inserted, and
    // the log must be refreshed so that select() finds a row for it.
    long long add_contact(const Contact& c) {
        app->db().add(c);
        long long id = app->db().last_insert_id();
        app->log().refresh_log();
        return id;
    }
    // The rows of the log tree are named by the contact's database id.
    void select(long long id) { ip().call({app->log().tree(), "selection", "set", std::to_string(id)}); }
};

// The order matters: PageHasItsControlsAndDefaults pairs this list by index with its list of
// defaults. The bold and italic switches are not in it, as they are read as booleans.
const char* const KEYS[] = {"my_call", "to_call", "date", "time", "frequency", "mode", "rst", "grid", "county",
                            "country", "pota", "message", "template", "clipart", "custom_image_use", "font",
                            "font_size", "text_color", "background"};

}  // namespace

TEST_F(QslTab, PageHasItsControlsAndDefaults) {
    start();
    const char* defaults[] = {"Q7PLX", "", "", "", "", "", "59", "", "", "", "", "Thanks for the QSO! 73",
                              "Classic Radio", "Radio Tower", "Clip Art", "Arial", "42", "#ffffff", "#0b2a4a"};
    // A setting that is added or removed changes this count, which is the reminder to extend KEYS
    // and the defaults together.
    ASSERT_EQ(app->qsl().qsl_vars().entries().size(), 19u);
    for (size_t i = 0; i < 19; ++i) EXPECT_EQ(q(KEYS[i]), defaults[i]) << KEYS[i];
    EXPECT_TRUE(app->qsl().qsl_vars().bold.get_bool());
    EXPECT_FALSE(app->qsl().qsl_vars().italic.get_bool());

    show_page(app->pages().qsl_tab);
    EXPECT_EQ(ip().str({app->pages().qsl_tab + ".page.design", "cget", "-text"}), "Card Design");
    EXPECT_EQ(ip().str({app->pages().qsl_tab + ".page.preview", "cget", "-text"}), "Live Preview");
    const char* labels[] = {"Your callsign", "Confirming QSO with", "UTC date", "UTC time", "Frequency / band",
                            "Mode", "RST", "Grid square", "County / location", "Country", "POTA number(s)", "Message",
                            "Template", "Amateur radio clip art", "Your own image", "Font", "Callsign font size"};
    // The label widgets are numbered by row, .l0 to .l16, so this checks the order of the controls
    // as well as their texts.
    for (int row = 0; row < 17; ++row)
        EXPECT_EQ(ip().str({design() + ".l" + std::to_string(row), "cget", "-text"}), labels[row]);
    EXPECT_EQ(ip().call({design() + ".e_message", "cget", "-width"}).as_int(), 28);
    EXPECT_EQ(ip().call({design() + ".clipart", "cget", "-values"}).elements().size(), 7u);
    EXPECT_EQ(ip().str({design() + ".clipart", "cget", "-state"}), "readonly");
    EXPECT_EQ(ip().call({design() + ".own.use", "cget", "-values"}).elements().size(), 2u);
    EXPECT_EQ(ip().call({design() + ".font", "cget", "-values"}).elements().size(), 6u);
    EXPECT_EQ(ip().call({design() + ".size", "cget", "-from"}).as_double(), 24);
    EXPECT_EQ(ip().call({design() + ".size", "cget", "-to"}).as_double(), 96);
    EXPECT_EQ(ip().str({design() + ".buttons.save", "cget", "-text"}), "Save High-Resolution Card");
    EXPECT_EQ(ip().str({design() + ".buttons.save", "cget", "-style"}), "Accent.TButton");
    EXPECT_EQ(ip().str({design() + ".own.choose", "cget", "-text"}), "Choose Image...");
    // An empty canvas name means the page was built without imaging; the checks below need a real
    // widget path.
    ASSERT_FALSE(app->qsl().qsl_canvas().empty());
    EXPECT_EQ(ip().str({app->qsl().qsl_canvas(), "cget", "-background"}), "#9aa7b0");
    EXPECT_EQ(ip().call({app->qsl().qsl_canvas(), "cget", "-highlightthickness"}).as_int(), 0);
}

TEST_F(QslTab, PreviewFitsTheCanvasCentredAndNeverLarger) {
    start();
    ip().call({app->pages().tabs, "select", app->pages().qsl_tab});
    struct Case {
        int cw, ch, pw, ph;
    };
    // The expected sizes follow from the canvas less 20 pixels each way, filled at the card's 8:5
    // shape: 820x540 leaves 800x520, which gives 800x500, and 320x220 leaves 300x200, which gives
    // 300x188 after rounding 187.5. The last two cases are the limits: 200x150 still gets 300x188,
    // and 1700x1100 stops at the card's full 1600x1000.
    const Case cases[] = {{820, 540, 800, 500}, {320, 220, 300, 188}, {200, 150, 300, 188}, {1700, 1100, 1600, 1000}};
    for (const auto& c : cases) {
        canvas_size(c.cw, c.ch);
        // The resize may already have refreshed the preview; calling it directly makes the result
        // independent of that timing.
        app->qsl().update_qsl_preview();
        ASSERT_EQ(app->qsl().qsl_preview_image().empty(), false);
        EXPECT_EQ(photo_w(), c.pw) << c.cw << "x" << c.ch;
        EXPECT_EQ(photo_h(), c.ph) << c.cw << "x" << c.ch;
        auto items = ip().call({app->qsl().qsl_canvas(), "find", "all"}).elements();
        // Each round draws on the same canvas, so more than one item would mean that old previews
        // pile up under the new one.
        ASSERT_EQ(items.size(), 1u);
        auto xy = ip().call({app->qsl().qsl_canvas(), "coords", items[0]}).elements();
        // A canvas image item is anchored at its centre by default, so its coordinates must be the
        // middle of the canvas.
        EXPECT_DOUBLE_EQ(xy.at(0).as_double(), c.cw / 2.0);
        EXPECT_DOUBLE_EQ(xy.at(1).as_double(), c.ch / 2.0);
        EXPECT_EQ(ip().str({app->qsl().qsl_canvas(), "itemcget", items[0], "-image"}), app->qsl().qsl_preview_image());
    }
    // The last case left the canvas at 1700x1100. The points sampled below belong to an 800x500
    // preview, which is the card at half size: (5, 250) is (10, 500) on the card, in the plain
    // background, and (14, 250) lies on the coloured frame line.
    canvas_size(820, 540);
    app->qsl().update_qsl_preview();
    EXPECT_TRUE(close(photo_pixel(5, 250), qsl::parse_color("#0b2a4a")));
    EXPECT_TRUE(close(photo_pixel(14, 250), qsl::parse_color("#19c5ff"), 8));
}

TEST_F(QslTab, EveryTriggerRefreshesThePreview) {
    start();
    ip().call({app->pages().tabs, "select", app->pages().qsl_tab});
    canvas_size(820, 540);
    app->qsl().update_qsl_preview();
    int n = 0;
    // Each trigger must redraw: the background is changed behind the preview's back first.
    auto fires = [&](const std::function<void()>& trigger, const std::string& what) {
        // Exactly enough for the hash sign, six hex digits and the terminating zero.
        char color[8];
        // Only red changes, in steps of 8: #304020, #384020 and so on up to #c84020, then from the
        // start again. A step is larger than the tolerance of close(), so a preview left over from
        // the previous trigger fails the check, also at the wrap from c8 to 30.
        std::snprintf(color, sizeof color, "#%02x4020", 0x30 + 8 * (n++ % 20));
        set("background", color);
        trigger();
        // Gives a refresh that the trigger only scheduled the chance to run.
        pump(20);
        EXPECT_TRUE(close(photo_pixel(5, 250), qsl::parse_color(color))) << what;
    };
    for (const char* key : {"my_call", "to_call", "date", "time", "frequency", "mode", "rst", "grid", "county",
                            "country", "pota", "message"})
        fires([&] { key_release(design() + ".e_" + key); }, key);
    fires([&] { key_release(design() + ".size"); }, "spinbox key");
    // The event is sent without choosing another value, so the redraw can come only from the
    // binding and not from a changed setting.
    for (const char* combo : {".template", ".clipart", ".own.use", ".font"})
        fires([&] { ip().call({"event", "generate", design() + combo, "<<ComboboxSelected>>"}); }, combo);
    // The spinbox's own binding handles this event and steps the value, so the default 42 becomes
    // 43. The key release above left it unchanged.
    fires([&] { ip().call({"event", "generate", design() + ".size", "<<Increment>>"}); }, "spinbox arrow");
    EXPECT_EQ(q("font_size"), "43");
    // invoke toggles the button as a click does: bold starts on and goes off, italic starts off
    // and goes on.
    fires([&] { ip().call({design() + ".style.bold", "invoke"}); }, "bold");
    EXPECT_FALSE(app->qsl().qsl_vars().bold.get_bool());
    fires([&] { ip().call({design() + ".style.italic", "invoke"}); }, "italic");
    EXPECT_TRUE(app->qsl().qsl_vars().italic.get_bool());
    fires([&] { canvas_size(830, 540); }, "canvas resize");
}

TEST_F(QslTab, FirstPreviewAppearsSoonAfterThePageIsFirstShown) {
    start(true);
    EXPECT_TRUE(app->qsl().qsl_preview_image().empty());  // nothing rendered for a page nobody saw
    ip().call({app->pages().tabs, "select", app->pages().qsl_tab});
    // update_qsl_preview() is deliberately not called here; the page has to produce its first
    // picture by itself within three seconds.
    EXPECT_TRUE(pump_until([&] { return !app->qsl().qsl_preview_image().empty(); }, 3000));
    // 300 is the smallest width a preview gets, whatever size the window has given the canvas.
    EXPECT_GE(photo_w(), 300);
}

TEST_F(QslTab, WithoutImagingTheNoticeShowsAndCardActionsDoNothing) {
    // Must come before start(), because the page is built there with either a canvas or the
    // notice.
    qsl::force_imaging(false);
    start();
    show_page(app->pages().qsl_tab);
    EXPECT_TRUE(app->qsl().qsl_canvas().empty());
    const std::string notice = app->pages().qsl_tab + ".page.preview.notice";
    ASSERT_TRUE(ip().call({"winfo", "exists", notice}).as_bool());
    std::string text = ip().str({notice, "cget", "-text"});
    EXPECT_NE(text.find("requires the image library"), std::string::npos);
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_EQ(ip().str({notice, "cget", "-justify"}), "center");

    // A valid picture is waiting, so if choose_qsl_image() did open its dialog, it would have
    // something to store and the checks below would notice.
    dialogs->file_answers.push_back(picture("p.png", 10, 10, {1, 2, 3, 255}));
    app->qsl().choose_qsl_image();
    app->qsl().save_qsl_card();
    app->qsl().print_qsl_card();
    app->qsl().update_qsl_preview();
    // File dialogs are recorded here too, so this proves that none of the four calls opened a
    // dialog or showed a message.
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(std::filesystem::exists(app->paths().CUSTOM_QSL_IMAGE));
    EXPECT_FALSE(std::filesystem::exists(app->paths().QSL_PRINT_FILE));
    EXPECT_TRUE(app->qsl().qsl_preview_image().empty());
    EXPECT_EQ(var("::lb::status"), "Ready");

    // the settings still follow their controls
    dialogs->color_answers.push_back(std::string("#102030"));
    app->qsl().choose_qsl_text_color();
    EXPECT_EQ(q("text_color"), "#102030");
    // No contact is selected, so the answer is the usual hint; loading from the log does not need
    // imaging.
    app->qsl().load_qsl_from_selected();
    ASSERT_NE(dialogs->last("info"), nullptr);
    EXPECT_EQ(dialogs->last("info")->title, "QSL Card");
}

TEST_F(QslTab, ColourChoosersStoreTheChoiceOrNothingOnCancel) {
    start();
    dialogs->color_answers.push_back(std::string("#123abc"));
    app->qsl().choose_qsl_text_color();
    const ShownDialog* d = dialogs->last("choose_color");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title, "QSL text color");
    EXPECT_EQ(d->message, "#ffffff");  // the recorder keeps the starting colour here
    EXPECT_EQ(q("text_color"), "#123abc");

    // An empty optional stands for a cancelled dialog; the background must keep its default.
    dialogs->color_answers.push_back(std::nullopt);
    app->qsl().choose_qsl_background();
    EXPECT_EQ(dialogs->last("choose_color")->title, "QSL background color");
    EXPECT_EQ(dialogs->last("choose_color")->message, "#0b2a4a");
    EXPECT_EQ(q("background"), "#0b2a4a");

    dialogs->color_answers.push_back(std::string("red"));  // any colour form Tk knows
    app->qsl().choose_qsl_background();
    // The name is stored as its #rrggbb value and not as it was given.
    EXPECT_EQ(q("background"), "#ff0000");
}

TEST_F(QslTab, ChoosingAPictureStoresItAndSwitchesTheClipArt) {
    start();
    set("custom_image_use", "Card Background");
    // The space and brackets in the name are special to Tcl, so the path and the status text must
    // pass through unevaluated. The half-transparent colour shows below whether alpha survives
    // storing.
    const std::string chosen = picture("My Shack [1].png", 120, 90, {200, 10, 10, 128});
    dialogs->file_answers.push_back(chosen);
    app->qsl().choose_qsl_image();
    ASSERT_EQ(dialogs->file_requests.size(), 1u);
    const FileDialogOptions& o = dialogs->file_requests[0];
    EXPECT_EQ(o.title, "Choose Your QSL Image");
    ASSERT_EQ(o.types.size(), 2u);
    EXPECT_EQ(o.types[0], (std::pair<std::string, std::string>{"Image files", "*.png *.jpg *.jpeg *.bmp *.gif"}));
    EXPECT_EQ(o.types[1], (std::pair<std::string, std::string>{"All files", "*.*"}));
    EXPECT_EQ(q("clipart"), "Your Own Image");
    // Set to a value other than the default beforehand, so that a reset by choose_qsl_image()
    // would be seen.
    EXPECT_EQ(q("custom_image_use"), "Card Background");
    EXPECT_EQ(var("::lb::status"), "Your QSL image is ready: My Shack [1].png");
    qsl::RgbaPicture stored = qsl::decode_picture_file(app->paths().CUSTOM_QSL_IMAGE);
    EXPECT_EQ(stored.width, 120);
    EXPECT_EQ(stored.height, 90);
    // The fourth byte is the alpha of the first pixel.
    EXPECT_EQ(stored.rgba[3], 128);  // transparency kept
    // rfind with position 0 tests for a prefix, since the loader's name may go on after "pngload".
    EXPECT_EQ(qsl::inspect_picture(app->paths().CUSTOM_QSL_IMAGE).loader.rfind("pngload", 0), 0u);
    EXPECT_TRUE(dialogs->last("error") == nullptr);

    // a file that is no picture: the dialog, and nothing else changes
    set("clipart", "Morse Key");
    // The name looks like a JPEG but the content is plain text, so the refusal has to come from
    // decoding the file.
    const auto bad = home / "bad.jpg";
    write_file(bad, "JFIF? no");
    dialogs->file_answers.push_back(bad.string());
    app->qsl().choose_qsl_image();
    const ShownDialog* e = dialogs->last("error");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->title, "QSL Image");
    EXPECT_EQ(e->message.rfind("The selected image could not be loaded.\n\n", 0), 0u) << e->message;
    // Longer than the fixed part means that a reason follows it.
    EXPECT_GT(e->message.size(), std::string("The selected image could not be loaded.\n\n").size());
    EXPECT_EQ(q("clipart"), "Morse Key");
    // The picture stored before, 120 pixels wide, must survive the failed attempt.
    EXPECT_EQ(qsl::decode_picture_file(app->paths().CUSTOM_QSL_IMAGE).width, 120);

    // cancel: nothing
    size_t shown = dialogs->shown.size();
    // Both queued answers are used up, and an empty queue counts as cancel.
    app->qsl().choose_qsl_image();
    EXPECT_EQ(dialogs->shown.size(), shown + 1);  // only the file dialog itself
    EXPECT_EQ(q("clipart"), "Morse Key");
}

TEST_F(QslTab, LoadSelectedQsoFillsTenSettings) {
    start();
    app->qsl().load_qsl_from_selected();
    ASSERT_NE(dialogs->last("info"), nullptr);
    EXPECT_EQ(dialogs->last("info")->title, "QSL Card");
    EXPECT_EQ(dialogs->last("info")->message, "Select a contact on the Log Contacts tab first.");

    struct Case {
        Contact c;
        // Same order as the keys array in the loop below, which compares the two by index.
        std::vector<std::string> want;  // to_call date time frequency mode rst grid county country pota
    };
    // The first contact has everything: its date and time are split at the space, the report is
    // +02 and not -05, place and state join to "Hartford, CT", and the two park numbers are joined
    // by an arrow. The others leave parts out, and then no separator may remain: "CT" without a
    // comma, "US-7777" without an arrow, and an empty time when only a date was logged.
    const Case cases[] = {
        {{"2024-05-01 13:45", "K2ABC", "14.074", "20m", "FT8", "-05", "+02", "FN31", "CT", "Hartford", "09003", "",
          "callook", "POTA Activator", "US-0001", "US-1234", "United States"},
         {"K2ABC", "2024-05-01", "13:45", "14.074 MHz / 20m", "FT8", "+02", "FN31", "Hartford, CT", "United States",
          "US-0001 \u2192 US-1234"}},
        {{"2024-05-02", "w1aw", "", "20m", "SSB", "59", "57", "", "CT", "", "", "", "", "POTA Hunter", "", "US-7777",
          ""},
         {"w1aw", "2024-05-02", "", " MHz / 20m", "SSB", "57", "", "CT", "", "US-7777"}},
        {{"2024-05-03 01:02", "VE3XYZ", "7.030", "40m", "CW", "599", "579", "", "", "", "", "", "", "", "", "", "Canada"},
         {"VE3XYZ", "2024-05-03", "01:02", "7.030 MHz / 40m", "CW", "579", "", "", "Canada", ""}},
    };
    set("my_call", "N0CALL");
    set("message", "Tnx!");
    // The rounds share one page, so an empty value must also clear what the contact before it
    // filled in; the second one has no grid and must remove FN31.
    for (const auto& c : cases) {
        long long id = add_contact(c.c);
        select(id);
        // Goes back to the log each time, otherwise the check that loading switches to the card
        // page would hold from the second round on without any switch.
        ip().call({app->pages().tabs, "select", app->pages().log_tab});
        app->qsl().load_qsl_from_selected();
        const char* keys[] = {"to_call", "date", "time", "frequency", "mode", "rst", "grid", "county", "country", "pota"};
        for (int i = 0; i < 10; ++i) EXPECT_EQ(q(keys[i]), c.want[i]) << c.c.callsign << " " << keys[i];
        EXPECT_EQ(ip().str({app->pages().tabs, "select"}), app->pages().qsl_tab);
        EXPECT_EQ(var("::lb::status"), "Loaded " + c.c.callsign + " into QSL Card Maker");
    }
    // These two describe the operator's own card and not the contact, so they keep the values set
    // before the loop.
    EXPECT_EQ(q("my_call"), "N0CALL");
    EXPECT_EQ(q("message"), "Tnx!");
}

TEST_F(QslTab, SavingWritesPngOrJpegAt300Dpi) {
    start();
    // No answer is queued, which counts as cancel. With no callsign to confirm, the suggested name
    // falls back to QSL-CARD.png.
    app->qsl().save_qsl_card();  // cancelled
    ASSERT_EQ(dialogs->file_requests.size(), 1u);
    EXPECT_EQ(dialogs->file_requests[0].initial_file, "QSL-CARD.png");
    EXPECT_EQ(dialogs->file_requests[0].default_extension, ".png");
    ASSERT_EQ(dialogs->file_requests[0].types.size(), 2u);
    EXPECT_EQ(dialogs->file_requests[0].types[0], (std::pair<std::string, std::string>{"PNG image", "*.png"}));
    EXPECT_EQ(dialogs->file_requests[0].types[1], (std::pair<std::string, std::string>{"JPEG image", "*.jpg"}));
    EXPECT_EQ(var("::lb::status"), "Ready");

    set("to_call", " k2abc ");
    struct Case {
        std::string name, written, loader;
    };
    // The ending picks the format, in capitals too, and a name without an ending gets .png added,
    // so "plain" is written as plain.png.
    const Case cases[] = {{"card.png", "card.png", "pngload"},
                          {"card.jpg", "card.jpg", "jpegload"},
                          {"CARD2.PNG", "CARD2.PNG", "pngload"},
                          {"plain", "plain.png", "pngload"}};
    for (const auto& c : cases) {
        dialogs->file_answers.push_back((home / c.name).string());
        app->qsl().save_qsl_card();
        // The callsign was set as " k2abc ", so the suggestion shows it trimmed and in capitals.
        EXPECT_EQ(dialogs->file_requests.back().initial_file, "QSL-K2ABC.png");
        const auto path = (home / c.written).string();
        ASSERT_TRUE(std::filesystem::exists(path)) << c.name;
        qsl::PictureInfo info = qsl::inspect_picture(path);
        EXPECT_EQ(info.width, 1600);
        EXPECT_EQ(info.height, 1000);
        // Rounded because PNG stores whole pixels per metre: 300 dpi becomes 11811, which reads
        // back as slightly less than 300.
        EXPECT_EQ(std::lround(info.dpi_x), 300) << c.name;
        EXPECT_EQ(std::lround(info.dpi_y), 300) << c.name;
        EXPECT_EQ(info.loader.rfind(c.loader, 0), 0u) << c.name << " " << info.loader;
        EXPECT_EQ(var("::lb::status"), "Saved high-resolution QSL card: " + path);
    }
    EXPECT_TRUE(dialogs->last("error") == nullptr);

    // failures are told, not passed over
    for (const std::string& bad : {(home / "card.gif").string(), (home / "no such folder" / "c.png").string()}) {
        // Two different failures: an ending that is not offered as a format, and a folder that
        // does not exist.
        dialogs->file_answers.push_back(bad);
        app->qsl().save_qsl_card();
        const ShownDialog* e = dialogs->last("error");
        ASSERT_NE(e, nullptr) << bad;
        EXPECT_EQ(e->title, "Save QSL Card");
        EXPECT_EQ(e->message.rfind("The card could not be saved.\n\n", 0), 0u);
        EXPECT_FALSE(std::filesystem::exists(bad));
        // Without this, last("error") in the second round could find the message from the first.
        dialogs->shown.clear();
    }
}

TEST_F(QslTab, PrintingWithoutAHandlerKeepsTheFileAndSaysWhere) {
    start();
    // An empty folder as the whole PATH, so that no print command can be found.
    std::filesystem::create_directories(home / "nobin");
    EnvGuard path("PATH", (home / "nobin").string());
    app->qsl().print_qsl_card();
    // The message names the file by its absolute path, so the comparison needs the same form.
    const std::string file = std::filesystem::absolute(app->paths().QSL_PRINT_FILE).string();
    ASSERT_TRUE(std::filesystem::exists(file));
    qsl::PictureInfo info = qsl::inspect_picture(file);
    EXPECT_EQ(info.width, 1600);
    EXPECT_EQ(std::lround(info.dpi_x), 300);
    EXPECT_EQ(info.loader.rfind("pngload", 0), 0u);
    const ShownDialog* d = dialogs->last("info");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title, "Print QSL Card");
    EXPECT_EQ(d->message, "The card was saved here:\n" + file +
                              "\n\nOpen it and print it from your image viewer.\n\n"
                              "Windows printing is available in the packaged application.");
}

TEST_F(QslTab, PrintingHandsTheFileToLp) {
    start();
    auto bin = home / "bin";
    std::filesystem::create_directories(bin);
    auto log = home / "lp-args.txt";
    write_file(bin / "lp", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log.string() + "'\n");
    // The script can be started only with the execute permission, which a newly written file
    // lacks.
    std::filesystem::permissions(bin / "lp", std::filesystem::perms::owner_all);
    EnvGuard path("PATH", bin.string());
    app->qsl().print_qsl_card();
    // One line means exactly one argument, the file's path. The log is read without waiting, so
    // print_qsl_card() must not return before the command has finished.
    EXPECT_EQ(read_file(log), std::filesystem::absolute(app->paths().QSL_PRINT_FILE).string() + "\n");
    EXPECT_EQ(var("::lb::status"), "QSL card sent to the printer (lp)");
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(QslTab, TclMetacharactersAreDrawnAndStoredAsTyped) {
    start();
    ip().call({app->pages().tabs, "select", app->pages().qsl_tab});
    canvas_size(820, 540);
    // Holds a command, a variable, braces, a backslash and quotes. If any step evaluated the text
    // as Tcl, it would change, raise an error or create the file "pwned" in the current folder.
    const std::string nasty = "[exec touch pwned] $env(HOME) {x} \\ \"q\"";
    ip().call({design() + ".e_to_call", "delete", 0, "end"});
    ip().call({design() + ".e_to_call", "insert", 0, nasty});
    ip().call({design() + ".e_message", "delete", 0, "end"});
    ip().call({design() + ".e_message", "insert", 0, nasty});
    // Inserting through the entry's command sends no key event, so one release is sent to refresh
    // the preview with both texts.
    key_release(design() + ".e_message");
    pump(20);
    EXPECT_EQ(q("to_call"), nasty);
    EXPECT_EQ(q("message"), nasty);
    // A preview that failed on these characters would have left its error in the status bar.
    EXPECT_EQ(var("::lb::status"), "Ready");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    app->qsl().save_qsl_card();
    // Nothing but the change to capitals is applied to the suggested name, and the save itself is
    // cancelled because no answer is queued.
    EXPECT_EQ(dialogs->file_requests.back().initial_file, "QSL-[EXEC TOUCH PWNED] $ENV(HOME) {X} \\ \"Q\".png");
}

TEST_F(QslTab, PreviewFailureIsReportedInTheStatusBar) {
    start();
    show_page(app->pages().qsl_tab);
    ip().call({"destroy", app->qsl().qsl_canvas()});  // the canvas is gone: asking its size fails
    app->qsl().update_qsl_preview();
    // The reason after the prefix comes from Tk and is not compared. That this line is reached
    // also shows that the error did not escape from update_qsl_preview().
    EXPECT_EQ(var("::lb::status").rfind("QSL preview error: ", 0), 0u) << var("::lb::status");
}

TEST_F(QslTab, PreviewAfterTypingEqualsAFreshPreview) {
    start();
    // the page's preview photo is refreshed row by row; a second photo gets the same card whole
    qsl::CardSettings s = app->qsl().qsl_settings();
    // The first call fills the photo; the ones in the loop then update it in place with a longer,
    // a shorter and an empty text. Pixels left over from a longer text are what this test would
    // catch.
    qsl::put_preview(ip(), "::lb::t_step", qsl::render_card(s), 800, 520);
    for (const char* text : {"Thanks for the QSO! 73 es gl", "Tnx", ""}) {
        s.message = text;
        s.to_call = text;
        qsl::put_preview(ip(), "::lb::t_step", qsl::render_card(s), 800, 520);
    }
    // s still holds the settings of the last round, so both photos must now show the same card.
    qsl::put_preview(ip(), "::lb::t_whole", qsl::render_card(s), 800, 520);
    Tk_PhotoImageBlock a{}, b{};
    // The block points at the photo's own pixels and copies nothing, so neither photo may be
    // changed until the comparison is done.
    ASSERT_TRUE(Tk_PhotoGetImage(Tk_FindPhoto(ip().raw(), "::lb::t_step"), &a));
    ASSERT_TRUE(Tk_PhotoGetImage(Tk_FindPhoto(ip().raw(), "::lb::t_whole"), &b));
    ASSERT_EQ(a.width, 800);
    // The box is 800x520, but the card's shape limits the height to 500.
    ASSERT_EQ(a.height, 500);
    ASSERT_EQ(b.width, 800);
    int differing = 0;
    // Each photo is read through its own pitch, pixel size and channel offsets, as the two layouts
    // need not agree. Red, green and blue are compared and alpha is left out; the count is of
    // channel values, not pixels.
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 800; ++x)
            for (int c = 0; c < 3; ++c)
                differing += a.pixelPtr[y * a.pitch + x * a.pixelSize + a.offset[c]] !=
                             b.pixelPtr[y * b.pitch + x * b.pixelSize + b.offset[c]];
    EXPECT_EQ(differing, 0);
}
