// korvan registered in the system's own scheduler to run by itself every
// day: the user's crontab on POSIX systems (through the crontab command), the
// Task Scheduler on Windows (a task in the root folder, run as the user who
// is logged on). One entry per korvan folder, so that two installs do not
// clash; setting it again replaces it.
//
// Failures are returned as a text for the user (UTF-8); nothing throws.
// Main thread only.
#pragma once

#include <string>
#include <vector>

namespace korvan {

struct DailyTask {
  std::string executable;  // UTF-8 file-system names
  std::string folder;      // the folder it is started in
  std::string arguments;   // e.g. "--unattended"
};

// The entry's name: "korvan" and the folder, with the characters a name
// cannot hold replaced.
std::string DailyTaskName(const DailyTask& task);

// Registers the task to run every day at hour:minute (local time). Empty
// on success, else why not.
std::string ScheduleDaily(const DailyTask& task, int hour, int minute);
// Removes the task; empty on success (also when there was none).
std::string UnscheduleDaily(const DailyTask& task);
// How the user finds or removes the entry by hand (UTF-8 lines).
std::vector<std::string> DailyTaskHowTo(const DailyTask& task);

// The crontab text `current` with the task's line replaced by one for
// hour:minute (or removed, with hour < 0); other lines stay as they are.
std::string CrontabWith(const std::string& current, const DailyTask& task, int hour, int minute);

}  // namespace korvan
