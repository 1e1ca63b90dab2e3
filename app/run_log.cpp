#include "app/run_log.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/console/console_output.h"
#include "platform/sys/clock.h"
#include "platform/sys/date_text.h"
#include "platform/sys/exe_dir.h"
#include "platform/sys/file_bytes.h"
#include "platform/sys/wide_text.h"

namespace korvan {

namespace {

constexpr int kKeptMonths = 12;

struct RunLog {
  std::string workbook;              // empty until known
  std::vector<std::string> waiting;  // timestamped UTF-8 lines not yet written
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

void AppendLines(const std::string& path, const std::vector<std::string>& lines) {
  std::FILE* file = OpenFileToWrite(path, true);
  if (file == nullptr) return;
  for (const std::string& line : lines) std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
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
  AppendLines(RunLogPath(log.workbook, now), {stamped});
}

void RemoveExpiredLogs(const std::string& workbook, double now) {
  const std::filesystem::path path = FsPath(workbook);
  const std::string stem = Utf8OfPath(path.stem());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    if (IsExpiredRunLog(Utf8OfPath(entry.path().filename()), stem, now)) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

}  // namespace

std::string RunLogPath(const std::string& workbook, double now) {
  std::filesystem::path path = FsPath(workbook);
  path.replace_filename(FsPath(Utf8OfPath(path.stem()) + "." + MonthText(now) + ".log"));
  return Utf8OfPath(path);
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
  const double now = LocalNow();
  RemoveExpiredLogs(workbook, now);
  AppendLines(RunLogPath(workbook, now), log.waiting);
  log.waiting.clear();
}

void FinishRunLog() {
  RunLog& log = Log();
  if (!log.workbook.empty() || log.waiting.empty()) return;
  AppendLines(RunLogPath(ExecutableDir() + "korvan", LocalNow()), log.waiting);
  log.waiting.clear();
}

}  // namespace korvan
