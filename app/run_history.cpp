#include "app/run_history.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <tuple>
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
#include "workbook/companion_files.h"
#include "workbook/disk/atomic_replace.h"
#include "workbook/disk/workbook_error.h"
#include "workbook/workbook_saver.h"

namespace korvan {

namespace {

constexpr std::string_view kStart =
    "\xEF\xBB\xBF"
    "日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果\r\n";

// Set-aside copies of a damaged file kept at most: the first (the file as
// it was before anything went wrong) and the latest ones.
constexpr std::size_t kKeptAside = 3;

// What the file is read by at a time.
constexpr std::size_t kChunk = 1 << 20;

// A field as the file holds it, unquoted: with a leading apostrophe where a
// spreadsheet would see a formula.
std::string Guarded(const std::string& text) {
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  return formula ? "'" + text : text;
}

// A field as CSV holds it: guarded, and quoted when it has a comma, a quote
// or a line end or was guarded.
std::string Field(const std::string& text) {
  const std::string shown = Guarded(text);
  if (shown == text && shown.find_first_of(",\"\r\n") == std::string::npos) return shown;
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

// Lines of the history with the day they record.
struct DayLines {
  double day = 0;
  std::string lines;
};

// The lines of one day's row of a site and engine, with what tells them
// apart as the file holds it. `day` is nothing for a date that is not a day.
struct RowLines {
  std::optional<double> day;
  std::string site;
  std::string engine;
  std::string lines;
};

// The workbook's rows, a sheet at a time (a workbook may hold only one
// sheet's cells at a time). Each row whose day (nothing when its date is
// not a day) `wanted` takes is handed to `take` as RowLines. The rows of
// one day and engine on a sheet (an older korvan appended a second one
// when the clock had gone back) are handed as one, each keyword with the
// last answer they hold, so that a keyword appears once a day. A sheet that
// cannot be read gets a console line in `unreadable`.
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
    const auto text = [cells](std::size_t r, std::size_t c) {
      const auto& row = cells->rows[r];
      return c < row.size() ? CellText(row[c]) : std::string();
    };
    // The rows of each day and engine, in the order of their first.
    std::map<std::pair<double, std::string>, std::size_t> group_of;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t r = 1; r < cells->rows.size(); ++r) {
      const std::string engine = text(r, engine_col);
      const std::string date = text(r, date_col);
      if (date.empty() || engine.empty()) continue;
      const std::optional<double> day = ParseDateYmd(date);
      if (!wanted(day)) continue;
      if (day) {
        const auto [at, added] = group_of.try_emplace({*day, engine}, groups.size());
        if (!added) {
          groups[at->second].push_back(r);
          continue;
        }
      }
      groups.push_back({r});
    }
    for (const std::vector<std::size_t>& rows : groups) {
      const std::string engine = text(rows[0], engine_col);
      RowLines row{ParseDateYmd(text(rows[0], date_col)), Guarded(site), Guarded(engine), {}};
      for (std::size_t c = 3; c < header.size(); ++c) {
        if (header[c].empty()) continue;
        std::size_t answered = rows.back();  // the last row with an answer
        for (std::size_t r : rows) {
          if (!text(r, c).empty()) answered = r;
        }
        row.lines += HistoryLine(text(answered, date_col), text(answered, time_col), site, engine,
                                 keywords[c], text(answered, c));
      }
      take(std::move(row));
    }
  }
}

// The records of a history file from an offset on, one at a time: a line,
// or several when a quoted field holds line breaks (a keyword written in
// two lines of its cell).
class RecordReader {
 public:
  RecordReader(std::ifstream& in, std::uint64_t offset) : in_(in), base_(offset) {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
  }

