// The Spots window. See spots_window.h.
#include "spots/spots_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <charconv>
#include <unordered_set>

#include "contacts/band.h"
#include "maps/maidenhead.h"
#include "platform/background.h"
#include "platform/http.h"
#include "platform/text.h"
#include "spots/cluster_client.h"
#include "spots/cluster_line.h"
#include "spots/park_spots.h"

namespace spots {

namespace {

constexpr const char* kWindow = ".spots";
// Counted from the end of one fetch to the start of the next.
constexpr int kParkPeriodMs = 60000;
// A spot can thus stay listed for up to about this long past the age limit.
constexpr int kExpirePeriodMs = 30000;
constexpr int kRefillDelayMs = 300;     // spots arriving together are shown in one refill
constexpr size_t kMaxShownRows = 500;   // newest first; older ones stay in the list (and on the map)
constexpr size_t kMaxParkReplyBytes = 8u * 1024 * 1024;

// These three arrays run in parallel, and _row_values gives its cells in the same order; a new
// column needs a place in all four.
constexpr const char* kColumns[] = {"time", "freq", "call", "entity", "mode", "comment", "source", "spotter", "need"};
constexpr const char* kHeadings[] = {"Time (UTC)", "Frequency (kHz)", "Call", "Entity", "Mode", "Comment",
                                     "Source", "Spotter", "Need"};
constexpr int kWidths[] = {95, 118, 90, 130, 55, 170, 110, 80, 95};

// Apart from the first, these texts are compared as they are with ListedSpot::band, so they have
// to be spelled as band_of_khz spells them.
const char* kBands[] = {"All bands", "160m", "80m", "60m", "40m", "30m", "20m", "17m", "15m", "12m", "10m", "6m", "2m", "70cm"};
// _filter_changed translates these into the group names of the list; a new text needs a case
// there, or it filters nothing.
const char* kGroups[] = {"All modes", "CW", "Phone", "Data"};

// The names must match the tags coloured in _build. A spot without a need gets no tag and so no
// colour.
std::string tag_of(Need n) {
    switch (n) {
        case Need::NewEntity: return "need_entity";
        case Need::NewOnBand: return "need_band";
        case Need::NewMode: return "need_mode";
        case Need::NewPark: return "need_park";
        case Need::Unconfirmed: return "need_confirm";
        case Need::None: break;
    }
    return "";
}

}  // namespace

// Whole minutes show as minutes, so 120000 gives "2 min" but 90000 gives "90 s". Other times from
// a second up are rounded to the nearest second: 1500 gives "2 s".
std::string retry_text(long long ms) {
    if (ms >= 60000 && ms % 60000 == 0) return std::to_string(ms / 60000) + " min";
    if (ms >= 1000) return std::to_string((ms + 500) / 1000) + " s";
    return std::to_string(ms) + " ms";
}

// One decimal, with a point whatever the locale: 14250 gives "14250.0".
std::string khz_text(double khz) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, khz, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

// The Tcl commands are made once here and not in _build, so they serve each window opened later;
// the widgets refer to them by name only.
SpotsWindow::SpotsWindow(Ui& ui, SpotsConfig config, EntityOf entity_of, NeedSource need_source)
    : ui_(ui), config_(std::move(config)), entity_of_(std::move(entity_of)), need_source_(std::move(need_source)) {
    tk::Interp& ip = ui_.interp;
    ip.command("::lb::spot_click", [this](tk::CommandArgs& a) { _row_event(a.text(0), false); });
    ip.command("::lb::spot_double", [this](tk::CommandArgs& a) { _row_event(a.text(0), true); });
    ip.command("::lb::spot_filter", [this](tk::CommandArgs&) { _filter_changed(); });
    ip.command("::lb::spot_command", [this](tk::CommandArgs&) { _send_command(); });
}

// The flag goes down before the client is stopped, so a cluster event or park reply already posted
// finds it false and leaves this object alone.
SpotsWindow::~SpotsWindow() {
    *alive_ = false;
    if (client_) client_->stop();
}

long long SpotsWindow::_now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(ui_.now().time_since_epoch()).count();
}

