// Crash safety of the store: a child process saving contacts or importing an 80,000-park list is
// killed with SIGKILL at random moments; after each kill the file must open, pass SQLite's
// integrity check, hold every contact whose save had returned, and hold one whole park list.
// CRASH_TEST_KILLS sets the number of kills (20 here; scripts/crash-test runs hundreds).
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "store/database.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::atoi(v);
}

// What a killed child had reported on its stdout, line by line.
struct ChildRun {
    std::vector<std::string> lines;
    bool killed = false;
    int status = 0;
};

// Starts crash_child with its stdout on a pipe, reads its reports until delay has passed,
// then kills it with SIGKILL and reads what is left in the pipe.
ChildRun run_and_kill(const std::vector<std::string>& args, std::chrono::microseconds delay) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    std::string buf;
    char chunk[65536];
    auto deadline = Clock::now() + delay;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) > 0) {
            ssize_t n = read(fds[0], chunk, sizeof chunk);
            if (n <= 0) break;  // the child ended by itself
            buf.append(chunk, static_cast<size_t>(n));
        }
    }
    // Sub-millisecond remainder of the delay, so kills also land early in the child's life.
    std::this_thread::sleep_until(deadline);
    ChildRun out;
    out.killed = kill(pid, SIGKILL) == 0;
    waitpid(pid, &out.status, 0);
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) buf.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    std::istringstream in(buf);
    for (std::string line; std::getline(in, line);) out.lines.push_back(line);
    return out;
}

long long last_number(const ChildRun& run, const std::string& word) {
    long long n = -1;
    for (const auto& l : run.lines)
        if (l.rfind(word + " ", 0) == 0) n = std::atoll(l.c_str() + word.size() + 1);
    return n;
}

std::vector<std::vector<std::string>> query(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            auto t = sqlite3_column_text(st, i);
            row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    return rows;
}

struct Figures {
    int kills = 0, add_kills = 0, park_kills = 0;
    int hot_journals = 0;        // a journal was left behind by the kill
    int mid_import = 0;          // killed between "importing" and "imported"
    int unreported_commit = 0;   // the import had committed but had not yet been reported
    long long saves_reported = 0;
    long long imports_reported = 0;
};

}  // namespace

