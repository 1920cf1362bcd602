#include "platform/text.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "parks/park_csv.h"

using namespace std::literals;

namespace {

// One record as "REF|name|location|grid|lat|lon|active".
std::string row(const ParkRecord& r) {
    return r.reference + "|" + r.name + "|" + r.location + "|" + r.grid + "|" + r.latitude + "|" + r.longitude +
           "|" + r.active;
}

std::vector<std::string> rows(std::string_view body) {
    std::vector<std::string> out;
    for (const ParkRecord& r : parks::parse_park_list(body)) out.push_back(row(r));
    return out;
}

std::vector<std::vector<std::string>> records(std::string_view text) {
    std::vector<std::vector<std::string>> out;
    parks::read_csv(text, [&](std::span<const std::string_view> f) {
        out.emplace_back(f.begin(), f.end());
        return true;
    });
    return out;
}

std::string slurp(const std::string& name) {
    std::ifstream in(std::filesystem::path(LOGBOOK_TEST_DATA_DIR) / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using Records = std::vector<std::vector<std::string>>;
using Rows = std::vector<std::string>;

}  // namespace

TEST(ParkCsv, SampleOfTheOfficialList) {
    EXPECT_EQ(rows(slurp("all_parks_ext-head.csv")),
              (Rows{"US-0001|Acadia National Park|US-ME|FN54vh|44.31|-68.2034|1",
                    "US-0005|Big Bend National Park|US-TX|DL89pf|29.25|-103.25|1",
                    "US-1234|Example Trail, \"North\" Section|US-CT,US-MA|FN31ov|41.9|-72.9|1",
                    "CA-0001|Example Provincial Park|CA-ON|FN05ql|45.5|-78.3|1",
                    "JA-0001|Example Quasi-National Park|JA-13|PM95rr|35.7|139.2|0"}));
}

TEST(ParkCsv, RecordSyntax) {
    const std::pair<std::string_view, Records> cases[] = {
        {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\rc,d", {{"a", "b"}, {"c", "d"}}},  // lone CR ends a record too
        {"a,b", {{"a", "b"}}},                   // no final line break
        {"\n\r\n\na\n\n", {{"a"}}},              // blank lines give no record
        {"a,,\n", {{"a", "", ""}}},
        {",\n", {{"", ""}}},
        {"\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}},
        {"\"two\nlines\",\"cr\r\nlf\"\n", {{"two\nlines", "cr\r\nlf"}}},
        {"\"\",\"\"\"\"\n", {{"", "\""}}},
        {"ab\"cd,e\"\n", {{"ab\"cd", "e\""}}},  // quotes inside unquoted text are text
        {"\"ab\"cd,x\n", {{"abcd", "x"}}},       // text after the closing quote is kept
        {"  \"a\"  ,b\n", {{"  \"a\"  ", "b"}}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(records(text), want) << "text: " << text;
}

TEST(ParkCsv, UnclosedQuoteIsUnreadable) {
    for (std::string_view text : {"\"abc", "reference,name\nUS-1,\"Never closed\nUS-2,x\n", "a,\"b\"\"\n"}) {
        try {
            records(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const parks::CsvError& e) {
            EXPECT_NE(std::string(e.what()).find("never closed"), std::string::npos);
        }
    }
    try {
        parks::parse_park_list("reference,name\nUS-1,a\nUS-2,\"b\n");
        ADD_FAILURE();
    } catch (const parks::CsvError& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

TEST(ParkCsv, Utf8Decoding) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\xEF\xBB\xBFreference", "reference"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // only the leading mark is dropped
        {"Mont-Tremblant \xC3\xA9t\xC3\xA9", "Mont-Tremblant \xC3\xA9t\xC3\xA9"},
        {"\xF0\x9F\x8C\xB2 ok", "\xF0\x9F\x8C\xB2 ok"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"a\xC3", "a\xEF\xBF\xBD"},                        // cut short at the end
        {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},              // one mark for the maximal invalid subpart
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {std::string_view("a\0b", 3), "a\xEF\xBF\xBD" "b"},
        {"Caf\xE9", "Caf\xEF\xBF\xBD"},  // Latin-1 byte
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(parks::decode_utf8(in), want) << "input: " << in;
}

TEST(ParkCsv, HeaderKeysAndTrim) {
    EXPECT_EQ(parks::header_key("locationDesc"), "locationdesc");
    EXPECT_EQ(parks::header_key("Location_Desc"), "locationdesc");
    EXPECT_EQ(parks::header_key("Location Desc"), "locationdesc");
    EXPECT_EQ(parks::header_key("PARK_REF"), "parkref");
    EXPECT_EQ(text::trim_unicode(" \t US-1 \r\n"), "US-1");
    EXPECT_EQ(text::trim_unicode("\xC2\xA0" "a b\xE3\x80\x80"), "a b");
    EXPECT_EQ(text::trim_unicode("\xC2\xA0 \xE2\x80\x83"), "");
    EXPECT_EQ(text::trim_unicode("\xC3\xA9"), "\xC3\xA9");
}

TEST(ParkCsv, ParkListRules) {
    const std::pair<std::string_view, Rows> cases[] = {
        // BOM, the header order of the edge case, lower-case numbers upper-cased, trimming.
        {"\xEF\xBB\xBFreference,name,locationDesc,grid,latitude,longitude,active\n"
         " us-0001 , Acadia ,US-ME,FN54,44.3,-68.2, 1 \n",
         {"US-0001|Acadia|US-ME|FN54|44.3|-68.2|1"}},
        // Alternative column names.
        {"Park Reference,Park Name,Location_Desc,Grid4,Lat,Lng,Status\nK-1,One,US-NY,FN30,40,-73,active\n",
         {"K-1|One|US-NY|FN30|40|-73|active"}},
        {"PARK_REF,parkname,entityName,grid6,lat,lon\nK-2,Two,USA,FN30aa,1,2\n", {"K-2|Two|USA|FN30aa|1|2|"}},
        // pick: an empty grid6 falls back to grid; an empty reference falls back to parkref.
        {"reference,parkref,name,grid6,grid,grid4\n,K-3,Three,,FN31pr,FN31\nK-4,K-X,Four,FN31aa,FN31pr,\n",
         {"K-3|Three||FN31pr|||", "K-4|Four||FN31aa|||"}},
        // Blank-only reference or name: skipped, the rest imported.
        {"reference,name\n   ,Nameless\nK-5,\t\nK-6,Six\n\"\xC2\xA0\",x\n", {"K-6|Six|||||"}},
        // The right-most of two columns with the same key wins.
        {"name,reference,Name\nLeft,K-7,Right\n", {"K-7|Right|||||"}},
        {"Location Desc,reference,name,locationDesc\nleft,K-8,Eight,right\n", {"K-8|Eight|right||||"}},
        // Empty header names and their columns are dropped; unknown columns ignored.
        {"reference,,name,entityId\nK-9,junk,Nine,291\n", {"K-9|Nine|||||"}},
        // Ragged rows: missing fields are empty, extra fields ignored.
        {"reference,name,grid\nK-10,Ten\nK-11,Eleven,FN42,extra,more\n", {"K-10|Ten|||||", "K-11|Eleven||FN42|||"}},
        // Blank lines anywhere, CR LF endings, a line break inside a quoted name.
        {"\r\n\"reference\",\"name\"\r\n\r\n\"K-12\",\"Twelve\r\nLakes\"\r\n\r\n", {"K-12|Twelve\r\nLakes|||||"}},
        // Tcl and SQL metacharacters pass through untouched.
        {"reference,name,locationDesc\nK-13,\"[exit] {brace} $x \\\"\" ; DROP TABLE pota_parks;--\",'%_'\n",
         {"K-13|[exit] {brace} $x \\\" ; DROP TABLE pota_parks;--|'%_'||||"}},
        // Invalid bytes become U+FFFD inside a record that is still imported.
        {"reference,name\nK-14,Caf\xE9 \xFF\n", {"K-14|Caf\xEF\xBF\xBD \xEF\xBF\xBD|||||"}},
        {"reference,name\nK-15,a\0b\n"sv, {"K-15|a\xEF\xBF\xBD" "b|||||"}},
    };
    for (const auto& [body, want] : cases) EXPECT_EQ(rows(body), want) << "body: " << body;
}

TEST(ParkCsv, RepliesWithoutUsableParks) {
    const std::string_view cases[] = {
        "",
        "\xEF\xBB\xBF",
        "\n\n\r\n",
        "reference,name\n",
        "reference,name\n,\n  ,  \n\n",
        "id,title,place\n1,Acadia,ME\n",
        "reference,location\nUS-0001,US-ME\n",  // no name column
        "name,grid\nAcadia,FN54\n",            // no reference column
        "<!DOCTYPE html>\n<html><body class=\"x\">Not found</body></html>\n",
        "{\"parks\": [{\"reference\": \"US-0001\"}]}",
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv,
    };
    for (std::string_view body : cases) EXPECT_TRUE(rows(body).empty()) << "body: " << body;
}

TEST(ParkCsv, LargeListInFileOrder) {
    std::string body = "\"reference\",\"name\",\"active\",\"entityId\",\"locationDesc\",\"latitude\",\"longitude\",\"grid\"\n";
    for (int i = 0; i < 50000; ++i)
        body += "\"US-" + std::to_string(100000 - i) + "\",\"Park " + std::to_string(i) +
                "\",\"1\",\"291\",\"US-ME\",\"44.31\",\"-68.2\",\"FN54vh\"\n";
    auto list = parks::parse_park_list(body);
    ASSERT_EQ(list.size(), 50000u);
    EXPECT_EQ(list.front().reference, "US-100000");
    EXPECT_EQ(list.back().reference, "US-50001");
    EXPECT_EQ(list.back().name, "Park 49999");
}