// window_ keeps its name after the user closes the window, so Tk has to be asked as well.
bool SpotsWindow::is_open() const {
    return !window_.empty() && ui_.interp.call({"winfo", "exists", window_}).as_bool();
}

void SpotsWindow::open_spots() {
    if (is_open()) {
        ui_.interp.call({"wm", "deiconify", window_});
        ui_.interp.call({"raise", window_});
        return;
    }
    _build();
    // row_ids_ may still name the rows of a window closed before. Without this _refill would take
    // them as present and leave them out of the new table.
    rows_stale_ = true;  // a new table
    _refill();
    _fetch_park_spots();
}

void SpotsWindow::_build() {
    tk::Interp& ip = ui_.interp;
    const std::string w = kWindow;
    ip.call({"toplevel", w});
    window_ = w;
    ip.call({"wm", "title", w, "Spots"});
    ip.call({"wm", "geometry", w, "980x420"});
    const std::string body = w + ".body";
    ip.call({"ttk::frame", body, "-padding", 8});
    ip.call({"pack", body, "-fill", "both", "-expand", 1});

    const std::string bar = body + ".filters";
    ip.call({"ttk::frame", bar});
    ip.call({"pack", bar, "-side", "top", "-fill", "x", "-pady", tk::list({0, 6})});
    ip.set_var("::lb::spot_band", kBands[0]);
    ip.set_var("::lb::spot_mode", kGroups[0]);
    ip.set_var("::lb::spot_needed", "0");
    std::vector<tk::Obj> bands, groups;
    for (const char* b : kBands) bands.push_back(tk::Obj::str(b));
    for (const char* g : kGroups) groups.push_back(tk::Obj::str(g));
    band_box_ = bar + ".band";
    mode_box_ = bar + ".mode";
    ip.call({"ttk::label", bar + ".bl", "-text", "Band:"});
    ip.call({"ttk::combobox", band_box_, "-state", "readonly", "-width", 10, "-values", tk::Obj::list(bands),
             "-textvariable", "::lb::spot_band"});
    ip.call({"ttk::label", bar + ".ml", "-text", "Mode:"});
    ip.call({"ttk::combobox", mode_box_, "-state", "readonly", "-width", 10, "-values", tk::Obj::list(groups),
             "-textvariable", "::lb::spot_mode"});
    ip.call({"ttk::checkbutton", bar + ".needed", "-text", "Needed only", "-variable", "::lb::spot_needed",
             "-command", "::lb::spot_filter"});
    for (const std::string& box : {band_box_, mode_box_}) ip.call({"bind", box, "<<ComboboxSelected>>", "::lb::spot_filter"});
    ip.call({"pack", bar + ".bl", band_box_, bar + ".ml", mode_box_, bar + ".needed", "-side", "left", "-padx", tk::list({0, 6})});
    status_label_ = bar + ".status";
    ip.call({"ttk::label", status_label_, "-text", cluster_status_, "-foreground", "#455a64"});
    ip.call({"pack", status_label_, "-side", "right"});

    const std::string cmd = body + ".command";
    ip.call({"ttk::frame", cmd});
    // Packed before the table, so that the command line keeps its space when the window is made
    // small; the scrollbar goes before the table for the same reason.
    ip.call({"pack", cmd, "-side", "bottom", "-fill", "x", "-pady", tk::list({6, 0})});
    command_entry_ = cmd + ".entry";
    ip.call({"ttk::label", cmd + ".l", "-text", "Cluster command"});
    ip.call({"ttk::entry", command_entry_, "-textvariable", "::lb::spot_command_text"});
    ip.call({"ttk::button", cmd + ".send", "-text", "Send", "-command", "::lb::spot_command"});
    ip.call({"bind", command_entry_, "<Return>", "::lb::spot_command"});
    ip.call({"pack", cmd + ".l", "-side", "left", "-padx", tk::list({0, 6})});
    ip.call({"pack", cmd + ".send", "-side", "right"});
    ip.call({"pack", command_entry_, "-side", "left", "-fill", "x", "-expand", 1, "-padx", tk::list({0, 6})});

    table_ = body + ".table";
    const std::string scroll = body + ".scroll";
    std::vector<tk::Obj> ids;
    for (const char* id : kColumns) ids.push_back(tk::Obj::str(id));
    ip.call({"ttk::treeview", table_, "-show", "headings", "-selectmode", "browse", "-columns", tk::Obj::list(ids),
             "-yscrollcommand", tk::list({scroll, "set"})});
    // Column 1 is the frequency, set to the right so that the decimals line up.
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        ip.call({table_, "heading", kColumns[i], "-text", kHeadings[i]});
        ip.call({table_, "column", kColumns[i], "-width", kWidths[i], "-anchor", i == 1 ? "e" : "w"});
    }
    ip.call({table_, "tag", "configure", "need_entity", "-background", "#ff9e9e"});
    ip.call({table_, "tag", "configure", "need_band", "-background", "#ffd08a"});
    ip.call({table_, "tag", "configure", "need_mode", "-background", "#fff1a8"});
    ip.call({table_, "tag", "configure", "need_park", "-background", "#cdeec4"});
    ip.call({table_, "tag", "configure", "need_confirm", "-background", "#dbe6ff"});
    ip.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::list({table_, "yview"})});
    ip.call({"pack", scroll, "-side", "right", "-fill", "y"});
    ip.call({"pack", table_, "-side", "left", "-fill", "both", "-expand", 1});
    // The item under the pointer: %x/%y become words of the identify call, never script text.
    ip.eval_fixed("proc ::lb::spot_item_at {tree y} { return [$tree identify item 0 $y] }");
    // Below the last row the item is "", which matches no row in _row_event. A double click also
    // runs the single-click command at each release, so picked can be emitted several times for it
    // and tune once.
    ip.call({"bind", table_, "<ButtonRelease-1>", "::lb::spot_click [::lb::spot_item_at %W %y]"});
    ip.call({"bind", table_, "<Double-Button-1>", "::lb::spot_double [::lb::spot_item_at %W %y]"});
}