  // The next whole record, its line end included, and where it begins;
  // false at the end of the file. The text lasts until the next call.
  bool Next(std::string_view& record, std::uint64_t& offset) {
    std::size_t at = pos_;
    bool quoted = false;
    while (true) {
      const std::size_t end = buffer_.find('\n', at);
      if (end == std::string::npos) {
        buffer_.erase(0, pos_);
        base_ += pos_;
        at -= pos_;
        pos_ = 0;
        const std::size_t had = buffer_.size();
        buffer_.resize(had + kChunk);
        in_.read(buffer_.data() + had, static_cast<std::streamsize>(kChunk));
        buffer_.resize(had + static_cast<std::size_t>(in_.gcount()));
        if (buffer_.size() == had) return false;
        continue;
      }
      if (std::count(buffer_.begin() + static_cast<std::ptrdiff_t>(at),
                     buffer_.begin() + static_cast<std::ptrdiff_t>(end), '"') %
              2 !=
          0) {
        quoted = !quoted;
      }
      at = end + 1;
      if (!quoted) {
        record = std::string_view(buffer_).substr(pos_, at - pos_);
        offset = base_ + pos_;
        pos_ = at;
        return true;
      }
    }
  }

  // The file ends within a record: it was cut.
  bool Unended() const { return pos_ < buffer_.size(); }

 private:
  std::ifstream& in_;
  std::uint64_t base_;  // the offset of buffer_[0]
  std::string buffer_;
  std::size_t pos_ = 0;  // where the next record begins in buffer_
};

