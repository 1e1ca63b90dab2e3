// Menu choice 4: korvan set up to run unattended every day at a time the
// user types, or that set-up removed, in the system's own scheduler (see
// platform/sys/daily_task.h), from the executable's folder.
// Main thread only (prints, reads ConsoleInput).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace korvan {

// The time of day typed as the keys' digits with any other key between hour
// and minute ("7:30", "07.30", "0730", "730"): hour and minute, or nothing
// when it is not a time of day.
std::optional<std::pair<int, int>> ParseTimeOfDay(const std::string& typed);

// Asks for the time, sets up (or, on an empty answer, removes) the daily
// run and says what was done and how to undo it. Input that ends before
// Enter changes nothing.
void SetUpDailyRun();

}  // namespace korvan