void SpotsWindow::apply_cluster(const ClusterSettings& s) {
    // Nothing to do when the settings are the same and a client exists just when one is wanted; a
    // working connection is then not dropped.
    if (s == cluster_ && (client_ != nullptr) == (s.connect && !s.node.empty())) return;
    cluster_ = s;
    if (client_) {
        // The old client is stopped before a new one is made, so two never run side by side.
        client_->stop();
        client_.reset();
    }
    cluster_status_ = "Cluster off";
    if (s.connect && !s.node.empty() && !s.login.empty()) {
        tk::Poster poster = ui_.interp.poster();
        std::weak_ptr<bool> alive = alive_;
        // The callback itself touches no member and only posts. The posted part tests alive before
        // it uses this, as the window may be gone by the time it runs.
        client_ = std::make_unique<ClusterClient>(s.node, s.login, [this, poster, alive](ClusterEvent e) {
            poster.post([this, alive, e = std::move(e)] {
                if (auto a = alive.lock(); a && *a) _cluster_event(static_cast<int>(e.kind), e.text, e.retry_in.count());
            });
        });
        cluster_status_ = "Cluster: connecting to " + s.node + "\u2026";
    } else if (s.connect && s.login.empty()) {
        cluster_status_ = "Cluster off (no cluster callsign set)";
    }
    if (is_open()) ui_.interp.call({status_label_, "configure", "-text", cluster_status_});
}

// At most one timer runs, and none for an empty list; _schedule_refill starts it again when spots
// come in.
void SpotsWindow::_arm_expiry() {
    if (expire_timer_ || list_.all().empty()) return;
    expire_timer_ = ui_.interp.after(kExpirePeriodMs, [this] {
        // Cleared before the rest, since both calls below go through the test at the top and could
        // not set a new timer otherwise.
        expire_timer_ = 0;
        if (list_.expire(_now())) _schedule_refill();
        _arm_expiry();
    });
}

