#include "app/run_log.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/console/console_output.h"
#include "platform/sys/clock.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "platform/sys/exe_dir.h"
#include "platform/sys/file_bytes.h"
#include "platform/sys/wide_text.h"
#include "query/messages.h"
#include "workbook/companion_files.h"

namespace korvan {

namespace {

constexpr int kKeptMonths = 12;

struct RunLog {
  std::string workbook;              // empty until known
  std::string companion;             // the workbook's folder and companion stem
  std::vector<std::string> waiting;  // timestamped UTF-8 lines not yet written
  std::string unwritable;            // the log file last found unwritable, told once
};

RunLog& Log() {
  static RunLog* log = new RunLog();  // never destroyed: used at exit
  return *log;
}

// "yyyy-mm" of a date-time, empty outside the calendar.
std::string MonthText(double now) {
  const std::string day = FormatDateYmd(now);
  return day.size() == 10 ? day.substr(0, 4) + "-" + day.substr(5, 2) : std::string();
}

int MonthIndex(int year, int month) { return year * 12 + month - 1; }

// The log of the month of `now` for the companion files "<companion>...".
std::string LogPathOf(const std::string& companion, double now) {
  return companion + "." + MonthText(now) + ".log";
}

// Says once per file that the log cannot be written. The line goes through
// the observer like any other: its own failed write finds the file told.
void TellUnwritable(const std::string& path) {
  RunLog& log = Log();
  if (log.unwritable == path) return;
  log.unwritable = path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(FsPath(path), ec);
  PrintLine(Cp936Text("无法写入日志文件") +
            WrapArgument(Utf8ToCp936(ec ? path : Utf8OfPath(absolute))) +
            Cp936Text("，本次运行的记录只显示在屏幕上..."));
}

void AppendLines(const std::string& path, const std::vector<std::string>& lines) {
  std::FILE* file = OpenFileToWrite(path, true);
  bool written = file != nullptr;
  for (std::size_t i = 0; written && i < lines.size(); ++i) {
    written = std::fwrite(lines[i].data(), 1, lines[i].size(), file) == lines[i].size();
  }
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) TellUnwritable(path);
}

// Writes the kept lines to `path`; the list is emptied first, as telling a
// failure adds a line to it.
void WriteWaiting(const std::string& path) {
  const std::vector<std::string> lines = std::move(Log().waiting);
  Log().waiting.clear();
  AppendLines(path, lines);
}

void Observe(std::string_view line) {
  const double now = LocalNow();
  std::string stamped =
      FormatDateYmd(now) + " " + FormatTimeHms(now) + "  " + SanitizedConsoleUtf8(line) + "\n";
  RunLog& log = Log();
  if (log.workbook.empty()) {
    log.waiting.push_back(std::move(stamped));
    return;
  }
  AppendLines(LogPathOf(log.companion, now), {stamped});
}

void RemoveExpiredLogs(const std::string& companion, double now) {
  const std::filesystem::path path = FsPath(companion);
  const std::string stem = Utf8OfPath(path.filename());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(FolderOf(companion), ec)) {
    if (IsExpiredRunLog(Utf8OfPath(entry.path().filename()), stem, now)) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

}  // namespace

std::string RunLogPath(const std::string& workbook, double now) {
  return LogPathOf(CompanionPath(workbook, ""), now);
}

bool IsExpiredRunLog(std::string_view name, std::string_view stem, double now) {
  // "<stem>.yyyy-mm.log"
  if (name.size() != stem.size() + 12 || name.substr(0, stem.size()) != stem) return false;
  const std::string_view rest = name.substr(stem.size());
  if (rest[0] != '.' || rest[5] != '-' || rest.substr(8) != ".log") return false;
  for (std::size_t i : {1, 2, 3, 4, 6, 7}) {
    if (rest[i] < '0' || rest[i] > '9') return false;
  }
  const int year = std::stoi(std::string(rest.substr(1, 4)));
  const int month = std::stoi(std::string(rest.substr(6, 2)));
  const std::optional<TDateParts> today = DecodeDateTime(now);
  if (!today || month < 1 || month > 12) return false;
  return MonthIndex(today->Year, today->Month) - MonthIndex(year, month) > kKeptMonths;
}

void StartRunLog() { SetLineObserver(Observe); }

void OpenRunLogBeside(const std::string& workbook) {
  RunLog& log = Log();
  log.workbook = workbook;
  log.companion = CompanionPath(workbook, "");
  const double now = LocalNow();
  RemoveExpiredLogs(log.companion, now);
  WriteWaiting(LogPathOf(log.companion, now));
}

void FinishRunLog() {
  RunLog& log = Log();
  if (!log.workbook.empty() || log.waiting.empty()) return;
  WriteWaiting(RunLogPath(ExecutableDir() + "korvan", LocalNow()));
}

}  // namespace korvan
