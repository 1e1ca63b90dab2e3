// One query run over the worksheets of the workbook: for each sheet the
// keywords still to be queried per enabled engine, one worker per engine with
// keywords, the Esc watcher, the progress lines, and the results written into
// the day's rows and saved before the next sheet; then the summary lines.
// What a run remembers (result pages, blocked engines, failure reasons)
// starts empty with each run.
//
// Main thread only. Workbook failures (WorkbookError) other than a sheet that
// cannot be opened propagate to the caller, possibly while workers of the
// current sheet still run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/string_list2.h"
#include "workbook/workbook_table.h"

namespace korvan {

// The table object reused for every sheet, and whether it is open now.
struct TRunTable {
  explicit TRunTable(WorkbookConnection& connection) : Connection(connection), Table(connection) {}
  WorkbookConnection& Connection;
  WorkbookTable Table;
  bool IsOpen = false;
};

// The steps of one worksheet, `table_name` exactly as listed.
void RunSheet(TRunTable& table, const std::string& table_name, bool skip_filled);

// A whole run: FailCount from 0, every sheet in list order, the history
// (unless 历史导出=0) and the rank report beside the workbook, the summary.
void RunSheets(TRunTable& table, const TStringList& sheet_names, bool skip_filled);

// The keywords the last run handed to its workers.
int KeywordsQueriedInLastRun();

// Whether the last run left keywords unasked that it should have asked: it
// queried nothing and no keyword had today's answer already, a sheet of an
// enabled engine could not be opened or had lost its fixed columns, or a
// section of 配置.ini that names sheets of the book was left unused.
bool LastRunMissedKeywords();

// A section of 配置.ini left unused at start-up (app/settings.h
// UnusedSections) whose "启用" names sheets of the last run: the keywords
// it would have asked there were not asked.
struct TUnaskedSection {
  std::string Name;    // code page 936, as the section is written
  std::string Sheets;  // the sheets it names, joined by "、"
  std::string Line;    // the start-up line that says why and what to do
};
const std::vector<TUnaskedSection>& UnaskedSectionsOfLastRun();

}  // namespace korvan
