// Child process of the store crash test: writes to a logbook database in an endless loop and
// reports each write that returned on stdout, until its parent kills it with SIGKILL.
// Single-threaded; exists so the parent can check what survives a kill at any moment.
//
//   crash_child add <db> <first>  saves contacts first, first+1, ... and prints "saved <n>" after each
//   crash_child parks <db> <gen>  imports 80,000-park lists tagged gen, gen+1, ... and prints
//                                 "imported <g>" after each import returned
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/database.h"

namespace {

constexpr int kParkCount = 80000;

Contact contact_number(long long n) {
    std::string s = std::to_string(n);
    Contact c;
    c.qso_utc = "2026-12-20 23:00";
    c.callsign = "K" + s;
    c.frequency = "14.074";
    c.band = "20m";
    c.mode = "FT8";
    c.rst_sent = "-10";
    c.rst_received = "-12";
    c.grid = "FN31";
    c.state = "CT";
    c.county = "Hartford";
    c.fips = "09003";
    c.notes = "contact " + s;
    c.lookup_source = "automatic/manual";
    c.pota_role = "Not POTA";
    c.country = "United States";
    return c;
}

// Odd and even generations cover different reference ranges, so a list that mixed two
// imports would show in the count as well as in the tags.
std::vector<ParkRecord> park_list(long long gen) {
    std::vector<ParkRecord> out;
    out.reserve(kParkCount);
    std::string tag = "gen " + std::to_string(gen);
    int first = (gen % 2) ? 0 : 5000;
    for (int i = first; i < first + kParkCount; ++i) {
        std::string ref = std::to_string(i);
        ref = "XX-" + std::string(ref.size() < 5 ? 5 - ref.size() : 0, '0') + ref;
        out.push_back({ref, "Park " + ref, tag, "FN31", "41.5", "-72.5", "1"});
    }
    return out;
}

void report(const char* what, long long n) {
    // One write per report; the parent reads whole lines from the pipe.
    std::printf("%s %lld\n", what, n);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: crash_child add|parks <db> <first>\n");
        return 2;
    }
    std::string mode = argv[1];
    long long n = std::atoll(argv[3]);
    try {
        Database db(argv[2]);
        report("open", 0);
        if (mode == "add") {
            for (;; ++n) {
                db.add(contact_number(n));
                report("saved", n);
            }
        } else if (mode == "parks") {
            for (;; ++n) {
                auto list = park_list(n);
                report("importing", n);
                db.replace_pota_parks(list);
                report("imported", n);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash_child: %s\n", e.what());
        return 1;
    }
    return 2;
}
