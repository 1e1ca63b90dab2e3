// The history beside the workbook for pivot tables and charts of one's own:
// "<workbook stem>-历史.csv", UTF-8 with a byte-order mark (so that Excel
// reads it right), one line per site, engine, day and keyword with the
// columns 日期, 时间, 网站, 搜索引擎, 关键字, 名次 (the first rank; empty for
// "?" and failures), 全部名次 (the cell as written), 结果 (找到 / 未找到 /
// 失败). When the file is missing it is written whole from the workbook;
// afterwards each execution appends the lines of the keywords it asked, once
// each with its last outcome, so that the cost follows the run and not the
// history. A file that cannot be written gives a console line; the run's
// results are not touched.
//
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "workbook/workbook_table.h"

namespace korvan {

// The outcomes of this execution's queries, the last one per site, engine,
// day and keyword. Texts are code page 936 as the run has them.
class TRunHistory {
 public:
  // `column` is the keyword column's name; `result` the cell text ("" when
  // the query failed); `date_time` the engine's run date.
  void Note(const std::string& site, const std::string& engine, const std::string& column,
            const std::string& result, double date_time);
  bool Empty() const { return outcomes_.empty(); }
  void Clear() { outcomes_.clear(); }
  // The CSV lines (UTF-8), in the order of the keys.
  std::vector<std::string> Lines() const;

 private:
  using Key = std::tuple<std::string, std::string, std::string,
                         std::string>;                           // date, site, engine, keyword
  std::map<Key, std::pair<std::string, std::string>> outcomes_;  // time, cell
};
extern TRunHistory RunHistory;

// "<stem>-历史.csv" beside `workbook` (a file-system name).
std::string HistoryPathFor(const std::string& workbook);

// One CSV line (UTF-8, ended by CRLF) of a keyword's cell; `cell` is UTF-8,
// empty for a failed query.
std::string HistoryLine(const std::string& date, const std::string& time, const std::string& site,
                        const std::string& engine, const std::string& keyword,
                        const std::string& cell);

// Writes the history of `connection`'s workbook whole when the file is
// missing, else appends `history`'s lines. Returns the console line of a
// failure (code page 936), or empty.
std::string WriteHistory(WorkbookConnection& connection, const TRunHistory& history);

}  // namespace korvan