void SpotsWindow::_cluster_event(int kind, const std::string& text, long long retry_ms) {
    switch (static_cast<ClusterEvent::Kind>(kind)) {
        case ClusterEvent::Kind::Connecting: cluster_status_ = "Cluster: connecting to " + text + "\u2026"; break;
        case ClusterEvent::Kind::Connected: cluster_status_ = "Cluster: connected to " + text; break;
        case ClusterEvent::Kind::Disconnected:
            cluster_status_ = "Cluster: not connected (" + text + "), trying again in " + retry_text(retry_ms);
            break;
        // A line from the node leaves the connection status as it is, so it skips the label update
        // below.
        case ClusterEvent::Kind::Line: add_cluster_line(text); return;
    }
    if (is_open()) ui_.interp.call({status_label_, "configure", "-text", cluster_status_});
}

void SpotsWindow::add_cluster_line(const std::string& raw) {
    const std::string line = clean_line(raw);
    // Propagation reports go to the status line and to listeners of propagation_line, never into
    // the list.
    if (is_propagation_line(line)) {
        ui_.status(line);
        propagation_line.emit(line);
        return;
    }
    const long long now = _now();
    // A cluster spot carries only hours and minutes, so the parser is also given the start of the
    // UTC day: with now at 1714566896 that is 1714521600.
    std::optional<Spot> s = parse_dx_line(line, now - now % 86400, now);
    if (!s) return;
    // Set before the add, because the list replaces an older spot only if the source is the same
    // too.
    s->source = cluster_.node.empty() ? "cluster" : cluster_.node;
    ListedSpot l;
    l.spot = std::move(*s);
    _rate(l);
    if (list_.add(std::move(l), now)) _schedule_refill();
}

// Takes the same path as a fetched reply, but parses on the calling thread. If the reply cannot be
// read, the park spots already listed stay.
void SpotsWindow::add_park_reply(const std::string& body) {
    try {
        add_park_spots(current_park_spots(parse_park_spots(body), _now()));
    } catch (const SpotListError& e) {
        ui_.status(std::string("Park spots not read: ") + e.what());
    }
}

// Cuts the list down before the costlier rating of each spot. It uses nothing but its arguments,
// so the worker can run it. Spots of equal time keep the order of the reply, and the cut to
// kMaxSpots must follow the sort, or newer spots could be lost.
ParkSpots current_park_spots(ParkSpots p, long long now) {
    std::erase_if(p.spots, [now](const Spot& s) { return s.epoch < now - SpotList::kMaxAgeSeconds; });
    std::stable_sort(p.spots.begin(), p.spots.end(), [](const Spot& a, const Spot& b) { return a.epoch > b.epoch; });
    if (p.spots.size() > SpotList::kMaxSpots) p.spots.resize(SpotList::kMaxSpots);
    return p;
}

void SpotsWindow::add_park_spots(ParkSpots p) {
    std::vector<ListedSpot> latest;
    latest.reserve(p.spots.size());
    for (Spot& s : p.spots) {
        ListedSpot l;
        l.spot = std::move(s);
        // Rating has to come before replace_park_spots, which compares the need to decide whether
        // a spot keeps its serial.
        _rate(l);
        latest.push_back(std::move(l));
    }
    list_.replace_park_spots(std::move(latest), _now());
    _schedule_refill();
}

void SpotsWindow::_rate(ListedSpot& s) {
    // The log is read at the first rating and then kept until log_changed, so a long park list
    // costs one reading.
    if (!needs_read_) {
        needs_ = need_source_ ? need_source_() : NeedIndex{};
        needs_read_ = true;
    }
    s.band = band_of_khz(s.spot.frequency_khz);
    s.group = mode_group(s.spot.mode);
    // Reset because log_changed rates the same spot again.
    s.has_position = false;
    if (std::optional<dxcc::Entity> e = entity_of_ ? entity_of_(s.spot.call) : std::nullopt) {
        s.dxcc = e->dxcc;
        s.entity = e->name;
        s.has_position = true;
        s.lat = e->lat, s.lon = e->lon;
    }
    // The locator comes second so that it overrides the entity's centre; one that cannot be read
    // leaves the centre in place.
    if (auto at = maidenhead_to_latlon(s.spot.locator)) {
        s.has_position = true;
        s.lat = at->first, s.lon = at->second;
    }
    // Last, as it needs the entity, band and group found above.
    s.need = spot_need(needs_, s.dxcc, s.band, s.group, s.spot.park_reference);
}

