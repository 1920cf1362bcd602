// The entity-name -> world map name table against the country names of the default world
// boundary data (tests/data/world_admin_names.txt) and the entity names of the package cty.dat.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "dxcc/cty.h"
#include "dxcc/world_names.h"
#include "maps/colors.h"
#include "support/temp_dir.h"

namespace {

// Normalised the way the map compares a contact's country with a feature's name.
std::set<std::string> world_names() {
    std::set<std::string> out;
    std::string text = read_file(std::string(LOGBOOK_TEST_DATA_DIR) + "/world_admin_names.txt");
    size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a newline runs to the end of the text; pos then becomes size + 1 and
        // the loop stops. For "a\nb" the lines are 0 to 1 and 2 to 3.
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line[0] != '#') out.insert(maps::normalize_country(line));
    }
    return out;
}

TEST(WorldNames, EveryMappedNameIsAWorldCountry) {
    const auto names = world_names();
    // The exact count shows up a cut or changed data file, and also two names that normalise to
    // the same text, since the set would merge them. The expectations below would otherwise blame
    // the table.
    ASSERT_EQ(names.size(), 258u);
    auto [table, size] = dxcc::world_name_table();
    std::set<std::string> seen;
    for (size_t i = 0; i < size; ++i) {
        // Targets are compared normalised, but the keys below are compared as written, so two keys
        // differing only in case would both be accepted here.
        EXPECT_TRUE(names.count(maps::normalize_country(table[i].second)))
            << table[i].first << " -> " << table[i].second;
        // insert() reports false in second when the key was there already, which is how a repeated
        // entity is found.
        EXPECT_TRUE(seen.insert(std::string(table[i].first)).second) << "twice: " << table[i].first;
    }
}

TEST(WorldNames, Examples) {
    // A name without a mapping comes back unchanged, as Ruritania and the blank name show. The two
    // Congos must stay apart although their names share most words.
    const std::pair<const char*, const char*> cases[] = {
        {"England", "United Kingdom"},
        {"Scotland", "United Kingdom"},
        {"Wales", "United Kingdom"},
        {"Northern Ireland", "United Kingdom"},
        {"Fed. Rep. of Germany", "Germany"},
        {"European Russia", "Russia"},
        {"Asiatic Russia", "Russia"},
        {"United States of America", "United States of America"},
        {"United States", "United States of America"},
        {"Alaska", "United States of America"},
        {"Tanzania", "United Republic of Tanzania"},
        {"Serbia", "Republic of Serbia"},
        {"Czech Republic", "Czechia"},
        {"Cote d'Ivoire", "Ivory Coast"},
        {"Bahamas", "The Bahamas"},
        {"Kingdom of Eswatini", "Kingdom of eSwatini"},
        {"Dem. Rep. of the Congo", "Democratic Republic of the Congo"},
        {"Republic of the Congo", "Republic of the Congo"},
        {"Japan", "Japan"},
        {"Ruritania", "Ruritania"},
        {"", ""},
    };
    for (auto [entity, world] : cases) EXPECT_EQ(dxcc::world_country_name(entity), world) << entity;
}

// Every entity of the real file lands on a world country, except those the map has no area for.
TEST(WorldNames, EveryPackageEntityHasAWorldCountry) {
    std::string dat(dxcc::PACKAGE_CTY_DAT), error;
    if (!std::filesystem::exists(dat)) GTEST_SKIP() << "hamradio-files not installed";
    auto t = dxcc::read_cty_file(dat, "", &error);
    ASSERT_TRUE(t) << error;
    const auto names = world_names();
    // Compared exactly with the name in the package file, before any mapping, so the spelling here
    // must follow that file.
    const std::set<std::string> no_area = {"Sov Mil Order of Malta", "Tokelau Islands"};
    for (const auto& e : t->entities()) {
        if (no_area.count(e.name)) continue;
        // Covers mapped names and those passed through unchanged: either way the normalised result
        // must be in the world list. An entity added by a later package fails here until it gets a
        // mapping or joins no_area.
        EXPECT_TRUE(names.count(maps::normalize_country(dxcc::world_country_name(e.name))))
            << e.name << " -> " << dxcc::world_country_name(e.name);
    }
}

}  // namespace
