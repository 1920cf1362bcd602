// The datagrams of the digital-mode programs (magic 0xadbccbda, schema 2 or 3, big-endian
// QDataStream fields): decoding of Heartbeat, Status, QSO Logged and Logged ADIF with
// bounds-checked reads only, and an encoder to the same format for tests and fuzz seeds.
// Pure, any thread; the UDP listener decodes on its worker, the UI thread reads the results.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace digimode {

inline constexpr uint32_t kMagic = 0xadbccbda;
inline constexpr size_t kMaxDatagram = 64 * 1024;  // larger is refused without reading

enum MessageType : uint32_t { heartbeat = 0, status = 1, qso_logged = 5, logged_adif = 12 };

// A QDateTime as sent: Julian day, milliseconds since midnight and the kind of time zone
// (0 local, 1 UTC, 2 offset from UTC in seconds). A null value has julian_day = INT64_MIN.
struct DateTime {
    int64_t julian_day = std::numeric_limits<int64_t>::min();
    uint32_t msecs = 0xffffffffu;
    uint8_t zone_kind = 1;  // 0 local time, 1 UTC, 2 offset from UTC
    int32_t offset_seconds = 0;  // only for zone kind 2
    bool operator==(const DateTime&) const = default;

    bool valid() const;  // a date between the years 1900 and 2200 and a time within the day
    // UTC "YYYY-MM-DD HH:MM" (the log's contact time); "" when not valid. Local times (zone kind 0)
    // are taken as UTC: the programs send UTC, and a local time has no zone to convert by.
    std::string utc_text() const;
    std::string utc_text_seconds() const;  // "YYYY-MM-DD HH:MM:SS"
    static DateTime from_utc(int year, int month, int day, int hour, int minute, int second = 0);
};

// `fields` counts the fields after the id that were present: newer program versions append
// fields, older ones stop early. Decoding sets it; encoding writes that many (default: all).
struct Heartbeat {
    static constexpr int all_fields = 3;
    std::string id;
    uint32_t max_schema = 3;
    std::string version, revision;
    int fields = all_fields;
    bool operator==(const Heartbeat&) const = default;
};

struct Status {
    static constexpr int all_fields = 21;
    static constexpr int required_fields = 5;  // through Tx mode
    std::string id;
    uint64_t dial_frequency_hz = 0;
    std::string mode, dx_call, report, tx_mode;
    bool tx_enabled = false, transmitting = false, decoding = false;
    uint32_t rx_df = 0, tx_df = 0;
    std::string de_call, de_grid, dx_grid;
    bool tx_watchdog = false;
    std::string sub_mode;
    bool fast_mode = false;
    uint8_t special_operation = 0;
    uint32_t frequency_tolerance = 0xffffffffu, tr_period = 0xffffffffu;
    std::string configuration_name, tx_message;
    int fields = all_fields;
    bool operator==(const Status&) const = default;
};

struct QsoLogged {
    static constexpr int all_fields = 17;
    static constexpr int required_fields = 10;  // through Name
    std::string id;
    DateTime time_off;
    std::string dx_call, dx_grid;
    uint64_t tx_frequency_hz = 0;
    std::string mode, report_sent, report_received, tx_power, comments, name;
    DateTime time_on;
    std::string operator_call, my_call, my_grid, exchange_sent, exchange_received;
    std::string propagation_mode;  // ADIF PROP_MODE
    int fields = all_fields;
    bool operator==(const QsoLogged&) const = default;
};

struct LoggedAdif {
    std::string id;
    std::string adif;  // a whole ADIF file (header and one record)
    bool operator==(const LoggedAdif&) const = default;
};

using Message = std::variant<Heartbeat, Status, QsoLogged, LoggedAdif>;

struct DecodeResult {
    bool ok = false;
    bool other_type = false;  // well-formed header of a type this program does not use
    uint32_t schema = 0;
    Message message;          // valid when ok
    std::string error;        // when !ok: "truncated in DX call", "wrong magic number", ...
};

// Decodes one datagram. Never reads outside `data`; strings must be UTF-8 without NUL.
DecodeResult decode(std::span<const uint8_t> data);
DecodeResult decode(std::string_view data);

// The datagram for a message, schema 2 or 3 in the header. Empty strings go as null (length
// 0xffffffff), as the programs send them.
std::string encode(const Message& m, uint32_t schema = 3);

// The sending program's id of any message.
const std::string& message_id(const Message& m);

}  // namespace digimode