// The first `count` fields of a record, unquoted as CSV writes them.
std::vector<std::string> Fields(std::string_view record, std::size_t count) {
  if (record.ends_with('\n')) record.remove_suffix(1);
  if (record.ends_with('\r')) record.remove_suffix(1);
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (fields.size() < count) {
    std::string field;
    if (at < record.size() && record[at] == '"') {
      for (++at; at < record.size();) {
        if (record[at] != '"') {
          field += record[at++];
        } else if (at + 1 < record.size() && record[at + 1] == '"') {
          field += '"';
          at += 2;
        } else {
          ++at;  // the closing quote
          break;
        }
      }
    }
    const std::size_t comma = record.find(',', at);
    field += record.substr(at, comma == std::string_view::npos ? comma : comma - at);
    fields.push_back(std::move(field));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return fields;
}

std::optional<double> DayOfRecord(std::string_view record) {
  if (record.starts_with('"')) return ParseDateYmd(Fields(record, 1)[0]);
  return ParseDateYmd(record.substr(0, record.find_first_of(",\r\n")));
}

// What one reading of a history file tells: whether it is sound, its newest
// day, and where the lines a write replaces begin and whether only such
// lines follow (the file in day order at its end). A file sorted otherwise
// (by 网站 in a spreadsheet) has other lines after them.
struct FileScan {
  bool sound = false;  // the header first and a whole record last
  bool any_record = false;
  std::uint64_t end = 0;
  std::optional<double> newest;
  std::uint64_t newest_start = 0;          // the first line of the newest day
  bool newest_last = true;                 // only lines of that day after it
  std::optional<std::uint64_t> run_start;  // the first line of the run's day or later
  bool run_last = true;                    // only such lines after it
};

FileScan ScanFile(std::ifstream& in, std::uint64_t size, double run_day) {
  FileScan scan;
  scan.end = size;
  std::string start(kStart.size(), '\0');
  if (size < kStart.size() || !in.read(start.data(), static_cast<std::streamsize>(start.size())) ||
      start != kStart) {
    return scan;
  }
  RecordReader reader(in, kStart.size());
  std::string_view record;
  std::uint64_t offset = 0;
  // A line that begins with the same "yyyy/mm/dd," as the one before is of
  // its day: most lines are, and are not parsed again.
  std::string last_lead;
  std::optional<double> day;
  while (reader.Next(record, offset)) {
    scan.any_record = true;
    const std::string_view lead = record.substr(0, 11);
    if (lead != last_lead || !lead.ends_with(',')) {
      day = DayOfRecord(record);
      last_lead = lead;
    }
    if (day && (!scan.newest || *day > *scan.newest)) {
      scan.newest = day;
      scan.newest_start = offset;
      scan.newest_last = true;
    } else if (scan.newest && (!day || *day < *scan.newest)) {
      scan.newest_last = false;
    }
    if (day && *day >= run_day) {
      if (!scan.run_start) scan.run_start = offset;
    } else if (scan.run_start) {
      scan.run_last = false;
    }
  }
  scan.sound = !reader.Unended();
  return scan;
}

// A line of the file that a write may replace.
struct HeldLine {
  double day = 0;
  std::string site;
  std::string engine;
  std::string bytes;
};

// The file's lines of the days from `from` on, read from `offset`.
std::vector<HeldLine> ReadHeld(const std::string& path, std::uint64_t offset, double from) {
  std::ifstream in(FsPath(path), std::ios::binary);
  RecordReader reader(in, offset);
  std::vector<HeldLine> held;
  std::string_view record;
  while (reader.Next(record, offset)) {
    const std::optional<double> day = DayOfRecord(record);
    if (!day || *day < from) continue;
    std::vector<std::string> fields = Fields(record, 4);
    fields.resize(4);
    held.push_back({*day, std::move(fields[2]), std::move(fields[3]), std::string(record)});
  }
  return held;
}

// The lines of the days from `from` on as they are to be: the workbook's
// rows of those days, and the file's lines of a day, site and engine of
// which the workbook holds no row (kept, with their days in `kept_days`: a
// line is never lost for want of a row, as when a day's results went to a
// copy beside the workbook). In day order, kept lines first within a day.
std::vector<DayLines> Merge(std::vector<HeldLine> held, std::vector<RowLines> rows,
                            std::set<double>& kept_days) {
  std::set<std::tuple<double, std::string, std::string>> in_book;
  for (const RowLines& row : rows) in_book.emplace(*row.day, row.site, row.engine);
  std::vector<DayLines> merged;
  for (HeldLine& line : held) {
    if (in_book.count({line.day, line.site, line.engine})) continue;
    kept_days.insert(line.day);
    merged.push_back({line.day, std::move(line.bytes)});
  }
  for (RowLines& row : rows) merged.push_back({*row.day, std::move(row.lines)});
  std::stable_sort(merged.begin(), merged.end(),
                   [](const DayLines& a, const DayLines& b) { return a.day < b.day; });
  return merged;
}

// The order of the copies set aside beside a history by the part of their
// name after "<stem>.损坏-": "yyyymmdd-hhmmss", then "-n" for the n-th of a
// second, by the number's length and the number.
using AsideKey = std::tuple<std::string, std::size_t, std::string>;

AsideKey KeyOfAside(const std::string& stamp) { return {stamp.substr(0, 15), stamp.size(), stamp}; }

// The copies set aside beside `path`, oldest first.
std::vector<std::pair<AsideKey, std::filesystem::path>> AsideCopies(const std::string& path) {
  const std::string prefix = Utf8OfPath(FsPath(path).stem()) + ".损坏-";
  std::vector<std::pair<AsideKey, std::filesystem::path>> aside;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(FolderOf(path), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = Utf8OfPath(it->path().filename());
    if (!name.starts_with(prefix) || !name.ends_with(".csv")) continue;
    aside.emplace_back(KeyOfAside(name.substr(prefix.size(), name.size() - prefix.size() - 4)),
                       it->path());
  }
  std::sort(aside.begin(), aside.end());
  return aside;
}

// Sets the damaged `path` aside as "<stem>.损坏-yyyymmdd-hhmmss[-n].csv",
// a name not taken that comes after every copy set aside before, and keeps
// at most kKeptAside copies: the first and the latest. The copy's name, or
// empty when the file could not be renamed.
std::string SetAside(const std::string& path) {
  std::vector<std::pair<AsideKey, std::filesystem::path>> before = AsideCopies(path);
  const std::time_t now = std::time(nullptr);
  char time_text[32];
  std::strftime(time_text, sizeof time_text, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::filesystem::path aside = FsPath(path);
  const std::string stem = Utf8OfPath(aside.stem());
  std::error_code ec;
  for (int n = 1;; ++n) {
    const std::string stamp = time_text + (n > 1 ? "-" + std::to_string(n) : "");
    aside.replace_filename(FsPath(stem + ".损坏-" + stamp + ".csv"));
    const bool later = before.empty() || KeyOfAside(stamp) > before.back().first;
    if ((later || n >= 100) && !std::filesystem::exists(aside, ec)) break;
  }
  std::filesystem::rename(FsPath(path), aside, ec);
  if (ec) return {};
  for (std::size_t i = 1; i + kKeptAside - 1 < before.size() + 1; ++i) {
    std::filesystem::remove(before[i].second, ec);
  }
  return Utf8OfPath(aside);
}

bool WriteAll(std::FILE* file, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool WriteLines(std::FILE* file, const std::vector<DayLines>& lines) {
  bool written = true;
  for (const DayLines& line : lines) written = written && WriteAll(file, line.lines);
  return written;
}

// `path` replaced in one step by the header and what `body` writes (false
// when a write failed). Throws WorkbookError when it cannot be written.
template <typename Body>
void ReplaceWhole(const std::string& path, const std::string& mode_source, Body body) {
  RemoveStaleTemporaries(path);
  ReplaceFileAtomically(path, mode_source, [&](const std::string& temporary) {
    std::FILE* file = OpenFileToWrite(temporary, false);
    if (file == nullptr) throw WorkbookError("cannot write " + temporary);
    const bool written = WriteAll(file, kStart) && body(file);
    if (std::fclose(file) != 0 || !written) throw WorkbookError("cannot write " + temporary);
  });
}

// The whole history from the workbook alone into `path`, replacing it in
// one step. The lines of the newest day go last, so that a later write
// finds them all at the end. Throws WorkbookError when it cannot be
// written.
void WriteWhole(WorkbookConnection& connection, const std::string& path,
                std::vector<std::string>& unreadable) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(FsPath(path), ec);
  ReplaceWhole(path, exists ? path : connection.FilePath(), [&](std::FILE* file) {
    bool written = true;
    std::vector<DayLines> newest;
    std::optional<double> newest_day;
    EachRow(
        connection, [](std::optional<double>) { return true; },
        [&](RowLines row) {
          if (row.day && (!newest_day || *row.day > *newest_day)) {
            written = WriteLines(file, newest) && written;
            newest.clear();
            newest_day = row.day;
          }
          if (row.day && *row.day == *newest_day) {
            newest.push_back({*row.day, std::move(row.lines)});
          } else {
            written = WriteAll(file, row.lines) && written;
          }
        },
        unreadable);
    return WriteLines(file, newest) && written;
  });
}

// The lines from `cut` on replaced by `lines`. The file is cut first: a
// write that stops half-way leaves a sound file whose next write catches
// up (every line after the cut comes from the workbook).
bool ReplaceTail(const std::string& path, std::uint64_t cut, const std::vector<DayLines>& lines) {
  std::error_code ec;
  std::filesystem::resize_file(FsPath(path), cut, ec);
  if (ec) return false;
  std::FILE* file = OpenFileToWrite(path, true);
  if (file == nullptr) return false;
  const bool written = WriteLines(file, lines);
  return std::fclose(file) == 0 && written;
}

// Writes the file's records that are not of the days from `from` on, as
// they stand.
bool CopyOlder(const std::string& path, double from, std::FILE* file) {
  std::ifstream in(FsPath(path), std::ios::binary);
  RecordReader reader(in, kStart.size());
  std::string_view record;
  std::uint64_t offset = 0;
  bool written = true;
  while (reader.Next(record, offset)) {
    const std::optional<double> day = DayOfRecord(record);
    if (!day || *day < from) written = WriteAll(file, record) && written;
  }
  return written && !in.bad();
}

// Brings a sound history with lines up to date: the lines of the days from
// its newest on (from the run's day on when the clock went back before it)
// are merged with the workbook's rows of those days. A file whose lines of
// those days are all at its end gets them replaced there; one sorted
// otherwise, or with lines kept that no later write could bring back, is
// written whole in one step, its older lines as they stand and these after
// them. False when the file could not be written.
bool BringUpToDate(WorkbookConnection& connection, const std::string& path, const FileScan& scan,
                   double run_day, std::set<double>& kept_days,
                   std::vector<std::string>& unreadable) {
  double from = run_day;
  std::uint64_t cut = scan.end;
  bool in_order = true;
  if (scan.newest && *scan.newest <= run_day) {
    from = *scan.newest;
    cut = scan.newest_start;
    in_order = scan.newest_last;
  } else if (scan.newest) {
    cut = *scan.run_start;
    in_order = scan.run_last;
  }
  std::vector<HeldLine> held = ReadHeld(path, in_order ? cut : kStart.size(), from);
  std::vector<RowLines> rows;
  EachRow(
      connection, [from](std::optional<double> day) { return day && *day >= from; },
      [&rows](RowLines row) { rows.push_back(std::move(row)); }, unreadable);
  const std::vector<DayLines> merged = Merge(std::move(held), std::move(rows), kept_days);
  if (in_order && kept_days.empty()) return ReplaceTail(path, cut, merged);
  ReplaceWhole(path, path, [&](std::FILE* file) {
    return CopyOlder(path, from, file) && WriteLines(file, merged);
  });
  return true;
}

// The newest copy beside `workbook` that a save which could not go over it
// wrote (a full file-system name, as the end line names it), or empty.
std::string NewestSideCopy(const std::string& workbook) {
  const std::filesystem::path book = FsPath(workbook);
  const std::string own = Utf8OfPath(book.filename());
  std::string newest;
  std::filesystem::file_time_type newest_time;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(FolderOf(workbook), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = Utf8OfPath(it->path().filename());
    if (name == own || name == own + ".bak" || !IsNameOfSavedFile(workbook, name)) continue;
    std::error_code time_error;
    const auto written = it->last_write_time(time_error);
    if (time_error || (!newest.empty() && written <= newest_time)) continue;
    const std::filesystem::path full = std::filesystem::absolute(it->path(), time_error);
    newest = Utf8OfPath(time_error ? it->path() : full.lexically_normal());
    newest_time = written;
  }
  return newest;
}

// The line that tells of the days the history kept though the workbook
// lacks their rows (code page 936).
std::string KeptDaysLine(const std::string& path, const std::string& workbook,
                         const std::set<double>& days) {
  std::string listed;
  for (double day : days) listed += (listed.empty() ? "" : "、") + FormatDateYmd(day);
  std::string line = Cp936Text("历史文件") + WrapArgument(Utf8ToCp936(path)) +
                     Cp936Text("保留了Excel文件中没有的") + WrapArgument(Utf8ToCp936(listed)) +
                     Cp936Text("的结果");
  const std::string copy = NewestSideCopy(workbook);
  if (copy.empty()) return line + "...";
  return line + Cp936Text("；Excel文件没有写入时结果保存在副本") + WrapArgument(Utf8ToCp936(copy)) +
         Cp936Text("中，需要时请把其中的行复制到Excel文件...");
}

}  // namespace

std::string HistoryPathFor(const std::string& workbook) {
  return CompanionPath(workbook, kHistorySuffix);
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
    std::error_code ec;
    const bool exists = std::filesystem::exists(FsPath(path), ec);
    const std::uint64_t size = exists ? std::filesystem::file_size(FsPath(path), ec) : 0;
    FileScan scan;
    if (exists && !ec && size > 0) {
      std::ifstream in(FsPath(path), std::ios::binary);
      scan = ScanFile(in, size, run_day);
    }
    if (exists && !scan.sound && size > 0) {
      const std::string aside = SetAside(path);
      if (aside.empty()) {
        return {Cp936Text("历史文件") + WrapArgument(Utf8ToCp936(path)) +
                Cp936Text("已损坏，也无法改名，没有更新；请把它移走...")};
      }
      lines.push_back(Cp936Text("历史文件") + WrapArgument(Utf8ToCp936(path)) +
                      Cp936Text("已损坏，已改名为") + WrapArgument(Utf8ToCp936(aside)) +
                      Cp936Text("，并按工作簿重新写出..."));
    }
    bool written = true;
    std::set<double> kept_days;
    if (scan.sound && scan.any_record) {
      written = BringUpToDate(connection, path, scan, run_day, kept_days, unreadable);
    } else {
      WriteWhole(connection, path, unreadable);
    }
    if (written && !kept_days.empty()) {
      lines.push_back(KeptDaysLine(path, connection.FilePath(), kept_days));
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
