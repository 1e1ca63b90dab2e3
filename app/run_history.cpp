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

#include "app/cell_details.h"
#include "app/history_records.h"
#include "app/keyword_workbook.h"
#include "engines/engine.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "platform/sys/file_bytes.h"
#include "platform/sys/wide_text.h"
#include "query/messages.h"
#include "query/query_thread.h"
#include "reading/answer_cell.h"
#include "text/string_helpers.h"
#include "workbook/cell_text.h"
#include "workbook/companion_files.h"
#include "workbook/disk/atomic_replace.h"
#include "workbook/disk/workbook_error.h"
#include "workbook/workbook_saver.h"

namespace korvan {

namespace {

// What the file is compared with its new lines by at a time.
constexpr std::size_t kSameChunk = 1 << 16;

// Set-aside copies of a damaged file kept at most: the first (the file as
// it was before anything went wrong) and the latest ones.
constexpr std::size_t kKeptAside = 3;

// A field as the file holds it, unquoted: with a leading apostrophe where a
// spreadsheet would see a formula.
std::string Guarded(const std::string& text) {
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  return formula ? "'" + text : text;
}

// The text of a 全部名次 that keeps each ask of an answer ("2/?/3");
// empty for a cell.
std::string AsksOf(std::string_view text) {
  return AskShare(text).Asked > 0 ? std::string(text) : std::string();
}

// The cell of an answer asked several times, from each ask's place: the
// best place, as the run wrote it.
std::string CellOfAsks(std::string_view asks) {
  std::vector<TAnswerCell> cells;
  for (std::size_t at = 0, slash; at <= asks.size(); at = slash + 1) {
    slash = std::min(asks.find('/', at), asks.size());
    cells.push_back({std::string(asks.substr(at, slash - at)), {}, {}});
  }
  return CombineAsks(cells).Text;
}

// Whether a spreadsheet opening the file would read `text` as a date:
// digits and slashes only ("1/2/3", each ask of an answer citing the site).
bool ReadsAsDate(std::string_view text) {
  return text.find('/') != std::string_view::npos &&
         text.find_first_not_of("0123456789/") == std::string_view::npos;
}

// A field as CSV holds it: guarded (also against a date, for `dates`), and
// quoted when it has a comma, a quote or a line end or was guarded.
std::string Field(const std::string& text, bool dates = false) {
  const std::string shown = dates && ReadsAsDate(text) ? "'" + text : Guarded(text);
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

// What tells a keyword's line apart on a day: its site, engine and
// keyword as the file holds them (guarded).
using LineKey = std::tuple<double, std::string, std::string, std::string>;

// What a line holds besides its cell, and the cell it was written for.
struct HeldDetail {
  std::string cell;  // 全部名次 as the file holds it
  TCellDetail detail;
  bool taken = false;
};

// What this execution noted of the cell it wrote in keyword column
// `column` of `engine`'s row of `day` (UTF-8) on the sheet of `host` (code
// page 936, lower-cased), in UTF-8; nothing when it wrote none.
std::optional<TCellDetail> Noted(const std::string& host, const std::string& engine, double day,
                                 const std::string& column) {
  const TCellDetail* noted = FindCellDetail(host, Utf8ToCp936(engine), day, Utf8ToCp936(column));
  if (noted == nullptr) return std::nullopt;
  return TCellDetail{Cp936ToUtf8(noted->Address), Cp936ToUtf8(noted->Asks)};
}

// The details of a day's cells that this execution wrote: empty when it
// wrote none (a day written by an earlier execution).
struct NotedDetails {
  TCellDetail operator()(const LineKey&, const std::string& host, const std::string& engine,
                         double day, const std::string& column, const std::string&) const {
    return Noted(host, engine, day, column).value_or(TCellDetail());
  }
};

// The workbook's rows, a sheet at a time (a workbook may hold only one
// sheet's cells at a time). Each row whose day (nothing when its date is
// not a day) `wanted` takes is handed to `take` as RowLines. The rows of
// one day and engine on a sheet (an older korvan appended a second one
// when the clock had gone back) are handed as one, each keyword with the
// last answer they hold, so that a keyword appears once a day. `details`
// gives what a line holds besides its cell. A sheet that cannot be read
// gets a console line in `unreadable`.
template <typename Wanted, typename Take, typename Details>
void EachRow(WorkbookConnection& connection, Wanted wanted, Take take, const Details& details,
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
    const std::string host = LowerAscii(SheetHost(schema[sheet].TableName));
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
        const std::string cell = text(answered, c);
        const TCellDetail detail =
            row.day ? details(LineKey{*row.day, row.site, row.engine, Guarded(keywords[c])}, host,
                              engine, *row.day, header[c], cell)
                    : TCellDetail();
        row.lines += HistoryLine(text(answered, date_col), text(answered, time_col), site, engine,
                                 keywords[c], cell, detail);
      }
      take(std::move(row));
    }
  }
}