void SpotsWindow::log_changed() {
    needs_read_ = false;
    // Rating again leaves the serials alone, and _refill does not touch a row whose id it already
    // has; only a full rebuild shows the new needs.
    rows_stale_ = true;
    if (list_.all().empty()) return;
    // Changing spots in place is allowed here because rating leaves the epoch, and so the order,
    // untouched.
    for (ListedSpot& s : list_.mutable_all()) _rate(s);
    _schedule_refill();
}

// With the map switched on, park spots go on being fetched while the window is closed.
void SpotsWindow::set_map_wants_spots(bool on) {
    map_wants_ = on;
    if (on) _fetch_park_spots();
}

// The path for changes to the list: it starts the expiry timer, tells listeners at once and groups
// table updates. The signal comes before the window test, so listeners hear of new spots with the
// window closed as well.
void SpotsWindow::_schedule_refill() {
    _arm_expiry();
    changed.emit();
    if (refill_pending_ || !is_open()) return;
    refill_pending_ = true;
    ui_.interp.after(kRefillDelayMs, [this] {
        refill_pending_ = false;
        // Asked again, because the window can be closed during the delay.
        if (is_open()) _refill();
    });
}

std::vector<tk::Obj> SpotsWindow::_row_values(const ListedSpot& s) const {
    // A park spot shows its reference and name first; the bullet appears only if there is a
    // comment to follow it.
    const std::string comment = s.spot.kind == SpotSource::Park && !s.spot.park_reference.empty()
                                    ? s.spot.park_reference + " " + s.spot.park_name +
                                          (s.spot.comment.empty() ? "" : " \u2022 " + s.spot.comment)
                                    : s.spot.comment;
    return {tk::Obj::str(s.spot.time_utc), tk::Obj::str(khz_text(s.spot.frequency_khz)),
            tk::Obj::str(s.spot.call),     tk::Obj::str(s.entity),
            tk::Obj::str(s.spot.mode),     tk::Obj::str(comment),
            tk::Obj::str(s.spot.source),   tk::Obj::str(s.spot.spotter),
            tk::Obj::str(need_text(s.need))};
}

// The rows follow the list: a spot keeps its row while it is shown (rows are named by the spot's
// serial), so a refill inserts the new spots, deletes the gone ones and sets the order in one
// call, instead of building every row again.
void SpotsWindow::_refill() {
    tk::Interp& ip = ui_.interp;
    // These pointers stay valid to the end, since nothing below changes the list.
    std::vector<const ListedSpot*> want = list_.shown(filter_);
    if (want.size() > kMaxShownRows) want.resize(kMaxShownRows);
    std::vector<std::string> ids;
    ids.reserve(want.size());
    for (const ListedSpot* s : want) ids.push_back("s" + std::to_string(s->serial));
    if (rows_stale_) {
        ip.call({table_, "delete", ip.call({table_, "children", ""})});
        row_ids_.clear();
        rows_stale_ = false;
    }
    // Built after the stale rows are cleared: had is then empty and each row is inserted anew.
    std::unordered_set<std::string> keep(ids.begin(), ids.end()), had(row_ids_.begin(), row_ids_.end());
    std::vector<tk::Obj> gone;
    for (const std::string& id : row_ids_)
        if (!keep.count(id)) gone.push_back(tk::Obj::str(id));
    if (!gone.empty()) ip.call({table_, "delete", tk::Obj::list(gone)});
    // Values and colour are set only at insertion. That suffices because a changed spot comes with
    // a new serial, and a new rating marks all rows stale.
    for (size_t i = 0; i < want.size(); ++i)
        if (!had.count(ids[i]))
            ip.call({table_, "insert", "", "end", "-id", ids[i], "-values", tk::Obj::list(_row_values(*want[i])), "-tags",
                     tag_of(want[i]->need)});
    // New rows were added at the end, so the order is set here. From s5, s3 to s7, s5: s3 is
    // deleted, s7 is added after s5, and this call puts s7 first.
    if (ids != row_ids_) {
        std::vector<tk::Obj> order;
        order.reserve(ids.size());
        for (const std::string& id : ids) order.push_back(tk::Obj::str(id));
        ip.call({table_, "children", "", tk::Obj::list(order)});
    }
    row_ids_ = std::move(ids);
    // Copies, index for index with row_ids_, so a click gives the spot the row shows even if the
    // list has changed since the refill.
    rows_.clear();
    rows_.reserve(want.size());
    for (const ListedSpot* s : want) rows_.push_back(*s);
}

