// Writes the seed datagrams of the digimode_udp fuzz target (one message of each type, in both
// schemas, and an older sender's short forms) with our encoder: digimode_udp_seeds <folder>.
#include <fstream>
#include <string>

#include "station/digimode_udp.h"

// Fills one message of each type by hand, copies three of them into short forms, and writes one
// encoded datagram per file. The folder has to exist already, because the stream creates files but
// not directories. The file counter runs on across the schemas, so schema 2 gives seed1 to seed7
// and schema 3 gives seed8 to seed14.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace digimode;
    Heartbeat h{"WSJT-X", 3, "2.6.1", "abc123"};
    Status s;
    s.id = "WSJT-X";
    s.dial_frequency_hz = 14074000;
    s.mode = "FT8";
    s.dx_call = "K1ABC";
    s.report = "-12";
    s.tx_mode = "FT8";
    s.de_call = "W9XYZ";
    s.de_grid = "EN52";
    QsoLogged q;
    q.id = "WSJT-X";
    q.time_off = DateTime::from_utc(2024, 5, 1, 12, 35, 15);
    q.time_on = DateTime::from_utc(2024, 5, 1, 12, 34);
    q.dx_call = "K1ABC";
    q.dx_grid = "FN42";
    q.tx_frequency_hz = 14075234;
    q.mode = "FT8";
    q.report_sent = "-12";
    q.report_received = "-08";
    q.my_call = "W9XYZ";
    LoggedAdif a{"WSJT-X", "<adif_ver:5>3.1.0<EOH><call:5>K1ABC<mode:3>FT8<qso_date:8>20240501<time_on:4>1234<EOR>"};
    Status s_short = s;
    // Copied once s is complete, so both carry the same values and differ in fields alone.
    s_short.fields = Status::required_fields;
    QsoLogged q_short = q;
    q_short.fields = QsoLogged::required_fields;
    // Changed on the copy only; q keeps the time that from_utc gave it.
    q_short.time_off.zone_kind = 2;
    q_short.time_off.offset_seconds = 3600;
    Heartbeat h_short = h;
    h_short.fields = 0;
    int n = 0;
    for (uint32_t schema : {2u, 3u})
        for (const Message& m : {Message(h), Message(s), Message(q), Message(a), Message(s_short),
                                 Message(q_short), Message(h_short)}) {
            std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(++n), std::ios::binary);
            out << encode(m, schema);
        }
    return 0;
}
