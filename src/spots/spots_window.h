// The Spots window and the spot sources behind it: the DX cluster link (while the station
// settings say to connect) and the park programme's activator list (read every 60 s while the
// window or the map's spots are shown), one list newest first with what the log still needs,
// filters, the cluster command entry, and the picks: a click hands the spot to the log form, a
// double click also asks for the rig to be tuned. UI thread only; the network runs on workers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dxcc/resolver.h"
#include "platform/signal.h"
#include "platform/tk.h"
#include "platform/ui.h"
#include "spots/park_spots.h"
#include "spots/spot_list.h"

namespace spots {

class ClusterClient;

// "14025.0": a spot frequency as the list shows it (kHz, one decimal, no locale).
std::string khz_text(double khz);
// "1 min", "15 s": the wait before the cluster link tries again.
std::string retry_text(long long ms);

struct SpotsConfig {
    std::string park_spots_url;  // the activator list (JSON)
};

// Where the cluster link goes; empty node or !connect: no link.
struct ClusterSettings {
    std::string node, login;
    bool connect = false;
    bool operator==(const ClusterSettings&) const = default;
};

// The spots of a park list the Spots list can hold at `now`: the current ones, newest first, at
// most SpotList::kMaxSpots. Pure, any thread (the list download's worker).
ParkSpots current_park_spots(ParkSpots p, long long now_epoch);

class SpotsWindow {
public:
    using EntityOf = std::function<std::optional<dxcc::Entity>(const std::string& call)>;
    using NeedSource = std::function<NeedIndex()>;
    SpotsWindow(Ui& ui, SpotsConfig config, EntityOf entity_of, NeedSource need_source);
    ~SpotsWindow();
    SpotsWindow(const SpotsWindow&) = delete;
    SpotsWindow& operator=(const SpotsWindow&) = delete;

    void open_spots();                               // opens or raises the window
    bool is_open() const;
    void apply_cluster(const ClusterSettings& s);    // starts, restarts or ends the link
    void log_changed();                              // the needs are rated again
    void set_map_wants_spots(bool on);               // the map shows spots: keep the park list read

    // A spot in the list, its list order number in the shown rows; for the map markers too.
    void pick(const ListedSpot& s, bool tune);

    Signal<const ListedSpot&> picked;  // one click: fill the form
    Signal<const ListedSpot&> tune;    // a double click: tune the rig as well
    Signal<const std::string&> propagation_line;  // a WWV or WCY line of the cluster
    Signal<> changed;                  // the list or its filter changed (the map follows)

    const SpotList& list() const { return list_; }
    const SpotFilter& filter() const { return filter_; }
    std::vector<const ListedSpot*> shown() const { return list_.shown(filter_); }

    // Read by tests and the map.
    const std::string& window() const { return window_; }
    const std::string& table() const { return table_; }
    const std::string& cluster_status() const { return cluster_status_; }
    void add_cluster_line(const std::string& raw);  // as the link delivers one (tests feed it too)
    void add_park_reply(const std::string& body);   // a list reply as downloaded (tests feed it)
    void add_park_spots(ParkSpots p);               // as the list download's worker parsed it

private:
    void _build();
    void _schedule_refill();
    void _refill();
    std::vector<tk::Obj> _row_values(const ListedSpot& s) const;
    void _fetch_park_spots();
    void _arm_park_timer();
    void _arm_expiry();
    void _rate(ListedSpot& s);
    void _row_event(const std::string& item, bool tune);
    void _cluster_event(int kind, const std::string& text, long long retry_ms);
    void _filter_changed();
    void _send_command();
    long long _now() const;

    Ui& ui_;
    SpotsConfig config_;
    EntityOf entity_of_;
    NeedSource need_source_;
    NeedIndex needs_;
    bool needs_read_ = false;
    SpotList list_;
    SpotFilter filter_;
    std::string window_, table_, status_label_, band_box_, mode_box_, command_entry_;
    std::string cluster_status_ = "Cluster off";
    std::string cluster_node_;
    ClusterSettings cluster_;
    std::unique_ptr<ClusterClient> client_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool refill_pending_ = false;
    bool rows_stale_ = true;  // the needs were rated again: every row's values anew
    bool fetching_ = false;
    bool map_wants_ = false;
    tk::TimerId park_timer_{};
    tk::TimerId expire_timer_{};
    std::vector<std::string> row_ids_;  // tree item of each shown row, in order
    std::vector<ListedSpot> rows_;     // the shown rows as last filled (copies: the list moves on)
};

}  // namespace spots
