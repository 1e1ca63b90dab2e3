// korvan registered in the system's own scheduler to run by itself every
// day: the user's crontab on POSIX systems (through the crontab command), the
// Task Scheduler on Windows (a task in the root folder, run as the user who
// is logged on). One entry per korvan folder, named by the folder itself, so
// that two installs never share one; setting it again replaces it. An entry
// written by an earlier korvan under its former, ambiguous name is replaced
// too, but only when it starts in this very folder.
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

// The Task Scheduler's name of the entry: "korvan " and the folder, with
// "%" and each character a task name cannot hold written as "%" and its two
// hexadecimal digits, so that no two folders share a name.
std::string DailyTaskName(const DailyTask& task);
// The name earlier korvans gave the entry: those characters replaced by
// "_", the same for "C:\shop\korvan" and "C:\shop_korvan".
std::string FormerDailyTaskName(const DailyTask& task);

// Registers the task to run every day at hour:minute (local time). Empty
// on success, else why not.
std::string ScheduleDaily(const DailyTask& task, int hour, int minute);
// Removes the task; empty on success (also when there was none).
std::string UnscheduleDaily(const DailyTask& task);
// How the user finds or removes the entry by hand (UTF-8 lines).
std::vector<std::string> DailyTaskHowTo(const DailyTask& task);

// The end of the task's crontab line: " # korvan " and the folder as a
// shell word.
std::string CrontabMark(const DailyTask& task);
// The crontab text `current` with the task's line replaced by one for
// hour:minute (or removed, with hour < 0); other lines stay as they are. The
// line runs through cron and then the shell with the folder and the
// executable as they are, "%" included.
// REQUIRES: neither the folder nor the executable holds a line end.
std::string CrontabWith(const std::string& current, const DailyTask& task, int hour, int minute);

}  // namespace korvan
