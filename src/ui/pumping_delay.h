// A wait on the window's thread that keeps the window's events served: clicks on pause, stop and
// the list commands, and the row updates that worker threads hand over, all run while a download
// waits for its pool.
#pragma once

#include <functional>

namespace lorvane {

// Units of PumpingDelay; any other value is taken as that many milliseconds per unit.
inline constexpr int kDelayMilliseconds = 0;
inline constexpr int kDelaySeconds = 1;
inline constexpr int kDelayMinutes = 2;
inline constexpr int kDelayHours = 3;

// How often `wakeWhen` is asked.
inline constexpr int kWakeCheckMs = 20;

// Waits amount × unit while serving the window's events; returns true. `wakeWhen`, when given, is
// asked every kWakeCheckMs and ends the wait as soon as it holds, so a caller polling once a second
// still sees its condition at once. Once the application is quitting, event loops no longer run:
// the wait then sleeps in short slices instead of spinning.
bool PumpingDelay(int amount, int unit, const std::function<bool()>& wakeWhen = {});

}  // namespace lorvane
