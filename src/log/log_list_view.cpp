// The virtual log list: one screenful of tree items over the list model. UI thread.
#include "log/log_list_view.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "contacts/contact_form.h"
#include "platform/background.h"
#include "store/log_probe.h"

#include <tcl.h>

namespace {
constexpr size_t kTreeColumns = 14;  // listing columns 1..14
constexpr size_t kReadAtOnce = 20000;  // logs up to this size are read in one go
constexpr size_t kFirstRows = 200;     // what a large log shows before it is read whole
// How long one slice of the full read holds the window: well inside a frame, so input and
// redraws go on between slices.
constexpr auto kSliceTime = std::chrono::milliseconds(4);
constexpr int kLockedRetryMs = 500;    // a slice that met another program's lock is read again
constexpr auto kLockPatience = std::chrono::milliseconds(5000);  // the store's lock wait

long long parse_id(const std::string& t) {
    long long id = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    return ec == std::errc() && end == t.data() + t.size() ? id : -1;
}
}  // namespace

void LogListView::attach(const std::string& tree, const std::string& scrollbar) {
    tree_ = tree;
    scroll_ = scrollbar;
    ip_.call({tree_, "configure", "-yscrollcommand", ""});
    ip_.command("::lb::log_list_yview", [this](tk::CommandArgs& a) { yview(a); });
    ip_.call({scroll_, "configure", "-command", "::lb::log_list_yview"});
    ip_.command("::lb::log_list_wheel", [this](tk::CommandArgs& a) {
        const double d = a.real(0);
        const long long steps = d == 0 ? 0 : (d > 0 ? -std::max(1LL, std::llround(d / 120.0)) : std::max(1LL, std::llround(-d / 120.0)));
        scroll_to(static_cast<long long>(top_) + 3 * steps);
    });
    ip_.command("::lb::log_list_key", [this](tk::CommandArgs& a) { key(a.text(0)); });
    ip_.command("::lb::log_list_configure", [this](tk::CommandArgs&) { measure(); });
    ip_.command("::lb::log_list_select", [this](tk::CommandArgs&) { capture_selection(); });
    ip_.eval_fixed("namespace eval ::lb {}");
    ip_.call({"bind", tree_, "<MouseWheel>", "::lb::log_list_wheel %D; break"});
    ip_.call({"bind", tree_, "<Button-4>", "::lb::log_list_wheel 120; break"});
    ip_.call({"bind", tree_, "<Button-5>", "::lb::log_list_wheel -120; break"});
    for (const char* k : {"Up", "Down", "Prior", "Next", "Home", "End"})
        ip_.call({"bind", tree_, std::string("<") + k + ">", std::string("::lb::log_list_key ") + k + "; break"});
    ip_.call({"bind", tree_, "<Configure>", "+::lb::log_list_configure"});
    ip_.call({"bind", tree_, "<<TreeviewSelect>>", "+::lb::log_list_select"});
}

LogListView::~LogListView() {
    if (loading_) ip_.cancel_after(slice_timer_);
}

void LogListView::rebuild() {
    capture_selection();
    if (loading_) ip_.cancel_after(slice_timer_);
    ++load_serial_;
    loading_ = false;
    pending_.clear();
    unread_.clear();
    loading_total_ = db_.contact_count();
    if (loading_total_ <= static_cast<long long>(kReadAtOnce)) {
        model_.reset(db_.log_listing());
        if (selected_ && !model_.contains(*selected_)) selected_.reset();
        render();
        return;
    }
    model_.reset(db_.log_listing_first(kFirstRows));
    render();
    loading_ = true;
    partial_ = LogListing{};
    after_id_ = std::numeric_limits<long long>::min();
    next_slice();
}

