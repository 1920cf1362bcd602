// The activation lines under the log tab's POTA frame: one label per own park with today's count
// ("US-1234 today (UTC): 7 of 10 contacts"), shown while the role activates. UI thread only.
// It exists so the log tab only places the frame; the counting, the refreshes and the UTC
// midnight roll-over live here.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "store/contact_store.h"

namespace parks {

class ActivationView {
public:
    // frame: an empty frame this view fills with its labels; role and my_parks: the form's
    // variables of the role and the own-park field, followed on every write.
    ActivationView(Ui& ui, ContactStore& db, std::string frame, const tk::Var& role, const tk::Var& my_parks);
    ~ActivationView();
    ActivationView(const ActivationView&) = delete;
    ActivationView& operator=(const ActivationView&) = delete;

    // Reads today's contacts from the store and redraws the lines (after a store write).
    void refresh();
    // The roll-over timer's body: redraws for the new day and arms the next roll-over.
    void _day_rolled();
    // Milliseconds from the clock's now to the next UTC midnight (at least 1).
    long long _ms_to_midnight() const;

    // Read by tests: the lines shown, top to bottom; the frame.
    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& frame() const { return frame_; }

private:
    void arm_rollover();
    void redraw();

    Ui& ui_;
    ContactStore& db_;
    std::string frame_;
    const tk::Var& role_;
    const tk::Var& my_parks_;
    std::string trace_cmd_;
    std::vector<std::string> lines_;
    tk::TimerId rollover_ = 0;
    bool drawn_ = false;
};

}  // namespace parks
