// Cost of the rank report on a big keyword workbook (by default 200 sheets x
// 3000 rows x 50 keywords, two engines, made by openpyxl): the time to build
// and write the report beside the time of the run's own workbook work (one
// load and one save, the least a run does), the report's peak heap (live
// bytes above those held before it started) and the page's size, for the
// default period of 90 days and the longest one of 3660. Then the history
// CSV: written whole, brought up to date after a run (the run's day noted
// with addresses, then again by a later execution that keeps them), and
// the keywords whose ranking address changed, read from a copy of the
// history whose every line holds an address.
//
// usage: report_bench [SHEETS ROWS KEYWORDS]
//        report_bench --workbook WORKBOOK  (the same on a copy of WORKBOOK)
//        report_bench --page WORKBOOK      (only writes the report beside WORKBOOK)
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "app/cell_details.h"
#include "app/history_records.h"
#include "app/keyword_workbook.h"
#include "app/ranking_addresses.h"
#include "app/run_history.h"
#include "app/run_report.h"
#include "app/settings.h"
#include "engines/run_globals.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "platform/sys/date_time.h"
#include "tests/support/connection_string.h"
#include "tests/support/counting_heap.h"
#include "text/string_helpers.h"

#ifndef KORVAN_BENCH_SCRIPT
#error "KORVAN_BENCH_SCRIPT names the Python side of the benchmark"
#endif

