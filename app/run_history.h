// The history beside the workbook for pivot tables and charts of one's own:
// "<companion stem>-历史.csv", UTF-8 with a byte-order mark (so that Excel
// reads it right), one line per day, site, engine and keyword column with
// the columns 日期, 时间, 网站, 搜索引擎, 关键字, 名次 (the first rank; empty
// for "?", "-" and failures), 全部名次 (the cell as written; for an answer
// asked several times each ask's place, "2/?/3"), 结果 (找到 / 未找到 /
// 失败), 网址 (the address of the site's first result or first cited
// source, as the run that wrote the cell noted it; empty when unknown). A
// keyword appears once a day: rows of one day and engine on a sheet count
// as one, each keyword with the last answer they hold. A day's line that
// this execution did not write keeps the 网址 and 全部名次 the file held for
// it while its cell is the same.
//
// A write reads the file once, as CSV is quoted (a keyword may hold a line
// break), and merges the lines of its newest day and later (of the run's
// day and later when the clock went back before it) with the workbook's
// rows of those days: a day, site and engine of which the workbook holds a
// row gets that row's lines (a keyword asked again the same day keeps its
// last outcome, and days an execution that was killed never recorded are
// caught up); lines of which it holds none are kept (as when a day's
// results went to a copy beside the workbook; a console line names the
// days and the copy). Older lines stay as they are, so that the writing
// follows the run and not the years: when the merged days' lines stand at
// the end of the file they are replaced there; a file sorted otherwise (by
// 网站 in a spreadsheet), or one keeping lines no later write could bring
// back, is written whole in one step, its older lines in their order and
// the merged ones after them. A missing file, or one with no line, is
// written whole from the workbook, the newest day last. A file that is not
// a sound history (no byte-order mark and header, a cut last line) is
// renamed aside, never lost, and written whole; of the copies set aside the
// first and the two latest are kept. A file written before the column 网址
// is written whole once, its lines with that field empty.
//
// Main thread only. Never throws: what went wrong comes back as console lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engines/engine.h"
#include "workbook/workbook_table.h"

namespace korvan {

// "<companion stem>-历史.csv" beside `workbook` (a file-system name; see
// workbook/companion_files.h).
std::string HistoryPathFor(const std::string& workbook);

// One CSV line (UTF-8, ended by CRLF) of a keyword's cell; `cell` is UTF-8,
// empty for a failed query; `detail` what the run noted beside it (UTF-8).
// A field that a spreadsheet would take for a formula (one beginning with
// =, +, -, @, a tab or a carriage return), or a 全部名次 of asks it would
// take for a date ("1/2/3"), is written with a leading apostrophe.
std::string HistoryLine(const std::string& date, const std::string& time, const std::string& site,
                        const std::string& engine, const std::string& keyword,
                        const std::string& cell, const TCellDetail& detail);

// Brings the history of `connection`'s workbook up to date after a run
// whose date is `run_date`. Returns the console lines (code page 936) of
// what went wrong or was done besides (a damaged file set aside, sheets that
// could not be read); empty when all went well.
std::vector<std::string> WriteHistory(WorkbookConnection& connection, double run_date);

}  // namespace korvan