TEST(StoreCrash, KilledWritersLeaveAWholeDatabase) {
    const int kills = env_int("CRASH_TEST_KILLS", 20);
    std::mt19937_64 rng(static_cast<unsigned long long>(env_int("CRASH_TEST_RANDOM_START", 20261220)));
    TempDir dir;
    const std::string db_path = (dir / "logbook.db").string();
    {
        Database db(db_path);
        db.add_manual_pota_park("MAN-1", "Hand-entered park");
    }

    std::set<long long> reported;   // every contact whose save returned
    long long next_contact = 1;
    long long committed_gen = -1;   // generation of the park list known to be stored (-1: none)
    long long next_gen = 1;
    double import_ms = 400;         // running estimate of one import, to spread the kills over it
    Figures fig;

    for (int k = 0; k < kills; ++k) {
        const bool parks = (k % 2) == 1;
        std::chrono::microseconds delay;
        if (parks) {
            std::uniform_real_distribution<double> d(0, import_ms * 2.5);
            delay = std::chrono::microseconds(static_cast<long long>(d(rng) * 1000));
        } else {
            std::uniform_int_distribution<long long> d(0, 120000);
            delay = std::chrono::microseconds(d(rng));
        }
        auto t0 = Clock::now();
        ChildRun run = run_and_kill({CRASH_CHILD_PATH, parks ? "parks" : "add", db_path,
                                     std::to_string(parks ? next_gen : next_contact)},
                                    delay);
        auto ran_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL)
            << "kill " << k << ": the child ended by itself (status " << run.status << ")";
        ++fig.kills;
        if (std::filesystem::exists(db_path + "-journal") &&
            std::filesystem::file_size(db_path + "-journal") > 0)
            ++fig.hot_journals;

        long long in_progress = -1;
        if (parks) {
            ++fig.park_kills;
            long long done = last_number(run, "imported");
            long long started = last_number(run, "importing");
            if (done >= 0) {
                fig.imports_reported += done - next_gen + 1;
                committed_gen = done;
                // refine the estimate of one import (start-up included, so it errs long)
                import_ms = 0.7 * import_ms + 0.3 * (ran_ms / static_cast<double>(done - next_gen + 1));
            }
            if (started > done) {
                in_progress = started;
                ++fig.mid_import;
            }
        } else {
            ++fig.add_kills;
            for (const auto& l : run.lines)
                if (l.rfind("saved ", 0) == 0) {
                    reported.insert(std::atoll(l.c_str() + 6));
                    ++fig.saves_reported;
                }
        }

        // The program's own open must succeed (it rolls a hot journal back) ...
        std::unique_ptr<Database> db;
        ASSERT_NO_THROW(db = std::make_unique<Database>(db_path)) << "kill " << k;
        sqlite3* c = db->conn();
        // ... and the file must be whole.
        auto check = query(c, "PRAGMA integrity_check");
        ASSERT_EQ(check.size(), 1u) << "kill " << k;
        ASSERT_EQ(check[0][0], "ok") << "kill " << k;

        // Every reported save is there, whole; nothing is there twice.
        auto rows = query(c, "SELECT callsign, notes, band, fips, country, lookup_source FROM qsos");
        std::set<long long> stored;
        for (const auto& r : rows) {
            ASSERT_EQ(r[0][0], 'K') << "kill " << k;
            long long n = std::atoll(r[0].c_str() + 1);
            ASSERT_EQ(r[1], "contact " + std::to_string(n)) << "kill " << k;
            ASSERT_EQ(r[2], "20m");
            ASSERT_EQ(r[3], "09003");
            ASSERT_EQ(r[4], "United States");
            ASSERT_EQ(r[5], "automatic/manual");
            ASSERT_TRUE(stored.insert(n).second) << "contact " << n << " stored twice, kill " << k;
        }
        for (long long n : reported) ASSERT_TRUE(stored.count(n)) << "saved contact " << n << " lost at kill " << k;
        if (!stored.empty()) next_contact = std::max(next_contact, *stored.rbegin() + 1);
        if (!reported.empty()) next_contact = std::max(next_contact, *reported.rbegin() + 1);

        // One whole park list: the one known stored, or the one being imported at the kill.
        auto parks_now = query(c,
                               "SELECT COUNT(*), COUNT(DISTINCT location), MIN(location), MIN(reference)"
                               " FROM pota_parks WHERE source='POTA nightly CSV'");
        long long count = std::atoll(parks_now[0][0].c_str());
        long long gen = -1;
        if (count == 0) {
            ASSERT_EQ(committed_gen, -1) << "the park list vanished at kill " << k;
        } else {
            ASSERT_EQ(count, 80000) << "kill " << k;
            ASSERT_EQ(parks_now[0][1], "1") << "two imports mixed at kill " << k;
            gen = std::atoll(parks_now[0][2].c_str() + 4);
            ASSERT_EQ(parks_now[0][3], gen % 2 ? "XX-00000" : "XX-05000") << "kill " << k;
            ASSERT_TRUE(gen == committed_gen || gen == in_progress)
                << "kill " << k << ": stored list gen " << gen << ", reported " << committed_gen
                << ", in progress " << in_progress;
            if (gen != committed_gen) ++fig.unreported_commit;
            committed_gen = gen;
        }
        auto manual = query(c, "SELECT name, source FROM pota_parks WHERE reference='MAN-1'");
        ASSERT_EQ(manual.size(), 1u) << "kill " << k;
        ASSERT_EQ(manual[0][1], "Manual");
        if (parks) next_gen = std::max(next_gen, std::max(committed_gen, in_progress) + 1);
    }

    std::printf("[crash figures] kills %d (saves %d, imports %d); hot journals left %d; "
                "killed mid-import %d; import committed but unreported %d; saves reported %lld; "
                "imports reported %lld; contacts stored %zu; import estimate %.0f ms\n",
                fig.kills, fig.add_kills, fig.park_kills, fig.hot_journals, fig.mid_import,
                fig.unreported_commit, fig.saves_reported, fig.imports_reported, reported.size(), import_ms);
}
