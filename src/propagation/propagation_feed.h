// The solar feed of the propagation panel: the start-up, scheduled and on-demand fetches, the
// worker, and the last good record. UI thread, except the worker. It tells listeners through
// `updated` after every fetch outcome, so the map can redraw its panel.
#pragma once

#include <optional>
#include <string>

#include "platform/signal.h"
#include "platform/ui.h"
#include "propagation/feed.h"

class PropagationFeed {
public:
    PropagationFeed(Ui& ui, std::string url);

    void refresh_propagation();
    void scheduled_propagation();  // a fetch, then the next one armed after period_ms()
    // Worker thread: fetches and parses the feed; throws with a readable text on any failure.
    static PropagationRecord _propagation_worker(const std::string& url, const HttpOptions& http);
    void _apply_propagation(PropagationRecord data);
    void _propagation_failed(const std::string& error);

    // The last good fetch; empty until the first.
    const std::optional<PropagationRecord>& latest() const { return propagation_; }
    void clear_latest() { propagation_.reset(); }  // back to "no fetch yet" (tests)
    int period_ms() const { return period_ms_; }
    void set_period_ms(int ms) { period_ms_ = ms; }

    Signal<> updated;  // after a fetch succeeded or failed

private:
    Ui& ui_;
    std::string url_;
    std::optional<PropagationRecord> propagation_;
    int period_ms_ = 1800000;
};
