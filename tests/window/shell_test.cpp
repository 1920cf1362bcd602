#include "support/app_fixture.h"

TEST_F(AppTest, WindowHasTitleAndFiveTabs) {
    start();
    EXPECT_EQ(ip().str({"wm", "title", "."}), "Halvoran Amateur Radio Logbook v1.1.0");
    auto tabs = ip().call({app->tabs, "tabs"}).elements();
    ASSERT_EQ(tabs.size(), 5u);
    std::vector<std::string> captions;
    for (auto& t : tabs) captions.push_back(ip().str({app->tabs, "tab", t, "-text"}));
    EXPECT_EQ(captions, (std::vector<std::string>{" Log Contacts ", " USA / Worldwide Maps ", " Band Plan ",
                                                  " QSL Card Maker ", " About "}));
    EXPECT_EQ(var("::lb::status"), "Ready");
}
