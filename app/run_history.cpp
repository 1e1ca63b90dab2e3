#include "app/run_history.h"

#include <cstdio>
#include <filesystem>

#include "app/keyword_workbook.h"
#include "engines/engine.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "platform/sys/file_bytes.h"
#include "platform/sys/wide_text.h"
#include "query/messages.h"
#include "query/query_thread.h"
#include "workbook/cell_text.h"

namespace korvan {

TRunHistory RunHistory;

namespace {

constexpr const char* kHeader = "日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果\r\n";
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// A field as CSV holds it: quoted when it has a comma, a quote or a line end.
std::string Field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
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

// Writes every line of the workbook's sheets, in sheet and row order, a
// sheet at a time (a workbook may hold only one sheet's cells at a time).
// False when a write fails.
bool WriteWholeHistory(WorkbookConnection& connection, std::FILE* file) {
  const auto schema = connection.TableSchema();
  std::string lines;
  for (std::size_t sheet = 0; sheet < schema.size(); ++sheet) {
    const std::string site = Cp936ToUtf8(SheetHost(schema[sheet].TableName));
    const SheetCells& cells = connection.Cells(static_cast<int>(sheet));
    if (cells.rows.empty()) continue;
    std::vector<std::string> header;
    for (const Cell& cell : cells.rows[0]) header.push_back(CellText(cell));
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
    lines.clear();
    for (std::size_t r = 1; r < cells.rows.size(); ++r) {
      const auto& row = cells.rows[r];
      const auto text = [&row](std::size_t c) { return c < row.size() ? CellText(row[c]) : ""; };
      const std::string date = text(date_col);
      const std::string engine = text(engine_col);
      if (date.empty() || engine.empty()) continue;
      const std::string time = text(time_col);
      for (std::size_t c = 3; c < header.size(); ++c) {
        if (!header[c].empty())
          lines += HistoryLine(date, time, site, engine, keywords[c], text(c));
      }
    }
    if (std::fwrite(lines.data(), 1, lines.size(), file) != lines.size()) return false;
  }
  return true;
}

}  // namespace

void TRunHistory::Note(const std::string& site, const std::string& engine,
                       const std::string& column, const std::string& result, double date_time) {
  outcomes_[{FormatDateYmd(date_time), site, engine, KeywordOfColumn(column)}] = {
      FormatTimeHms(date_time), result};
}

std::vector<std::string> TRunHistory::Lines() const {
  std::vector<std::string> lines;
  for (const auto& [key, outcome] : outcomes_) {
    const auto& [date, site, engine, keyword] = key;
    lines.push_back(HistoryLine(date, outcome.first, Cp936ToUtf8(site), Cp936ToUtf8(engine),
                                Cp936ToUtf8(keyword), Cp936ToUtf8(outcome.second)));
  }
  return lines;
}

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

std::string WriteHistory(WorkbookConnection& connection, const TRunHistory& history) {
  const std::string path = HistoryPathFor(connection.FilePath());
  std::error_code ec;
  const bool whole = !std::filesystem::exists(FsPath(path), ec);
  if (!whole && history.Empty()) return {};
  std::FILE* file = OpenFileToWrite(path, !whole);
  bool written = file != nullptr;
  if (file != nullptr) {
    if (whole) {
      written = std::fputs(kByteOrderMark, file) >= 0 && std::fputs(kHeader, file) >= 0 &&
                WriteWholeHistory(connection, file);
    } else {
      for (const std::string& line : history.Lines()) {
        written = written && std::fwrite(line.data(), 1, line.size(), file) == line.size();
      }
    }
    written = std::fclose(file) == 0 && written;
  }
  if (written) return {};
  // A history cut short would be appended to for good: it goes, and is
  // written whole the next time.
  if (whole) std::filesystem::remove(FsPath(path), ec);
  return Cp936Text("无法写入历史文件") + WrapArgument(Utf8ToCp936(path)) + Cp936Text("...");
}

}  // namespace korvan
