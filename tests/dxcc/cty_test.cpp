// The cty.dat and cty.csv readers and the choice of the file to load, on the small hand-made
// fixture, damaged copies of it and temp data folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dxcc/cty.h"
#include "dxcc/prefix_table.h"
#include "dxcc/cty_gen.h"
#include "support/temp_dir.h"

namespace {

// The folder comes from a macro set by the build. The text is returned by value, so tests can cut
// or edit their copy without touching the file on disk.
std::string fixture(const std::string& name) { return read_file(std::string(LOGBOOK_TEST_DATA_DIR) + "/" + name); }

// Builds the table in two steps: cty.dat gives the entities, cty.csv gives the DXCC numbers, and
// the second is then applied to the first. Tests that read a dxcc value depend on that last step.
// EXPECT is used because the ASSERT macros only work in functions that return void.
dxcc::CtyTable small_table() {
    std::string error;
    auto t = dxcc::parse_cty_dat(fixture("cty_small.dat"), &error);
    EXPECT_TRUE(t) << error;
    auto numbers = dxcc::parse_cty_csv(fixture("cty_small.csv"), &error);
    EXPECT_TRUE(numbers) << error;
    t->apply_dxcc_numbers(*numbers);
    // Without the move the whole table would be copied, since *t is not a plain local variable.
    return std::move(*t);
}

TEST(CtyReader, ReadsEntitiesWithEastPositiveLongitudeAndDxccNumbers) {
    auto t = small_table();
    ASSERT_EQ(t.entities().size(), 16u);
    // find_entity gives an index into entities(), or -1 when no entity has that primary prefix.
    const auto& japan = t.entities()[t.find_entity("JA")];
    EXPECT_EQ(japan.name, "Japan");
    EXPECT_EQ(japan.cq_zone, 25);
    EXPECT_EQ(japan.itu_zone, 45);
    EXPECT_EQ(japan.continent, "AS");
    EXPECT_DOUBLE_EQ(japan.lat, 36.40);
    EXPECT_DOUBLE_EQ(japan.lon, 138.38);       // file: -138.38 (west positive)
    EXPECT_DOUBLE_EQ(japan.utc_offset, 9.0);   // file: -9.0
    EXPECT_EQ(japan.dxcc, 339);
    const auto& usa = t.entities()[t.find_entity("K")];
    EXPECT_DOUBLE_EQ(usa.lon, -91.87);
    EXPECT_DOUBLE_EQ(usa.utc_offset, -5.0);
    EXPECT_EQ(usa.dxcc, 291);

    int sicily = t.find_entity("IT9");
    ASSERT_GE(sicily, 0);
    // Sicily is an entity of its own in the list but not for DXCC, so its parent is the index of
    // Italy, the entity it counts as.
    EXPECT_TRUE(t.entities()[sicily].wae_only);
    EXPECT_EQ(t.entities()[t.dxcc_parent(sicily)].name, "Italy");
    EXPECT_EQ(t.version(), "20230101");
    // Only prefixes count towards this length. The exact call 3D2AG/P has seven characters and is
    // in the same table, yet the answer stays 4.
    EXPECT_EQ(t.longest_prefix_length(), 4u);  // RA3X, UA4N
}

TEST(CtyReader, ReadsOverridesOfPrefixesAndExactCalls) {
    auto t = small_table();
    const dxcc::PrefixRule* jd1 = t.prefix("JD1");
    ASSERT_TRUE(jd1);
    EXPECT_EQ(jd1->cq_zone, 27);
    EXPECT_EQ(jd1->itu_zone, 90);
    const dxcc::PrefixRule* ua0 = t.prefix("UA0");
    ASSERT_TRUE(ua0);
    // The flags tell a given override from an absent one, which the value cannot do, as zero is a
    // real latitude and a real UTC offset.
    EXPECT_TRUE(ua0->has_latlon);
    EXPECT_FLOAT_EQ(ua0->lat, 62.0f);
    EXPECT_FLOAT_EQ(ua0->lon, 129.7f);
    EXPECT_TRUE(ua0->has_utc_offset);
    EXPECT_FLOAT_EQ(ua0->utc_offset, 10.0f);
    const dxcc::PrefixRule* ua4n = t.prefix("UA4N");
    ASSERT_TRUE(ua4n);
    EXPECT_EQ(std::string(ua4n->continent), "AS");
    EXPECT_FLOAT_EQ(ua4n->utc_offset, 3.0f);
    const dxcc::PrefixRule* k2kw = t.exact("K2KW");
    ASSERT_TRUE(k2kw);
    EXPECT_EQ(k2kw->cq_zone, 3);
    EXPECT_EQ(k2kw->itu_zone, 6);
    // An exact call is kept apart from the prefixes. As a prefix, K2KW would also pass its zones
    // on to longer calls such as K2KWA.
    EXPECT_FALSE(t.prefix("K2KW"));
    EXPECT_TRUE(t.exact("3D2AG/P"));
}

TEST(CtyReader, DamagedFilesGiveAReadableReason) {
    std::string good = fixture("cty_small.dat");
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    // The cut positions are searched for in the fixture, so its "Japan:", "7J,7K" and "WP4" texts
    // must stay. The binary case passes a length of 5 because a string built from the bare literal
    // would end at the NUL and hold only "JA".
    const Case cases[] = {
        {"empty", "", "empty"},
        {"blank", "  \n\n\t ", "empty"},
        {"cut in a header", good.substr(0, good.find("Japan:") + 20), "of its 8 fields"},
        {"cut in a list", good.substr(0, good.find("7J,7K") + 5), "has no closing ';'"},
        {"cut after last comma", good.substr(0, good.rfind("WP4") - 1), "has no closing ';'"},
        {"zone not a number", "Japan: x5: 45: AS: 36.4: -138.4: -9.0: JA:\n JA;\n", "CQ zone \"x5\""},
        {"zone out of range", "Japan: 55: 45: AS: 36.4: -138.4: -9.0: JA:\n JA;\n", "CQ zone \"55\""},
        {"bad continent", "Japan: 25: 45: XX: 36.4: -138.4: -9.0: JA:\n JA;\n", "continent \"XX\""},
        {"bad latitude", "Japan: 25: 45: AS: 96.4: -138.4: -9.0: JA:\n JA;\n", "latitude"},
        {"no primary prefix", "Japan: 25: 45: AS: 36.4: -138.4: -9.0: :\n JA;\n", "no primary prefix"},
        {"no prefix", "Japan: 25: 45: AS: 36.4: -138.4: -9.0: JA:\n ;\n", "has no prefix"},
        {"unclosed override", "Japan: 25: 45: AS: 36.4: -138.4: -9.0: JA:\n JA(25;\n", "not closed"},
        {"bad override", "Japan: 25: 45: AS: 36.4: -138.4: -9.0: JA:\n JA{ZZ};\n", "continent override"},
        {"stray character", "Japan: 25: 45: AS: 36.4: -138.4: -9.0: JA:\n J$A;\n", "unexpected"},
        {"missing comma", "Japan: 25: 45: AS: 36.4: -138.4: -9.0: JA:\n JA JE;\n", "',' or ';' is missing"},
        {"not a cty file", "<html><body>Not found</body></html>\n", "of its 8 fields"},
        {"binary", std::string("JA\0\1\2", 5), "NUL"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(dxcc::parse_cty_dat(c.text, &error)) << c.what;
        // Only a fragment of the message is looked for, so the wording around it may change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(dxcc::parse_cty_dat("Japan: 25: 45: AS: 36.4: -138.4: -9.0: JA:\n JA,\n JE(99);\n", &error));
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
}

TEST(CtyReader, CsvGivesDxccNumbersOrAReason) {
    std::string error;
    auto numbers = dxcc::parse_cty_csv(fixture("cty_small.csv"), &error);
    ASSERT_TRUE(numbers) << error;
    // Keys are primary prefixes as the csv writes them, including the asterisk of a WAE-only
    // entity. A missing key makes at() throw, which fails the test.
    EXPECT_EQ(numbers->at("*IT9"), 248);
    EXPECT_EQ(numbers->at("KG4"), 105);
    // A name holding a comma does not move the number.
    auto odd = dxcc::parse_cty_csv("FT/j,Juan de Nova, Europa,124,AF,39,53,-17.05,-42.72,-3.0,FT/J;\n", &error);
    // Splitting at commas puts 124 in the fourth field here instead of the third, because the name
    // itself takes up two.
    ASSERT_TRUE(odd) << error;
    EXPECT_EQ(odd->at("FT/j"), 124);
    EXPECT_FALSE(dxcc::parse_cty_csv("", &error));
    EXPECT_FALSE(dxcc::parse_cty_csv("K,United States,x,NA,5,8,1,2,3,K;\n", &error));
    EXPECT_NE(error.find("DXCC number"), std::string::npos) << error;
    EXPECT_FALSE(dxcc::parse_cty_csv("K,United States\n", &error));
}

// Each test gets its own temp folder with a good package pair and an empty data folder. A test
// then adds, damages or removes files before it calls load().
class CtyLoad : public ::testing::Test {
protected:
    TempDir dir;
    std::string package_dat() const { return (dir / "pkg.dat").string(); }
    std::string package_csv() const { return (dir / "pkg.csv").string(); }
    std::string data_dir() const { return (dir / "data").string(); }
    void SetUp() override {
        std::filesystem::create_directories(dir / "data");
        write_file(dir / "pkg.dat", fixture("cty_small.dat"));
        write_file(dir / "pkg.csv", fixture("cty_small.csv"));
    }
    std::optional<dxcc::CtyTable> load(std::string& error) {
        return dxcc::load_cty(data_dir(), &error, package_dat(), package_csv());
    }
};

// A copy of the fixture with another release entry and an extra exact call to tell it apart.
std::string with_version(const std::string& version) {
    std::string t = fixture("cty_small.dat");
    // The 12 characters replaced are exactly "=VER20230101". The added call ZZ9ZZ shows that the
    // table's contents, and not just its version, came from this copy.
    t.replace(t.find("=VER20230101"), 12, "=VER" + version + ",=ZZ9ZZ");
    return t;
}

TEST_F(CtyLoad, PackageFileWhenTheDataFolderHasNone) {
    std::string error;
    auto t = load(error);
    ASSERT_TRUE(t);
    // A data folder without a cty.dat is the normal case and must leave no message.
    EXPECT_EQ(error, "");
    EXPECT_EQ(t->version(), "20230101");
    EXPECT_EQ(t->entities()[t->find_entity("JA")].dxcc, 339);
}

TEST_F(CtyLoad, NewerFileInTheDataFolderWinsAnOlderOneDoesNot) {
    write_file(dir / "data" / "cty.dat", with_version("20240601"));
    std::string error;
    auto t = load(error);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->version(), "20240601");
    EXPECT_TRUE(t->exact("ZZ9ZZ"));
    EXPECT_EQ(t->entities()[t->find_entity("JA")].dxcc, 339);  // numbers from the package csv

    // The release decides, not the place: 20200101 is older than the package's 20230101, so the
    // package file is used although the data folder has one.
    write_file(dir / "data" / "cty.dat", with_version("20200101"));
    t = load(error);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->version(), "20230101");
}

TEST_F(CtyLoad, DamagedDataFolderFileFallsBackAndSaysWhy) {
    std::string good = fixture("cty_small.dat");
    write_file(dir / "data" / "cty.dat", good.substr(0, good.size() / 2));
    std::string error;
    auto t = load(error);
    // A table and a message can come back together. The message then explains why a file was
    // passed over, so callers must not take a non-empty error as a failed load.
    ASSERT_TRUE(t);
    EXPECT_EQ(t->version(), "20230101");
    EXPECT_NE(error.find("cty.dat"), std::string::npos) << error;
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

TEST_F(CtyLoad, NothingReadableGivesNoTableAndAReason) {
    // The data folder is empty here, so without the package file no candidate is left. An empty
    // package file ends the same way, with another reason.
    std::filesystem::remove(dir / "pkg.dat");
    std::string error;
    EXPECT_FALSE(load(error));
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;

    write_file(dir / "pkg.dat", "");
    EXPECT_FALSE(load(error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
}

TEST_F(CtyLoad, MissingCsvLeavesNumbersZeroAndSaysSo) {
    std::filesystem::remove(dir / "pkg.csv");
    std::string error;
    auto t = load(error);
    ASSERT_TRUE(t);
    // Zero stands for a number that is not known. The entities and prefixes remain usable without
    // the csv.
    EXPECT_EQ(t->entities()[t->find_entity("JA")].dxcc, 0);
    EXPECT_NE(error.find("pkg.csv"), std::string::npos) << error;
}

TEST(CtyReader, RealPackageFileReads) {
    if (!std::filesystem::exists(std::string(dxcc::PACKAGE_CTY_DAT))) GTEST_SKIP() << "hamradio-files not installed";
    std::string error;
    // This test depends on the machine, so it is skipped where the file is not installed, and the
    // entity count below is only a lower bound. Both message arguments share one string.
    auto t = dxcc::read_cty_file(std::string(dxcc::PACKAGE_CTY_DAT), std::string(dxcc::PACKAGE_CTY_CSV), &error, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(error, "");
    EXPECT_GT(t->entities().size(), 300u);
    EXPECT_FALSE(t->version().empty());
    for (const auto& e : t->entities()) EXPECT_GT(e.dxcc, 0) << e.name;
}

}  // namespace

namespace {

// The table in use survives a damaged reload, and the failure is reported once.
TEST_F(CtyLoad, PrefixTableKeepsTheLastGoodTableAndSaysOnce) {
    dxcc::PrefixTable prefixes(package_dat(), package_csv());
    // The constructor only takes the paths. Nothing resolves until the first reload() has read a
    // table.
    EXPECT_FALSE(prefixes.resolve("JA1XYZ"));
    EXPECT_EQ(prefixes.reload(data_dir()), "");
    ASSERT_TRUE(prefixes.resolve("JA1XYZ"));

    // The list ends after a comma with no closing ';', which the reader reports as truncated.
    write_file(dir / "pkg.dat", "Japan: 25: 45: AS: 36.4: -138.4: -9.0: JA:\n JA,");
    std::string first = prefixes.reload(data_dir());
    EXPECT_EQ(first.rfind("Country-prefix file unreadable: ", 0), 0u) << first;
    EXPECT_NE(first.find("truncated"), std::string::npos) << first;
    EXPECT_EQ(prefixes.reload(data_dir()), "");  // the same reason again: nothing new to say
    auto e = prefixes.resolve("JA1XYZ");
    ASSERT_TRUE(e);  // still the last good table
    EXPECT_EQ(e->dxcc, 339);

    std::filesystem::remove(dir / "pkg.dat");
    // A different reason is reported again, because only a repeat of the last one is kept quiet.
    // The table read at first still answers.
    EXPECT_NE(prefixes.reload(data_dir()).find("no such file"), std::string::npos);
    EXPECT_TRUE(prefixes.resolve("JA1XYZ"));
}

}  // namespace

// Many exception entities under one DXCC entity (the shape whose load was quadratic): each
// exception's parent is the first DXCC entity of its number, not the first entity at all or one
// of another number, and every primary prefix is found.
TEST(CtyReader, ManyExceptionEntitiesEachFindTheirDxccEntity) {
    TempDir dir;
    auto [dat, csv] = cty_gen::many_exceptions(5000);
    write_file(dir.path() / "many.dat", dat);
    write_file(dir.path() / "many.csv", csv);
    std::string error;
    auto t = dxcc::read_cty_file((dir.path() / "many.dat").string(), (dir.path() / "many.csv").string(), &error);
    ASSERT_TRUE(t) << error;
    // 5000 exceptions plus Mainland, Other and Other's own exception make 5003. Entities keep the
    // file's order: XA is 0, XB{i} is i + 1, XZ is 5001 and XY comes last.
    ASSERT_EQ(t->entities().size(), 5003u);
    const int mainland = t->find_entity("XA"), other = t->find_entity("XZ");
    ASSERT_EQ(mainland, 0);
    ASSERT_EQ(other, 5001);
    for (int i : {0, 1, 2500, 4999}) {
        const int e = t->find_entity("XB" + std::to_string(i));
        ASSERT_EQ(e, i + 1) << i;
        EXPECT_EQ(t->dxcc_parent(uint32_t(e)), uint32_t(mainland)) << i;
    }
    // XY is numbered 998, so its parent is XZ at 5001. Falling back to the first entity would give
    // 0. A DXCC entity is its own parent.
    EXPECT_EQ(t->dxcc_parent(uint32_t(t->find_entity("XY"))), uint32_t(other));
    EXPECT_EQ(t->dxcc_parent(uint32_t(other)), uint32_t(other));
    // The search wants the whole primary prefix. XB500 exists, so a longest-prefix match would
    // wrongly find an entity for XB5000.
    EXPECT_EQ(t->find_entity("XB5000"), -1);
}