namespace {

using namespace korvan;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double MiB(long long bytes) { return bytes / 1048576.0; }

// Writes the report of `workbook` with a period of `days`; prints its time,
// peak heap and size, and returns the time.
double MeasureReport(WorkbookConnection& connection, const std::string& workbook, int days) {
  ReportSettings.Days = days;
  const std::size_t before = testing::RestartHeapPeak();
  const auto start = Clock::now();
  const std::string line = WriteRunReport(connection, FailuresOfRun(123, RunFailures));
  const double seconds = SecondsSince(start);
  const auto size = std::filesystem::file_size(ReportPathFor(workbook));
  std::printf("report, %4d days: %7.3f s, peak heap %6.1f MiB, page %5.2f MB (%s)\n", days, seconds,
              MiB(testing::HeapPeakBytes.load() - before), size / 1e6, Cp936ToUtf8(line).c_str());
  return seconds;
}

// A copy of `history` whose every line holds an address: a page per site
// and keyword, another one on every seventh day (the address changes on
// that day and the day after it). The run's day's lines
// again for the day after it, each with another address, as the next
// day's run appends them.
void WriteAddressed(const std::string& history, const std::string& copy) {
  std::ifstream in(history, std::ios::binary);
  std::ofstream out(copy, std::ios::binary);
  out << kHistoryStart;
  THistoryRecords records(in, kHistoryStart.size());
  std::string_view record;
  std::uint64_t offset = 0;
  std::string next_day;
  const std::string run_day = FormatDateYmd(RunDate);
  const std::string day_after = FormatDateYmd(RunDate + 1);
  while (records.Next(record, offset)) {
    const std::vector<std::string> fields = HistoryFields(record, hcCount);
    const long day = static_cast<long>(HistoryRecordDay(record).value_or(0));
    const std::string_view line = record.substr(0, record.size() - 2);
    out << line << "https://" << fields[hcSite] << "/"
        << std::hash<std::string>()(fields[hcKeyword]) % 1000 << (day % 7 == 0 ? "b" : "a")
        << "\r\n";
    if (fields[hcDate] == run_day) {
      next_day += day_after + std::string(line.substr(run_day.size())) + "https://" +
                  fields[hcSite] + "/next\r\n";
    }
  }
  out << next_day;
}

// Notes an address for every keyword cell of the run's day, as the run's
// workers do.
void NoteRunDay(WorkbookConnection& connection, const TStringList& names) {
  WorkbookTable table(connection);
  for (int i = 0; i < names.Count(); ++i) {
    table.SetTableName(names[i]);
    table.Open();
    const std::string host = LowerAscii(SheetHost(names[i]));
    for (const char* engine : {"百度", "Google"}) {
      for (int k = 3; k < table.FieldCount(); ++k) {
        NoteCellDetail(host, Cp936Text(engine), RunDate, table.FieldName(k),
                       {"https://" + host + "/" + std::to_string(k), ""});
      }
    }
    table.Close();
  }
}

// Reads the keywords whose ranking address changed on the day of `run_date`
// from `history`; prints the time, peak heap and number of changes.
void MeasureAddresses(const std::string& history, double run_date, const char* what) {
  const std::size_t before = testing::RestartHeapPeak();
  const auto start = Clock::now();
  const std::vector<TAddressChange> changes = RankingAddressChanges(history, run_date);
  std::printf("ranking addresses, %.1f MB history, %s: %.3f s, peak heap %.1f MiB, %zu changes\n",
              std::filesystem::file_size(history) / 1e6, what, SecondsSince(start),
              MiB(testing::HeapPeakBytes.load() - before), changes.size());
}

int PageOnly(const std::string& workbook) {
  RunDate = *EncodeDate(2026, 12, 8) + *EncodeTime(9, 5, 7);
  WorkbookConnection connection;
  connection.Open(testing::ConnectionStringFor(workbook));
  std::printf("%s\n",
              Cp936ToUtf8(WriteRunReport(connection, FailuresOfRun(123, RunFailures))).c_str());
  connection.Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--page") return PageOnly(argv[2]);
  const int sheets = argc >= 4 ? std::atoi(argv[1]) : 200;
  const int rows = argc >= 4 ? std::atoi(argv[2]) : 3000;
  const int keywords = argc >= 4 ? std::atoi(argv[3]) : 50;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvan-report-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string workbook = (dir / "关键字.xlsx").string();

  if (argc == 3 && std::string(argv[1]) == "--workbook") {
    std::filesystem::copy_file(argv[2], workbook);
  } else {
    std::printf("workbook: %d sheets x %d rows x %d keywords, engines 百度 and Google\n", sheets,
                rows, keywords);
    const std::string command = std::string("/usr/bin/python3 ") + KORVAN_BENCH_SCRIPT +
                                " make-xlsx " + workbook + " " + std::to_string(sheets) + " " +
                                std::to_string(rows) + " " + std::to_string(keywords + 3);
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "cannot make the workbook\n");
      return 1;
    }
  }
  std::printf("size: %.1f MB\n", std::filesystem::file_size(workbook) / 1e6);

  RunDate = *EncodeDate(2026, 12, 8) + *EncodeTime(9, 5, 7);
  WorkbookConnection connection;
  auto start = Clock::now();
  connection.Open(testing::ConnectionStringFor(workbook));
  TStringList names;
  ReadSheetNames(connection, names);
  WorkbookTable table(connection);
  for (int i = 0; i < names.Count(); ++i) {  // every sheet read, as a run opens them
    table.SetTableName(names[i]);
    table.Open();
    table.Close();
  }
  const double load = SecondsSince(start);
  std::printf("workbook load: %.2f s, heap %.1f MiB\n", load, MiB(testing::HeapLiveBytes.load()));

  const double report_90 = MeasureReport(connection, workbook, 90);
  const double report_3660 = MeasureReport(connection, workbook, 3660);

  // The history file: written whole from the workbook (there is none yet),
  // then brought up to date again after a run of the same day, which
  // rewrites the last day's lines from the workbook.
  const std::string history = HistoryPathFor(connection.FilePath());
  // One write of the history: its seconds, and whether it reported a failure.
  const auto timed_write = [&](bool& failed) {
    const auto began = Clock::now();
    failed = !WriteHistory(connection, RunDate).empty();
    return SecondsSince(began);
  };
  bool whole_failed = false, again_failed = false, noted_failed = false, kept_failed = false;
  const double whole = timed_write(whole_failed);
  const double whole_mb = std::filesystem::file_size(history) / 1e6;
  const double again = timed_write(again_failed);
  std::printf(
      "history CSV: written whole %.2f s, %.1f MB%s; its last day rewritten after a run %.3f s, "
      "%.1f MB%s\n",
      whole, whole_mb, whole_failed ? " FAILED" : "", again,
      std::filesystem::file_size(history) / 1e6, again_failed ? " FAILED" : "");

  NoteRunDay(connection, names);
  const double noted = timed_write(noted_failed);
  ForgetCellDetails();
  const double kept = timed_write(kept_failed);
  std::printf(
      "history CSV with addresses: the run's day noted %.3f s%s; kept by a later execution %.3f "
      "s%s\n",
      noted, noted_failed ? " FAILED" : "", kept, kept_failed ? " FAILED" : "");

  const std::string addressed = (dir / "addressed.csv").string();
  WriteAddressed(history, addressed);
  MeasureAddresses(addressed, RunDate + 1, "the day after, as the next day's run");
  MeasureAddresses(addressed, RunDate, "the day before in lines written whole by sheet");
  // A keyword with its first address on the run's day: the file is read to
  // its start.
  std::ofstream(addressed, std::ios::app | std::ios::binary)
      << "2026/12/09,09:05:07,www.site0.com,百度,新词,1,1,找到,https://www.site0.com/new\r\n";
  MeasureAddresses(addressed, RunDate + 1, "the day after, one keyword without an address before");

  // One save: a changed cell, and the connection's close writes the file.
  table.SetTableName(names[0]);
  table.Open();
  table.MoveLast();
  table.Edit();
  table.SetText(table.FieldName(3), "1");
  table.Update();
  start = Clock::now();
  table.Close();
  const double save = SecondsSince(start);
  connection.Close();
  std::printf("workbook save: %.2f s; load + save %.2f s\n", save, load + save);
  std::printf("report / (load + save): %.3f (90 days), %.3f (3660 days)\n",
              report_90 / (load + save), report_3660 / (load + save));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