void LogListView::load_slice() {
    const size_t before = partial_.order.size();
    long long last = -1;
    bool done = false;
    std::optional<long long> read;
    try {
        read = db_.log_listing_part_unless_locked(partial_, after_id_, std::chrono::steady_clock::now() + kSliceTime,
                                                  done);
    } catch (const StoreError& e) {
        if (!store::is_lock_code(e.code())) throw;
    }
    if (!read) {
        partial_.order.resize(before);  // the slice is read again whole
        const size_t cells = before * (LogListing::kColumns + 1);
        partial_.bounds.resize(cells);
        partial_.data.resize(cells ? partial_.bounds.back() : 0);
        // A write of the moment (a save, the start-up work's commit) ends within milliseconds:
        // the slice is tried again on a later turn, the window never waiting for it. A lock held
        // for the store's whole lock wait is another program's, and is reported.
        const auto now = std::chrono::steady_clock::now();
        if (!lock_met_) lock_met_ = now;
        if (now - *lock_met_ < kLockPatience) {
            next_slice();
            return;
        }
        lock_met_.reset();
        locked.emit();
        retry_slice_when_free();
        return;
    }
    lock_met_.reset();
    last = *read;
    if (!done) {
        after_id_ = last;
        if (before == 0) reserve_for_the_log();
        next_slice();
        return;
    }
    // Putting the whole log in list order and indexing it take a tenth of a second and more at
    // 200,000 contacts: a worker makes the new list (under the search of the moment) while this
    // one shows its first rows and changes are noted as pending.
    std::weak_ptr<int> alive = alive_;
    start_task(
        ip_.poster(),
        [listing = std::move(partial_), search = model_.search_text()]() mutable {
            put_in_list_order(listing);
            LogListModel whole;
            whole.reset(std::move(listing));
            whole.set_search(search);
            return whole;
        },
        [this, alive, serial = load_serial_](LogListModel whole) {
            if (!alive.expired() && serial == load_serial_) finish_load(std::move(whole));
        },
        [this, alive, serial = load_serial_](const std::string&) {
            if (alive.expired() || serial != load_serial_) return;
            loading_ = false;  // out of memory: the first rows stay listed
            render();
            loaded.emit();
        });
    partial_ = LogListing{};
}

void LogListView::finish_load(LogListModel whole) {
    capture_selection();
    if (whole.search_text() != model_.search_text()) whole.set_search(model_.search_text());
    model_ = std::move(whole);
    // What changed during the read, as the store gave it at the change (a contact whose read
    // failed then is read now): one pass over the list.
    for (long long id : unread_) pending_[id] = db_.log_listing_of(id);
    unread_.clear();
    model_.apply(pending_);
    pending_.clear();
    loading_ = false;
    if (selected_ && !model_.contains(*selected_)) selected_.reset();
    render();
    loaded.emit();
}

// Room for the whole log, judged by the first slice's rows: growing a buffer of tens of
// megabytes by doubling copies all of it inside one slice (40 ms and more at 200,000 contacts).
// A log that grows during the read, or rows longer than the first ones, may still grow it once.
void LogListView::reserve_for_the_log() {
    const size_t rows = partial_.order.size();
    if (rows == 0) return;
    const size_t expect = static_cast<size_t>(std::max<long long>(loading_total_, 0)) + 1024;
    const size_t per_row = partial_.data.size() / rows + 1;
    partial_.data.reserve(expect * per_row + expect * per_row / 4);
    partial_.bounds.reserve(expect * (LogListing::kColumns + 1));
    partial_.order.reserve(expect);
}

// The next slice waits until the redraws and events already due have had their turn, then as
// long as a slice lasts: slices never follow each other straight while the window has work, and
// the window has at least half of the time while the log is read.
void LogListView::next_slice() {
    constexpr int kGapMs = static_cast<int>(kSliceTime.count());
    slice_timer_ = ip_.when_idle([this] { slice_timer_ = ip_.after(kGapMs, [this] { load_slice(); }); });
}

void LogListView::retry_slice_when_free() {
    slice_timer_ = ip_.after(kLockedRetryMs, [this] {
        if (locked_now_ && locked_now_()) retry_slice_when_free();  // still held: no read, no wait
        else load_slice();
    });
}

