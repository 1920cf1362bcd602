// Sample messages of the digital-mode programs for the station tests, every field filled.
#pragma once

#include "station/digimode_udp.h"

namespace station_test {

// Every field gets a value of its own, so a field lost on the way through encode and decode makes
// the comparison fail.
inline digimode::Heartbeat sample_heartbeat() {
    digimode::Heartbeat h;
    h.id = "WSJT-X";
    h.max_schema = 3;
    h.version = "2.6.1";
    h.revision = "abc123";
    return h;
}

// The two audio offsets, 1500 and 1234, differ on purpose for comparison: reading them in the
// wrong order breaks equality with this sample.
inline digimode::Status sample_status() {
    digimode::Status s;
    s.id = "WSJT-X";
    s.dial_frequency_hz = 14074000;
    s.mode = "FT8";
    s.dx_call = "K1ABC";
    s.report = "-12";
    s.tx_mode = "FT8";
    s.tx_enabled = true;
    s.decoding = true;
    s.rx_df = 1500;
    s.tx_df = 1234;
    s.de_call = "W9XYZ";
    s.de_grid = "EN52";
    s.dx_grid = "FN42";
    s.sub_mode = "A";
    s.special_operation = 3;
    s.frequency_tolerance = 20;
    s.tr_period = 15;
    s.configuration_name = "Default";
    s.tx_message = "K1ABC W9XYZ -12";
    return s;
}

// The contact ends 75 seconds after it starts: minute 34 gives 12:34:00 to 12:35:15. Keep minute
// at 58 or below, so that minute + 1 is still a minute of the same hour.
inline digimode::QsoLogged sample_qso(const std::string& call = "K1ABC", int minute = 34) {
    digimode::QsoLogged q;
    q.id = "WSJT-X";
    q.time_off = digimode::DateTime::from_utc(2024, 5, 1, 12, minute + 1, 15);
    q.dx_call = call;
    q.dx_grid = "FN42";
    q.tx_frequency_hz = 14075234;
    q.mode = "FT8";
    q.report_sent = "-12";
    q.report_received = "-08";
    q.tx_power = "50";
    // The two escaped bytes are one UTF-8 letter. The space after them matters, since digits
    // directly behind a hex escape would be read as part of it.
    q.comments = "tnx \xC3\xA9 73";
    q.name = "Ann";
    q.time_on = digimode::DateTime::from_utc(2024, 5, 1, 12, minute, 0);
    q.operator_call = "W9XYZ";
    q.my_call = "W9XYZ";
    q.my_grid = "EN52";
    q.exchange_sent = "1A";
    q.exchange_received = "2B";
    q.propagation_mode = "ES";
    return q;
}

// The same contact as sample_qso() with its defaults, so both must change together. The number in
// each tag is the length of its value, as in 9 for "14.075234".
inline digimode::LoggedAdif sample_adif() {
    digimode::LoggedAdif a;
    a.id = "WSJT-X";
    a.adif =
        "\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n<call:5>K1ABC <gridsquare:4>FN42 "
        "<mode:3>FT8 <rst_sent:3>-12 <rst_rcvd:3>-08 <qso_date:8>20240501 <time_on:6>123400 "
        "<qso_date_off:8>20240501 <time_off:6>123515 <band:3>20m <freq:9>14.075234 <EOR>";
    return a;
}

}  // namespace station_test