void SpotsWindow::_filter_changed() {
    tk::Interp& ip = ui_.interp;
    const std::string band = ip.get_var("::lb::spot_band");
    const std::string group = ip.get_var("::lb::spot_mode");
    filter_.band = band == kBands[0] ? "" : band;
    filter_.group = group == "CW" ? "CW" : group == "Phone" ? "PHONE" : group == "Data" ? "DATA" : "";
    filter_.needed_only = ip.get_var("::lb::spot_needed") == "1";
    // The user waits for this, so the table is filled at once and not after the delay. The signal
    // follows because the map shows the same filtered spots.
    _refill();
    changed.emit();
}

void SpotsWindow::_row_event(const std::string& item, bool tune_too) {
    for (size_t i = 0; i < row_ids_.size(); ++i)
        if (row_ids_[i] == item) {
            pick(rows_[i], tune_too);
            return;
        }
}

// Map markers come through here as well as table rows. picked goes out before tune, so its
// listeners have the spot first.
void SpotsWindow::pick(const ListedSpot& s, bool tune_too) {
    picked.emit(s);
    if (tune_too) tune.emit(s);
}

void SpotsWindow::_send_command() {
    tk::Interp& ip = ui_.interp;
    const std::string text(text::trim_ascii(ip.get_var("::lb::spot_command_text")));
    if (text.empty()) return;
    // The text stays in the entry here, ready to be sent once there is a client.
    if (!client_) {
        ui_.status("Cluster not connected: command not sent");
        return;
    }
    client_->send(text);
    ip.set_var("::lb::spot_command_text", "");
    ui_.status("Sent to the cluster: " + text);
}

void SpotsWindow::_fetch_park_spots() {
    // An empty address turns fetching off. One fetch runs at a time; both handlers below clear the
    // flag, or no further fetch could start.
    if (config_.park_spots_url.empty() || fetching_) return;
    fetching_ = true;
    HttpOptions opts = ui_.http;
    opts.timeout_seconds = 20;
    opts.max_body_bytes = kMaxParkReplyBytes;
    // The worker gets copies of the address, the options and the time, so it never reads this
    // object.
    const std::string url = config_.park_spots_url;
    std::weak_ptr<bool> alive = alive_;
    // Read and parsed on the worker: the window only rates the current spots it is handed.
    start_task(
        ui_.interp.poster(), [url, opts, now = _now()] { return current_park_spots(parse_park_spots(https_get(url, opts)), now); },
        [this, alive](ParkSpots spots) {
            if (auto a = alive.lock(); !a || !*a) return;
            fetching_ = false;
            add_park_spots(std::move(spots));
            _arm_park_timer();
        },
        [this, alive](std::string err) {
            if (auto a = alive.lock(); !a || !*a) return;
            fetching_ = false;
            // A failed fetch leaves the listed park spots to age out and still sets the timer, so
            // the next try comes by itself.
            ui_.status("Park spots not read: " + err);
            _arm_park_timer();
        });
}

void SpotsWindow::_arm_park_timer() {
    // A fetch started by opening the window can end while a timer is already set; that one is
    // kept.
    if (park_timer_ || !ui_.start_timers) return;
    park_timer_ = ui_.interp.after(kParkPeriodMs, [this] {
        park_timer_ = 0;
        // With the window closed and the map off the chain ends here; open_spots or
        // set_map_wants_spots starts it again.
        if (is_open() || map_wants_) _fetch_park_spots();
    });
}

}  // namespace spots
