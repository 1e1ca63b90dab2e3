#include "app/run_history.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "app/keyword_workbook.h"
#include "engines/engine.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "platform/sys/file_bytes.h"
#include "platform/sys/wide_text.h"
#include "query/messages.h"
#include "query/query_thread.h"
#include "workbook/cell_text.h"
#include "workbook/disk/atomic_replace.h"
#include "workbook/disk/workbook_error.h"

namespace korvan {

namespace {

constexpr std::string_view kStart =
    "\xEF\xBB\xBF"
    "日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果\r\n";

// A field as CSV holds it: quoted when it has a comma, a quote or a line
// end; a leading apostrophe where a spreadsheet would see a formula.
std::string Field(const std::string& text) {
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  const std::string shown = formula ? "'" + text : text;
  if (!formula && shown.find_first_of(",\"\r\n") == std::string::npos) return shown;
  std::string quoted = "\"";
  for (char c : shown) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// The keyword of a column "keyword[-mode[-limit]]" (code page 936).
std::string KeywordOfColumn(const std::string& column) {
  static const TTheardParam plain;
  std::string keyword;
  std::uint16_t limit = 0;
  bool stop_at_first = false;
  TSeQryThread::ParseKeywordLine(plain, column, keyword, limit, stop_at_first);
  return keyword;
}

// A line of the history with the day it records.
struct DayLines {
  double day = 0;
  std::string lines;
};

// The workbook's lines, a sheet at a time (a workbook may hold only one
// sheet's cells at a time). Each row whose day (nothing when its date is
// not a day) `wanted` takes is handed to `take` with its day and its lines;
// a sheet that cannot be read gets a console line in `unreadable`.
template <typename Wanted, typename Take>
void EachRow(WorkbookConnection& connection, Wanted wanted, Take take,
             std::vector<std::string>& unreadable) {
  const auto schema = connection.TableSchema();
  for (std::size_t sheet = 0; sheet < schema.size(); ++sheet) {
    const SheetCells* cells = nullptr;
    try {
      cells = &connection.Cells(static_cast<int>(sheet));
    } catch (const std::exception& e) {
      unreadable.push_back(Cp936Text("工作表") + WrapArgument(SheetHost(schema[sheet].TableName)) +
                           Cp936Text("无法读取（") + Utf8ToCp936(e.what()) +
                           Cp936Text("），历史文件中没有它的行..."));
      continue;
    }
    if (cells->rows.empty()) continue;
    const std::string site = Cp936ToUtf8(SheetHost(schema[sheet].TableName));
    std::vector<std::string> header;
    for (const Cell& cell : cells->rows[0]) header.push_back(CellText(cell));
    if (header.size() < 4 || !FixedColumnsLead({Utf8ToCp936(header[0]), Utf8ToCp936(header[1]),
                                                Utf8ToCp936(header[2])})) {
      continue;
    }
    // The fixed columns in any order; the keywords without mode and limit.
    std::size_t date_col = 0, time_col = 1, engine_col = 2;
    for (std::size_t c = 0; c < 3; ++c) {
      if (header[c] == "日期") date_col = c;
      if (header[c] == "时间") time_col = c;
      if (header[c] == "搜索引擎") engine_col = c;
    }
    std::vector<std::string> keywords(header.size());
    for (std::size_t c = 3; c < header.size(); ++c) {
      if (!header[c].empty()) keywords[c] = Cp936ToUtf8(KeywordOfColumn(Utf8ToCp936(header[c])));
    }
    for (std::size_t r = 1; r < cells->rows.size(); ++r) {
      const auto& row = cells->rows[r];
      const auto text = [&row](std::size_t c) { return c < row.size() ? CellText(row[c]) : ""; };
      const std::string date = text(date_col);
      const std::string engine = text(engine_col);
      if (date.empty() || engine.empty()) continue;
      const std::optional<double> day = ParseDateYmd(date);
      if (!wanted(day)) continue;
      const std::string time = text(time_col);
      std::string lines;
      for (std::size_t c = 3; c < header.size(); ++c) {
        if (!header[c].empty())
          lines += HistoryLine(date, time, site, engine, keywords[c], text(c));
      }
      take(day, std::move(lines));
    }
  }
}

// The day of a history line (its first field), if it is one.
std::optional<double> DayOfLine(std::string_view line) {
  std::string_view date = line.substr(0, line.find(','));
  if (date.size() >= 2 && date.front() == '"' && date.back() == '"') {
    date = date.substr(1, date.size() - 2);
  }
  return ParseDateYmd(date);
}

// What a sound history file tells about its end: where the lines of the
// days from the last line's on begin, and that day. Nothing when the file is
// not a sound history.
struct FileTail {
  std::uint64_t size = 0;
  std::optional<double> last_day;  // nothing: no line after the header
};

std::optional<FileTail> ReadTail(std::ifstream& in, std::uint64_t size) {
  std::string start(kStart.size(), '\0');
  if (size < kStart.size() || !in.read(start.data(), static_cast<std::streamsize>(start.size())) ||
      start != kStart) {
    return std::nullopt;
  }
  FileTail tail{size, std::nullopt};
  if (size == kStart.size()) return tail;
  const std::uint64_t from =
      std::max<std::uint64_t>(kStart.size(), size > (1 << 20) ? size - (1 << 20) : 0);
  std::string end(size - from, '\0');
  in.seekg(static_cast<std::streamoff>(from));
  if (!in.read(end.data(), static_cast<std::streamsize>(end.size())) || !end.ends_with('\n')) {
    return std::nullopt;  // cut in the middle of a line
  }
  const std::size_t begin = end.rfind('\n', end.size() - 2);
  if (begin == std::string::npos && from != kStart.size()) return std::nullopt;  // a huge line
  tail.last_day =
      DayOfLine(std::string_view(end).substr(begin == std::string::npos ? 0 : begin + 1));
  if (!tail.last_day) return std::nullopt;
  return tail;
}

// Where the trailing lines of the days from `day` on begin: after the last
// line, looking back, of an earlier day (or that is not a dated line).
std::uint64_t TrailingDaysStart(std::ifstream& in, std::uint64_t size, double day) {
  std::uint64_t window = 1 << 20;
  while (true) {
    const std::uint64_t from = size - kStart.size() > window ? size - window : kStart.size();
    std::string text(size - from, '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(from));
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return size;
    std::size_t end = text.size() - 1;  // the '\n' of the line looked at
    while (true) {
      const std::size_t before = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
      if (before == std::string::npos && from != kStart.size()) break;  // read further back
      const std::size_t begin = before == std::string::npos ? 0 : before + 1;
      const std::optional<double> line_day = DayOfLine(std::string_view(text).substr(begin));
      if (!line_day || *line_day < day) return from + end + 1;
      if (before == std::string::npos) return kStart.size();
      end = before;
    }
    window *= 4;
  }
}

// "<stem>-历史.损坏-yyyymmdd-hhmmss.csv" beside `path`, not yet taken.
std::string AsideName(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::filesystem::path aside = FsPath(path);
  const std::string stem = Utf8OfPath(aside.stem());
  for (int n = 1;; ++n) {
    aside.replace_filename(
        FsPath(stem + ".损坏-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".csv"));
    std::error_code ec;
    if (!std::filesystem::exists(aside, ec) || n >= 100) return Utf8OfPath(aside);
  }
}

bool WriteAll(std::FILE* file, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// The lines of `recent` in day order (the workbook's order within a day).
bool WriteInDayOrder(std::FILE* file, std::vector<DayLines>& recent) {
  std::stable_sort(recent.begin(), recent.end(),
                   [](const DayLines& a, const DayLines& b) { return a.day < b.day; });
  bool written = true;
  for (const DayLines& row : recent) written = written && WriteAll(file, row.lines);
  return written;
}

// The lines of the whole history into `temporary`; false when a write
// fails. The lines of the newest day go last, so that a later write finds
// them all at the end.
bool WriteWholeInto(WorkbookConnection& connection, const std::string& temporary,
                    std::vector<std::string>& unreadable) {
  std::FILE* file = OpenFileToWrite(temporary, false);
  if (file == nullptr) return false;
  bool written = WriteAll(file, kStart);
  std::vector<DayLines> newest;
  std::optional<double> newest_day;
  EachRow(
      connection, [](std::optional<double>) { return true; },
      [&](std::optional<double> day, std::string lines) {
        if (day && (!newest_day || *day > *newest_day)) {
          for (const DayLines& row : newest) written = written && WriteAll(file, row.lines);
          newest.clear();
          newest_day = day;
        }
        if (day && *day == *newest_day) {
          newest.push_back({*day, std::move(lines)});
        } else {
          written = written && WriteAll(file, lines);
        }
      },
      unreadable);
  written = WriteInDayOrder(file, newest) && written;
  return std::fclose(file) == 0 && written;
}

// The whole history into `path`, replacing it in one step. Throws
// WorkbookError when it cannot be written.
void WriteWhole(WorkbookConnection& connection, const std::string& path,
                std::vector<std::string>& unreadable) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(FsPath(path), ec);
  RemoveStaleTemporaries(path);
  ReplaceFileAtomically(path, exists ? path : connection.FilePath(),
                        [&](const std::string& temporary) {
                          if (!WriteWholeInto(connection, temporary, unreadable)) {
                            throw WorkbookError("cannot write " + temporary);
                          }
                        });
}

// The lines from the day `from` on replaced by the workbook's rows of those
// days. The file is cut first: a write that stops half-way leaves a sound
// file whose next write catches up.
bool ReplaceTail(WorkbookConnection& connection, const std::string& path, std::uint64_t cut,
                 double from, std::vector<std::string>& unreadable) {
  std::vector<DayLines> recent;
  EachRow(
      connection, [from](std::optional<double> day) { return day && *day >= from; },
      [&](std::optional<double> day, std::string lines) {
        recent.push_back({*day, std::move(lines)});
      },
      unreadable);
  std::error_code ec;
  std::filesystem::resize_file(FsPath(path), cut, ec);
  if (ec) return false;
  std::FILE* file = OpenFileToWrite(path, true);
  if (file == nullptr) return false;
  const bool written = WriteInDayOrder(file, recent);
  return std::fclose(file) == 0 && written;
}

}  // namespace

std::string HistoryPathFor(const std::string& workbook) {
  std::filesystem::path path = FsPath(workbook);
  path.replace_filename(FsPath(Utf8OfPath(path.stem()) + "-历史.csv"));
  return Utf8OfPath(path);
}

std::string HistoryLine(const std::string& date, const std::string& time, const std::string& site,
                        const std::string& engine, const std::string& keyword,
                        const std::string& cell) {
  const std::string first = cell.substr(0, cell.find(','));
  const bool found = !cell.empty() && cell != "?";
  const char* outcome = cell.empty() ? "失败" : found ? "找到" : "未找到";
  return Field(date) + "," + Field(time) + "," + Field(site) + "," + Field(engine) + "," +
         Field(keyword) + "," + (found ? Field(first) : "") + "," + Field(cell) + "," + outcome +
         "\r\n";
}

std::vector<std::string> WriteHistory(WorkbookConnection& connection, double run_date) {
  std::vector<std::string> lines;
  std::string path;
  try {
    path = HistoryPathFor(connection.FilePath());
    const double run_day = DateOnly(run_date);
    std::vector<std::string> unreadable;
    bool written = false;
    std::error_code ec;
    const bool exists = std::filesystem::exists(FsPath(path), ec);
    const std::uint64_t size = exists ? std::filesystem::file_size(FsPath(path), ec) : 0;
    std::optional<FileTail> tail;
    std::optional<std::uint64_t> cut;
    if (exists && !ec) {
      std::ifstream in(FsPath(path), std::ios::binary);
      tail = ReadTail(in, size);
      // Only a run on the last day or later finds every line it replaces at
      // the end; an earlier one (the clock went back) writes the file whole.
      if (tail && tail->last_day && *tail->last_day <= run_day) {
        cut = TrailingDaysStart(in, size, *tail->last_day);
      }
    }
    if (exists && !tail && size > 0) {
      const std::string aside = AsideName(path);
      std::filesystem::rename(FsPath(path), FsPath(aside), ec);
      if (ec) {
        return {Cp936Text("历史文件") + WrapArgument(Utf8ToCp936(path)) +
                Cp936Text("已损坏，也无法改名，没有更新；请把它移走...")};
      }
      lines.push_back(Cp936Text("历史文件") + WrapArgument(Utf8ToCp936(path)) +
                      Cp936Text("已损坏，已改名为") + WrapArgument(Utf8ToCp936(aside)) +
                      Cp936Text("，并按工作簿重新写出..."));
    }
    if (cut) {
      written = ReplaceTail(connection, path, *cut, *tail->last_day, unreadable);
    } else {
      WriteWhole(connection, path, unreadable);
      written = true;
    }
    lines.insert(lines.end(), unreadable.begin(), unreadable.end());
    if (written) return lines;
  } catch (const std::exception&) {
    // Reported below; the run's results are not touched.
  }
  lines.push_back(Cp936Text("无法写入历史文件") + WrapArgument(Utf8ToCp936(path)) +
                  Cp936Text("..."));
  return lines;
}

}  // namespace korvan