LogListing LogListView::listing_now(long long id) {
    try {
        LogListing one = db_.log_listing_of(id);
        if (loading_) {
            pending_[id] = one;
            unread_.erase(id);
        }
        return one;
    } catch (...) {
        if (loading_) {  // read again at the end of the full read
            pending_.erase(id);
            unread_.insert(id);
        }
        throw;
    }
}

std::string LogListView::count_text() {
    // No read of the log here: a keystroke in the search never waits on a lock.
    if (!loading_) return model_.count_text();
    return contact_count_text(static_cast<size_t>(loading_total_));
}

bool LogListView::contact_added(long long id) {
    const LogListing one = listing_now(id);
    capture_selection();
    const bool shown = model_.insert(one);
    render();
    return shown;
}

void LogListView::contact_removed(long long id) {
    if (loading_) {
        pending_[id] = LogListing{};
        unread_.erase(id);
    }
    capture_selection();
    model_.remove(id);
    if (selected_ == id) selected_.reset();
    selected_more_.erase(id);
    render();
}

bool LogListView::contact_changed(long long id) {
    const LogListing one = listing_now(id);
    capture_selection();
    bool shown = false;
    if (one.order.empty()) model_.remove(id);
    else shown = model_.insert(one);
    render();
    return shown;
}

void LogListView::set_search(const std::string& text) {
    capture_selection();
    model_.set_search(text);
    top_ = 0;
    // A search changes which contacts show, never their cells: when the screenful holds the same
    // contacts as before, only the scrollbar follows.
    const size_t end = std::min(model_.shown(), page_);
    bool same = !tree_.empty() && end == drawn_.size();
    for (size_t i = 0; same && i < end; ++i) same = model_.id_at(i) == drawn_[i];
    if (same) place_scrollbar();
    else render();
}

void LogListView::capture_selection() {
    if (tree_.empty()) return;
    std::vector<tk::Obj> sel = ip_.call({tree_, "selection"}).elements();
    if (sel.empty()) return;
    // Exactly what the tree shows selected: a row the operator cannot see is never taken along.
    selected_more_.clear();
    for (const tk::Obj& item : sel) {
        const long long id = parse_id(item.text());
        if (id >= 0) selected_more_.insert(id);
    }
    const long long id = parse_id(sel.front().text());
    if (id >= 0) selected_ = id;
}

std::vector<long long> LogListView::selected_ids() {
    capture_selection();
    std::vector<long long> out;
    for (long long id : selected_more_)
        if (model_.shown_position(id)) out.push_back(id);
    if (out.empty())
        if (std::optional<long long> one = selected_id()) out.push_back(*one);
    return out;
}

std::optional<long long> LogListView::selected_id() {
    capture_selection();
    if (selected_ && !model_.contains(*selected_)) selected_.reset();
    return selected_;
}

void LogListView::select(long long id) {
    selected_ = id;
    selected_more_ = {id};
    if (auto p = model_.shown_position(id)) {
        if (*p < top_) top_ = *p;
        else if (*p >= top_ + page_) top_ = *p + 1 - page_;
    }
    render();
}

void LogListView::scroll_to(long long top) {
    capture_selection();
    const long long max_top = static_cast<long long>(model_.shown() > page_ ? model_.shown() - page_ : 0);
    top_ = static_cast<size_t>(std::clamp(top, 0LL, max_top));
    render();
}

void LogListView::yview(tk::CommandArgs& a) {
    if (a.size() < 2) return;
    const std::string op = a.text(0);
    if (op == "moveto") {
        scroll_to(std::llround(a.real(1) * static_cast<double>(model_.shown())));
    } else if (op == "scroll" && a.size() >= 3) {
        const long long n = a.integer(1);
        const long long unit = a.text(2) == "pages" ? static_cast<long long>(std::max<size_t>(1, page_ - 1)) : 1;
        scroll_to(static_cast<long long>(top_) + n * unit);
    }
}

