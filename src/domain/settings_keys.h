// The keys of the log's settings table, in one place: the features that share a setting (the
// station's callsign is read by the park upload too) use the same name, and a key is never
// spelled twice. Plain constants, any thread.
#pragma once

namespace settings_keys {
// The operator's station (station/station_settings.h reads and writes them as one record).
inline constexpr const char* station_call = "station_call";
inline constexpr const char* station_grid = "station_grid";
inline constexpr const char* station_state = "station_state";
inline constexpr const char* station_county = "station_county";
inline constexpr const char* station_rig_enabled = "station_rig_enabled";
inline constexpr const char* station_rig_address = "station_rig_address";
inline constexpr const char* station_udp_enabled = "station_udp_enabled";
inline constexpr const char* station_udp_port = "station_udp_port";
inline constexpr const char* station_udp_bind = "station_udp_bind";
inline constexpr const char* station_keep_frequency = "station_keep_frequency";  // the form after a save
// The rig tune of a spot: the passband in Hz by mode group (0: the rig's normal width) and whether
// data modes go to the rig's data mode (PKTUSB) rather than USB.
inline constexpr const char* station_passband_cw = "station_passband_cw";
inline constexpr const char* station_passband_phone = "station_passband_phone";
inline constexpr const char* station_passband_data = "station_passband_data";
inline constexpr const char* station_data_mode = "station_data_mode";
// The callbook beside the US service ("US only", "QRZ.com", "HamQTH") and its login name; the
// password lives in the system's credential store, never here.
inline constexpr const char* callbook = "callbook";
inline constexpr const char* callbook_user = "callbook_user";
// What the QRZ.com service said last of the subscription: lookups left and the expiry.
inline constexpr const char* callbook_count = "callbook_count";
inline constexpr const char* callbook_sub_exp = "callbook_sub_exp";
// The DX cluster link: node (host:port), login call, whether to connect.
inline constexpr const char* cluster_node = "cluster_node";
inline constexpr const char* cluster_call = "cluster_call";
inline constexpr const char* cluster_connect = "cluster_connect";
// When the park list was last downloaded ("2026-03-14 12:00 UTC").
inline constexpr const char* pota_db_updated = "pota_db_updated";
// The map's baseline: the maps show only contacts with a higher id ("" or absent: all).
inline constexpr const char* map_after_id = "map_after_id";
// The QSL services (qslservices/): the names typed in their window (never a password or a key,
// which the credential store keeps), and where the last download of each service ended.
inline constexpr const char* lotw_tqsl = "lotw_tqsl";
inline constexpr const char* lotw_location = "lotw_location";
inline constexpr const char* lotw_user = "lotw_user";
inline constexpr const char* lotw_last_qsl = "lotw_last_qsl";  // APP_LoTW_LASTQSL of the last report
inline constexpr const char* qrz_auto_upload = "qrz_auto_upload";
inline constexpr const char* eqsl_user = "eqsl_user";
inline constexpr const char* eqsl_nickname = "eqsl_nickname";
inline constexpr const char* eqsl_last_download = "eqsl_last_download";  // YYYYMMDDHHMM
}  // namespace settings_keys