// What one reading of a history file tells: whether it is sound, its newest
// day, and where the lines a write replaces begin and whether only such
// lines follow (the file in day order at its end). A file sorted otherwise
// (by 网站 in a spreadsheet) has other lines after them.
struct FileScan {
  bool sound = false;  // the header first and a whole record last
  bool any_record = false;
  bool without_address = false;     // written before the column 网址
  std::uint64_t records_start = 0;  // the end of the header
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
  // The older header is the newer one's first bytes and a line end.
  std::string start(kHistoryStart.size(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  if (start.starts_with(kHistoryStart)) {
    scan.records_start = kHistoryStart.size();
  } else if (start.starts_with(kHistoryStartWithoutAddress)) {
    scan.records_start = kHistoryStartWithoutAddress.size();
    scan.without_address = true;
  } else {
    return scan;
  }
  THistoryRecords reader(in, scan.records_start);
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
      day = HistoryRecordDay(record);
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

// A record of a file written before the column 网址, with it (empty).
std::string WithAddress(std::string_view record) {
  if (record.ends_with('\n')) record.remove_suffix(1);
  if (record.ends_with('\r')) record.remove_suffix(1);
  return std::string(record) + ",\r\n";
}

// A line of the file that a write may replace.
struct HeldLine {
  double day = 0;
  std::string site;
  std::string engine;
  std::string bytes;
  std::uint64_t end = 0;  // where the next record begins in the file
  bool detailed = false;  // it holds what the workbook lacks: 网址 or each ask
};

// The file's lines of the days from `from` on, read from `offset`, and what
// they hold besides their cells by day, site, engine and keyword in
// `details` (in the file's order: a keyword of two columns has two).
std::vector<HeldLine> ReadHeld(const std::string& path, std::uint64_t offset, double from,
                               bool without_address,
                               std::map<LineKey, std::vector<HeldDetail>>& details) {
  std::ifstream in(FsPath(path), std::ios::binary);
  THistoryRecords reader(in, offset);
  std::vector<HeldLine> held;
  std::string_view record;
  while (reader.Next(record, offset)) {
    const std::optional<double> day = HistoryRecordDay(record);
    if (!day || *day < from) continue;
    std::vector<std::string> fields = HistoryFields(record, hcCount);
    fields.resize(hcCount);
    const std::string asks = AsksOf(UnguardedField(fields[hcCell]));
    const bool detailed = !fields[hcAddress].empty() || !asks.empty();
    details[{*day, fields[hcSite], fields[hcEngine], fields[hcKeyword]}].push_back(
        {fields[hcCell], {std::move(fields[hcAddress]), asks}, false});
    held.push_back({*day, std::move(fields[hcSite]), std::move(fields[hcEngine]),
                    without_address ? WithAddress(record) : std::string(record),
                    offset + record.size(), detailed});
  }
  return held;
}

// The details of a day's cells: this execution's where it wrote the cell,
// else what the file held for the same day, site, engine and keyword when
// its line was of the same cell (a day written by an earlier execution, or
// a re-query that left this cell alone).
struct KeptDetails {
  std::map<LineKey, std::vector<HeldDetail>>& held;

  TCellDetail operator()(const LineKey& key, const std::string& host, const std::string& engine,
                         double day, const std::string& column, const std::string& cell) const {
    if (std::optional<TCellDetail> noted = Noted(host, engine, day, column)) return *noted;
    const auto found = held.find(key);
    if (found == held.end()) return {};
    for (HeldDetail& line : found->second) {
      if (line.taken) continue;
      const bool same = line.detail.Asks.empty() ? line.cell == Guarded(cell)
                                                 : CellOfAsks(line.detail.Asks) == cell;
      if (!same) continue;
      line.taken = true;
      return line.detail;
    }
    return {};
  }
};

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
    const bool written = WriteAll(file, kHistoryStart) && body(file);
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
        NotedDetails(), unreadable);
    return WriteLines(file, newest) && written;
  });
}

