// When the form's live "UTC Date/Time" next changes: the wait from an instant to just past the
// next whole UTC minute. Pure, any thread; it exists so the minute timer is tested without waiting.
#pragma once

#include <chrono>

// Milliseconds from t to 5 ms past the next whole minute (always 5..60004).
int ms_to_next_minute(std::chrono::system_clock::time_point t);
