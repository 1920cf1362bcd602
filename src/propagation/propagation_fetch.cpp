// The solar feed's fetches: the start-up, scheduled and on-demand starts, the worker, and the
// UI-thread completions that keep the last good record and tell the map.
#include "propagation/propagation_feed.h"

#include "platform/background.h"
#include "platform/http.h"

PropagationFeed::PropagationFeed(Ui& ui, std::string url) : ui_(ui), url_(std::move(url)) {}

void PropagationFeed::refresh_propagation() {
    ui_.status("Updating live propagation conditions\u2026");
    std::string url = url_;
    HttpOptions http = ui_.http;
    start_task<PropagationRecord>(
        ui_.interp.poster(), [url, http] { return _propagation_worker(url, http); },
        [this](PropagationRecord record) { _apply_propagation(std::move(record)); },
        [this](std::string error) { _propagation_failed(error); });
}

void PropagationFeed::scheduled_propagation() {
    // The next run is armed even when this one cannot start, so the schedule never stops.
    auto rearm = [this] { ui_.interp.after(period_ms_, [this] { scheduled_propagation(); }); };
    try {
        refresh_propagation();
    } catch (...) {
        rearm();
        throw;
    }
    rearm();
}

PropagationRecord PropagationFeed::_propagation_worker(const std::string& url, const HttpOptions& http) {
    HttpOptions options = http.for_download();
    options.timeout_seconds = 20;
    options.max_body_bytes = propagation::FEED_MAX_BYTES;
    return propagation::parse_feed(https_get(url, options));
}

void PropagationFeed::_apply_propagation(PropagationRecord data) {
    propagation_ = std::move(data);
    ui_.status(propagation::updated_status(*propagation_));
    updated.emit();
}

void PropagationFeed::_propagation_failed(const std::string& error) {
    ui_.status(propagation::failed_status(error));
    updated.emit();
}
