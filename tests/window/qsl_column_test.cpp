// The log list's "QSL" column and the qsl: search terms in the real window: the cell follows
// the confirmation columns through a card ticked in Edit QSO and a service's confirmations, and
// a search on it narrows as the cell changes.
#include <gtest/gtest.h>

#include "store/database.h"
#include "support/app_fixture.h"

#include "log/log_tab.h"
#include "qslservices/qsl_services_window.h"

namespace {

class QslColumnTest : public AppTest {
protected:
    long long add(const char* call, const char* lotw, const char* eqsl, const char* card) {
        Contact c;
        c.qso_utc = "2026-03-01 14:32";
        c.callsign = call;
        c.band = "20m";
        c.mode = "CW";
        c.lotw_qsl_rcvd = lotw;
        c.eqsl_qsl_rcvd = eqsl;
        c.qsl_rcvd = card;
        app->db().add(c);
        return app->db().last_insert_id();
    }
    std::string qsl_cell(long long id) { return ip().str({app->log().tree(), "set", std::to_string(id), "qsl"}); }
    void search(const std::string& text) {
        ip().set_var("::lb::log_search", text);
        ip().call({"::lb::search_log"});  // what the entry's <KeyRelease> binding runs
    }
    std::string counter() { return ip().str({app->log().count_label(), "cget", "-text"}); }
};

TEST_F(QslColumnTest, ColumnListsConfirmationsAndTheSearchFollowsThem) {
    start();
    const long long lotw = add("DL1AB", "Y", "", "");
    const long long all = add("G4ABC", "Y", "Y", "Y");
    const long long eqsl_card = add("JA1XYZ", "N", "Y", "Y");
    const long long none = add("K1ABC", "R", "N", "");  // requested and not received: no confirmation
    app->log().refresh_log();

    EXPECT_EQ(ip().str({app->log().tree(), "heading", "qsl", "-text"}), "QSL");
    EXPECT_EQ(qsl_cell(lotw), "LoTW");
    EXPECT_EQ(qsl_cell(all), "LoTW, eQSL, Card");
    EXPECT_EQ(qsl_cell(eqsl_card), "eQSL, Card");
    EXPECT_EQ(qsl_cell(none), "");

    struct Case {
        const char* text;
        std::vector<std::string> shown;
        const char* counter;
    };
    const Case cases[] = {
        {"qsl:lotw", {std::to_string(all), std::to_string(lotw)}, "2 of 4 contacts"},
        {"QSL:Card", {std::to_string(eqsl_card), std::to_string(all)}, "2 of 4 contacts"},
        {"qsl:eqsl call:JA*", {std::to_string(eqsl_card)}, "1 of 4 contacts"},
        {"qsl:none", {std::to_string(none)}, "1 of 4 contacts"},
        {"lotw", {}, "0 of 4 contacts"},  // a plain word never reads the column
    };
    for (const Case& c : cases) {
        search(c.text);
        std::vector<std::string> shown = tree_items(app->log().tree());
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> want = c.shown;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(shown, want) << c.text;
        EXPECT_EQ(counter(), c.counter) << c.text;
    }

    // Under "qsl:none", a card ticked in Edit QSO takes the contact out of the list.
    search("qsl:none");
    ip().call({app->log().tree(), "selection", "set", std::to_string(none)});
    app->log().edit_selected();
    ASSERT_TRUE(app->log().editing());
    ip().call({app->log().cards_frame() + ".received", "invoke"});
    app->log().update_contact();
    EXPECT_TRUE(tree_items(app->log().tree()).empty());
    EXPECT_EQ(counter(), "0 of 4 contacts");
    search("qsl:card");
    EXPECT_EQ(qsl_cell(none), "Card");
    EXPECT_EQ(counter(), "3 of 4 contacts");

    // A service's confirmations reach the list as the QSL Services window announces them.
    search("");
    ConfirmationUpdate u;
    u.id = none;
    u.received_date = "20260310";
    ASSERT_EQ(app->db().confirmations().apply(QslService::lotw, {u}), 1u);
    app->qsl_services().confirmations_changed.emit();
    ASSERT_TRUE(pump_until([&] { return !app->log().list().loading(); }));
    EXPECT_EQ(qsl_cell(none), "LoTW, Card");
}

}  // namespace
