// The solar feed's fetches: the start-up, scheduled and on-demand starts, the worker, and the
// UI-thread completions that keep the last good record and redraw the map.
#include "app/background.h"
#include "app/logbook_app.h"
#include "platform/http.h"
#include "propagation/feed.h"

void LogbookApp::refresh_propagation() {
    status.set("Updating live propagation conditions\u2026");
    std::string url = settings.PROPAGATION_URL;
    std::string ca_bundle = settings.ca_bundle;
    start_task<PropagationRecord>(
        interp.poster(), [url, ca_bundle] { return _propagation_worker(url, ca_bundle); },
        [this](PropagationRecord record) { _apply_propagation(std::move(record)); },
        [this](std::string error) { _propagation_failed(error); });
}

void LogbookApp::_scheduled_propagation() {
    // The next run is armed even when this one cannot start, so the schedule never stops.
    auto rearm = [this] { interp.after(propagation_period_ms, [this] { _scheduled_propagation(); }); };
    try {
        refresh_propagation();
    } catch (...) {
        rearm();
        throw;
    }
    rearm();
}

PropagationRecord LogbookApp::_propagation_worker(const std::string& url, const std::string& ca_bundle) {
    HttpOptions options;
    options.timeout_seconds = 20;
    options.ca_bundle = ca_bundle;
    options.max_body_bytes = propagation::FEED_MAX_BYTES;
    return propagation::parse_feed(https_get(url, options));
}

void LogbookApp::_apply_propagation(PropagationRecord data) {
    propagation = std::move(data);
    status.set(propagation::updated_status(*propagation));
    draw_map();
}

void LogbookApp::_propagation_failed(const std::string& error) {
    status.set(propagation::failed_status(error));
    draw_map();
}