// The bytes from `cut` on replaced by `text`. The file is cut first: a
// write that stops half-way leaves a file whose next write catches up from
// the workbook (the caller cuts no line holding what the workbook lacks),
// or one whose cut last line sets it aside whole.
bool ReplaceTail(const std::string& path, std::uint64_t cut, std::string_view text) {
  std::error_code ec;
  std::filesystem::resize_file(FsPath(path), cut, ec);
  if (ec) return false;
  std::FILE* file = OpenFileToWrite(path, true);
  if (file == nullptr) return false;
  const bool written = WriteAll(file, text);
  return std::fclose(file) == 0 && written;
}

// How many of `text`'s first bytes the file holds from `offset` on.
std::size_t SameBytes(const std::string& path, std::uint64_t offset, std::string_view text) {
  std::ifstream in(FsPath(path), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string held(std::min<std::size_t>(text.size(), kSameChunk), '\0');
  std::size_t same = 0;
  while (same < text.size()) {
    in.read(held.data(), static_cast<std::streamsize>(std::min(held.size(), text.size() - same)));
    const auto got = static_cast<std::size_t>(in.gcount());
    const auto differs =
        std::mismatch(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(got),
                      text.begin() + static_cast<std::ptrdiff_t>(same));
    same += static_cast<std::size_t>(differs.first - held.begin());
    if (differs.first != held.begin() + static_cast<std::ptrdiff_t>(got) || got == 0) break;
  }
  return same;
}

// Writes the file's records from `offset` on that are not of the days from
// `from` on, as they stand; with an empty 网址 when the file was written
// before that column.
bool CopyOlder(const std::string& path, std::uint64_t offset, double from, bool without_address,
               std::FILE* file) {
  std::ifstream in(FsPath(path), std::ios::binary);
  THistoryRecords reader(in, offset);
  std::string_view record;
  bool written = true;
  while (reader.Next(record, offset)) {
    const std::optional<double> day = HistoryRecordDay(record);
    if (day && *day >= from) continue;
    written =
        (without_address ? WriteAll(file, WithAddress(record)) : WriteAll(file, record)) && written;
  }
  return written && !in.bad();
}

// Brings a sound history with lines up to date: the lines of the days from
// its newest on (from the run's day on when the clock went back before it)
// are merged with the workbook's rows of those days. A file whose lines of
// those days are all at its end gets them replaced there from the first
// byte that changes; one sorted otherwise, written before the column 网址,
// or of which a line to be replaced holds what the workbook lacks (lines
// kept for want of a row, an address, each ask) is written whole in one
// step, its older lines as they stand and these after them. False when the
// file could not be written.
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
  in_order = in_order && !scan.without_address;
  std::map<LineKey, std::vector<HeldDetail>> details;
  std::vector<HeldLine> held =
      ReadHeld(path, in_order ? cut : scan.records_start, from, scan.without_address, details);
  std::vector<RowLines> rows;
  EachRow(
      connection, [from](std::optional<double> day) { return day && *day >= from; },
      [&rows](RowLines row) { rows.push_back(std::move(row)); }, KeptDetails{details}, unreadable);
  std::vector<std::uint64_t> detailed_ends;
  for (const HeldLine& line : held) {
    if (line.detailed) detailed_ends.push_back(line.end);
  }
  const std::vector<DayLines> merged = Merge(std::move(held), std::move(rows), kept_days);
  if (in_order && kept_days.empty()) {
    std::string tail;
    for (const DayLines& line : merged) tail += line.lines;
    const std::uint64_t same = cut + SameBytes(path, cut, tail);
    if (std::none_of(detailed_ends.begin(), detailed_ends.end(),
                     [same](std::uint64_t end) { return end > same; })) {
      if (same == scan.end && same - cut == tail.size()) return true;  // nothing changed
      return ReplaceTail(path, same, std::string_view(tail).substr(same - cut));
    }
  }
  ReplaceWhole(path, path, [&](std::FILE* file) {
    return CopyOlder(path, scan.records_start, from, scan.without_address, file) &&
           WriteLines(file, merged);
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
                        const std::string& cell, const TCellDetail& detail) {
  const std::string first = cell.substr(0, cell.find(','));
  const bool found = !cell.empty() && cell != "?" && cell != "-";
  const char* outcome = cell.empty() ? "失败" : found ? "找到" : "未找到";
  const std::string all = detail.Asks.empty() ? Field(cell) : Field(detail.Asks, true);
  return Field(date) + "," + Field(time) + "," + Field(site) + "," + Field(engine) + "," +
         Field(keyword) + "," + (found ? Field(first) : "") + "," + all + "," + outcome + "," +
         Field(detail.Address) + "\r\n";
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
