// The history beside the workbook for pivot tables and charts of one's own:
// "<workbook stem>-历史.csv", UTF-8 with a byte-order mark (so that Excel
// reads it right), one line per day, site, engine and keyword column with
// the columns 日期, 时间, 网站, 搜索引擎, 关键字, 名次 (the first rank; empty
// for "?" and failures), 全部名次 (the cell as written), 结果 (找到 / 未找到 /
// 失败).
//
// The workbook is the history's only source: a write replaces the lines of
// the file's last day and of every later day with those days' rows of the
// workbook (so a keyword asked again the same day keeps its last outcome,
// and days an execution that was killed never recorded are caught up),
// leaving the older lines as they are so that the cost follows the run and
// not the years. Lines go in day order. A missing file, or one that is not a
// sound history (no byte-order mark and header, a cut last line), is written
// whole; a damaged one is first renamed aside, never lost.
//
// Main thread only. Never throws: what went wrong comes back as console lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/workbook_table.h"

namespace korvan {

// "<stem>-历史.csv" beside `workbook` (a file-system name).
std::string HistoryPathFor(const std::string& workbook);

// One CSV line (UTF-8, ended by CRLF) of a keyword's cell; `cell` is UTF-8,
// empty for a failed query. A field that a spreadsheet would take for a
// formula (one beginning with =, +, -, @, a tab or a carriage return) is
// written with a leading apostrophe.
std::string HistoryLine(const std::string& date, const std::string& time, const std::string& site,
                        const std::string& engine, const std::string& keyword,
                        const std::string& cell);

// Brings the history of `connection`'s workbook up to date after a run
// whose date is `run_date`. Returns the console lines (code page 936) of
// what went wrong or was done besides (a damaged file set aside, sheets that
// could not be read); empty when all went well.
std::vector<std::string> WriteHistory(WorkbookConnection& connection, double run_date);

}  // namespace korvan