void LogListView::key(const std::string& which) {
    const size_t n = model_.shown();
    if (n == 0) return;
    capture_selection();
    std::optional<size_t> cur = selected_ ? model_.shown_position(*selected_) : std::nullopt;
    long long pos = cur ? static_cast<long long>(*cur) : static_cast<long long>(top_);
    const long long step = static_cast<long long>(std::max<size_t>(1, page_ - 1));
    if (which == "Up") pos -= cur ? 1 : 0;
    else if (which == "Down") pos += cur ? 1 : 0;
    else if (which == "Prior") pos -= step;
    else if (which == "Next") pos += step;
    else if (which == "Home") pos = 0;
    else if (which == "End") pos = static_cast<long long>(n) - 1;
    pos = std::clamp(pos, 0LL, static_cast<long long>(n) - 1);
    select(model_.id_at(static_cast<size_t>(pos)));
    ip_.call({tree_, "focus", std::to_string(*selected_)});
}

void LogListView::render() {
    if (tree_.empty()) return;
    const size_t n = model_.shown();
    const size_t max_top = n > page_ ? n - page_ : 0;
    top_ = std::min(top_, max_top);
    if (!drawn_.empty()) ip_.call({tree_, "delete", ip_.call({tree_, "children", ""})});
    drawn_.clear();
    // One insert per row with prebuilt words; the values list is built from Tcl_Objs directly so
    // no text is ever parsed.
    tk::Obj w_tree = tk::Obj::str(tree_), w_insert = tk::Obj::str("insert"), w_root = tk::Obj::str(""),
            w_end = tk::Obj::str("end"), w_id = tk::Obj::str("-id"), w_values = tk::Obj::str("-values");
    tk::Obj held[kTreeColumns];
    Tcl_Obj* cells[kTreeColumns];
    const size_t end = std::min(n, top_ + page_);
    for (size_t i = top_; i < end; ++i) {
        for (size_t c = 0; c < kTreeColumns; ++c) {
            held[c] = tk::Obj::str(model_.cell(i, c + 1));  // converts characters beyond U+FFFF
            cells[c] = held[c].get();
        }
        tk::Obj values(Tcl_NewListObj(static_cast<Tcl_Size>(kTreeColumns), cells));
        const long long id = model_.id_at(i);
        tk::Obj id_word = tk::Obj::str(std::to_string(id));
        Tcl_Obj* objv[] = {w_tree.get(), w_insert.get(), w_root.get(), w_end.get(),
                           w_id.get(),   id_word.get(), w_values.get(), values.get()};
        ip_.invoke(objv, std::size(objv));
        drawn_.push_back(id);
    }
    std::vector<tk::Obj> reselect;
    for (long long id : drawn_)
        if (id == selected_ || selected_more_.count(id)) reselect.push_back(tk::Obj::str(std::to_string(id)));
    if (!reselect.empty()) ip_.call({tree_, "selection", "set", tk::Obj::list(reselect)});
    place_scrollbar();
    if (!measured_ && !drawn_.empty()) measure();
}

void LogListView::place_scrollbar() {
    const size_t n = model_.shown();
    const size_t end = std::min(n, top_ + page_);
    const double first = n == 0 ? 0.0 : static_cast<double>(top_) / static_cast<double>(n);
    const double last = n == 0 ? 1.0 : static_cast<double>(end) / static_cast<double>(n);
    ip_.call({scroll_, "set", first, last});
}

// Rows that fit: the tree's height below the first row, in row heights.
void LogListView::measure() {
    if (tree_.empty() || drawn_.empty()) return;
    std::vector<tk::Obj> box = ip_.call({tree_, "bbox", std::to_string(drawn_.front())}).elements();
    if (box.size() < 4) return;
    const long long y = box[1].as_int(), h = box[3].as_int();
    const long long height = ip_.call({"winfo", "height", tree_}).as_int();
    if (h <= 0 || height <= 1) return;
    measured_ = true;
    const size_t fit = static_cast<size_t>(std::max(1LL, (height - y - 2) / h));
    if (fit != page_) {
        page_ = fit;
        render();
    }
}
