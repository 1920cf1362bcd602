// The journal of digital-mode contacts not yet stored: entries and marks read back byte for
// byte, a tail cut short by a crash, and the file across two runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "station/digimode_journal.h"
#include "support/temp_dir.h"

using namespace digimode;

namespace {

adif::AdifRecord record(std::initializer_list<std::pair<const char*, std::string>> fields) {
    adif::AdifRecord r;
    for (const auto& [n, v] : fields) r.fields.push_back({n, v});
    r.number = 1;
    return r;
}

std::vector<std::string> calls(const std::vector<JournalEntry>& es) {
    std::vector<std::string> out;
    for (const auto& e : es) out.push_back(e.record.find("CALL") ? *e.record.find("CALL") : "?");
    return out;
}

}  // namespace

TEST(DigimodeJournal, EntriesReadBackExceptStoredOnesAndACutTail) {
    // Values holding line ends, spaces and the format's own words come back unchanged.
    const JournalEntry a{1, "WSJT-X", record({{"CALL", "K1ABC"}, {"COMMENT", "tnx\nQ 9 9 9\nD 1 "}, {"NAME", ""}})};
    const JournalEntry b{2, "JTDX 2", record({{"CALL", "W1AW"}, {"NAME", "Grüße"}})};
    const JournalEntry c{3, "WSJT-X", record({{"CALL", "N0CUT"}})};
    const std::string whole =
        journal_entry_text(a) + journal_entry_text(b) + journal_mark_text(1) + journal_entry_text(c);
    std::vector<JournalEntry> got = parse_journal(whole);
    ASSERT_EQ(calls(got), (std::vector<std::string>{"W1AW", "N0CUT"}));
    EXPECT_EQ(got[0].seq, 2u);
    EXPECT_EQ(got[0].program_id, "JTDX 2");
    ASSERT_EQ(got[0].record.fields.size(), 2u);
    EXPECT_EQ(got[0].record.fields[1].value, "Grüße");
    EXPECT_EQ(parse_journal(journal_entry_text(a))[0].record.fields[1].value, "tnx\nQ 9 9 9\nD 1 ");

    // Cut anywhere inside the last entry: the ones before it stay.
    const std::string upto_c = journal_entry_text(a) + journal_entry_text(b) + journal_mark_text(1);
    for (size_t cut = upto_c.size() + 1; cut < whole.size(); cut += 3)
        EXPECT_EQ(calls(parse_journal(whole.substr(0, cut))), (std::vector<std::string>{"W1AW"})) << cut;
    EXPECT_TRUE(parse_journal("").empty());
    EXPECT_TRUE(parse_journal("garbage\n").empty());
}

TEST(DigimodeJournal, FileKeepsWhatWasNotStoredAcrossRunsAndIsEmptiedWhenAllIs) {
    TempDir dir;
    const std::string path = (dir.path() / "logbook.db.digimode-queue").string();
    {
        Journal j(path);
        EXPECT_TRUE(j.take_unstored().empty());
        const uint64_t s1 = j.append("WSJT-X", record({{"CALL", "K1ABC"}}));
        const uint64_t s2 = j.append("WSJT-X", record({{"CALL", "K2DEF"}}));
        j.append("JTDX", record({{"CALL", "K3GHI"}}));
        j.mark_stored({s1, s2}, false);
    }  // a quit (or a crash) with K3GHI not stored
    {
        Journal j(path);
        std::vector<JournalEntry> left = j.take_unstored();
        ASSERT_EQ(calls(left), (std::vector<std::string>{"K3GHI"}));
        EXPECT_EQ(left[0].program_id, "JTDX");
        // Numbers go on past the ones read, so a mark never hits a later entry.
        const uint64_t s4 = j.append("WSJT-X", record({{"CALL", "K4JKL"}}));
        EXPECT_GT(s4, left[0].seq);
        j.mark_stored({left[0].seq, s4}, true);
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
    Journal again(path);
    EXPECT_TRUE(again.take_unstored().empty());
    // A journal that cannot be opened says why.
    EXPECT_THROW(Journal((dir.path() / "no" / "such" / "folder" / "q").string()), std::runtime_error);
}
