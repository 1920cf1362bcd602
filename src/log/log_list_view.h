// The log list as a virtual list: the tree view holds only the rows that fit on screen, drawn
// from the list model, with its own scrollbar over every shown contact. UI thread only. It exists
// so 200,000 contacts cost no tree items: start-up, a save, a delete and every search key release
// touch one screenful, while scrolling, the keys, selection and the exports still reach every
// contact.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "log/log_list_model.h"
#include "platform/signal.h"
#include "platform/tk.h"
#include "store/contact_store.h"

class LogListView {
public:
    // locked_now: asked before a read that met a lock is tried again, whether the log is still
    // held (without waiting); empty: the read is tried.
    LogListView(tk::Interp& ip, ContactStore& db, std::function<bool()> locked_now = {})
        : ip_(ip), db_(db), locked_now_(std::move(locked_now)) {}
    ~LogListView();
    LogListView(const LogListView&) = delete;
    LogListView& operator=(const LogListView&) = delete;

    // Takes over the tree (its columns are the listing's columns 1..14, in order) and the
    // scrollbar beside it.
    void attach(const std::string& tree, const std::string& scrollbar);

    // Full read from the store. A large log shows its first screenfuls at once and is read in
    // slices between turns of the event loop; changes meanwhile are applied when it is complete.
    void rebuild();
    bool loading() const { return loading_; }
    Signal<> loaded;  // after a sliced read completed
    // A read of the list met a lock another program holds: the list keeps what it showed and
    // the read is tried again shortly.
    Signal<> locked;
    // "{n} contacts" or "{shown} of {n} contacts" (the store's count while loading).
    std::string count_text();
    bool contact_added(long long id);   // true when the search shows it
    void contact_removed(long long id);
    bool contact_changed(long long id);  // re-read from the store; true when shown
    void set_search(const std::string& text);

    // The selected contact: the tree's selection, or the one selected before it scrolled away.
    std::optional<long long> selected_id();
    // Every selected contact (the tree allows several), in id order; the one of selected_id()
    // when the tree shows no selection.
    std::vector<long long> selected_ids();
    // Scrolls the contact into view and selects it (when shown).
    void select(long long id);
    void scroll_to(long long top);  // first shown row at the top (clamped)

    const LogListModel& model() const { return model_; }
    size_t top() const { return top_; }
    size_t page() const { return page_; }

private:
    void render();
    void place_scrollbar();
    void measure();
    void yview(tk::CommandArgs& a);
    void key(const std::string& which);
    void capture_selection();
    LogListing listing_now(long long id);  // the store's listing of it, noted while loading
    void load_slice();
    void next_slice();
    void reserve_for_the_log();
    void finish_load(LogListModel whole);
    void retry_slice_when_free();

    bool loading_ = false;
    long long loading_total_ = 0;  // the log's size when the sliced read began
    tk::TimerId slice_timer_ = 0;
    LogListing partial_;
    std::optional<std::chrono::steady_clock::time_point> lock_met_;  // when slices began to meet a lock
    long long after_id_ = 0;
    // Changed while loading: each contact's listing as the store gave it then (empty: gone).
    std::map<long long, LogListing> pending_;
    std::set<long long> unread_;  // changed while loading, but their read failed
    unsigned load_serial_ = 0;     // a sort still on its worker for an older read is dropped
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // watched by that sort's answer

    tk::Interp& ip_;
    ContactStore& db_;
    std::function<bool()> locked_now_;  // whether another program still holds the log
    LogListModel model_;
    std::string tree_, scroll_;
    size_t top_ = 0;
    size_t page_ = 40;  // rows that fit; measured once the tree is on screen
    bool measured_ = false;
    std::optional<long long> selected_;
    std::set<long long> selected_more_;  // the tree's selection when it was last read
    std::vector<long long> drawn_;  // ids in the tree, top to bottom
};
