// The log of every execution, so that the reasons of a run nobody watched
// can be read afterwards: each console line, with the local date and time,
// is appended to "<companion stem>.<yyyy-mm>.log" beside the workbook (one
// file a month, UTF-8; the stem as workbook/companion_files.h decides it
// when the log opens). Lines printed before the workbook is known are kept
// and written when it is; an execution that ends before that (no settings,
// no workbook) writes them to "korvan.<yyyy-mm>.log" beside the executable.
// Logs of the same name older than 12 months are removed when the log opens.
// A log that cannot be written is left out, said once on the console with
// the file's name; the run goes on.
//
// Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// Starts keeping the console's lines (installs the line observer).
void StartRunLog();
// From now on lines go to the log beside `workbook` (a file-system name).
void OpenRunLogBeside(const std::string& workbook);
// Writes the lines kept so far when no log was opened; called at exit.
void FinishRunLog();

// The log file of `workbook` for the local date-time `now` (a date-time
// double), and whether `name` (without folder) is a log of `stem` older than
// 12 months before `now` (for the clean-up).
std::string RunLogPath(const std::string& workbook, double now);
bool IsExpiredRunLog(std::string_view name, std::string_view stem, double now);

}  // namespace korvan
