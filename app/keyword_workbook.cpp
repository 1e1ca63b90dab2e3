#include "app/keyword_workbook.h"

#include <set>

#include "app/cell_details.h"
#include "engines/engine.h"
#include "platform/console/console_output.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "query/fail_reasons.h"
#include "query/messages.h"
#include "text/string_helpers.h"

namespace korvan {

std::int32_t FailCount = 0;

namespace {

constexpr std::string_view kDateField = "日期";
constexpr std::string_view kTimeField = "时间";
constexpr std::string_view kEngineField = "搜索引擎";

}  // namespace

std::string SheetHost(const std::string& table_name) {
  std::string name = ReplaceAll(ReplaceAll(table_name, "#", "."), ")", "/");
  if (!name.empty()) name.pop_back();
  return std::string(TrimBlanks(name));
}

void ReadSheetNames(const WorkbookConnection& connection, TStringList& sheet_names,
                    std::vector<std::string>* repeated) {
  sheet_names.Clear();
  std::set<std::string> seen;
  for (const TableSchemaEntry& entry : connection.TableSchema()) {
    if (entry.TableType != "TABLE" && entry.TableType != "VIEW") continue;
    // Sheets whose names differ only in "." and "#" (or are the same) come
    // out as one table: only the first can be opened by that name.
    if (!seen.insert(entry.TableName).second) {
      if (repeated) repeated->push_back(entry.TableName);
      continue;
    }
    sheet_names.Add(entry.TableName);
  }
}

bool FindDayRow(const std::string& engine_name, WorkbookTable& table, double run_date) {
  const double day = DateOnly(run_date);
  // Every row is looked at: after the clock went back once, the day's row
  // stands above an earlier day's.
  for (table.MoveLast(); !table.Bof(); table.MovePrevious()) {
    const auto row_day = ParseDateYmd(table.GetText(Cp936Text(kDateField)));
    if (row_day && *row_day == day && table.GetText(Cp936Text(kEngineField)) == engine_name) {
      return true;
    }
  }
  return false;
}

bool FixedColumnsLead(const std::vector<std::string>& field_names) {
  int fixed_columns = 0;
  for (std::size_t index = 0; index < 3 && index < field_names.size(); ++index) {
    for (std::string_view fixed : {kDateField, kTimeField, kEngineField}) {
      if (field_names[index] == Cp936Text(fixed)) ++fixed_columns;
    }
  }
  return fixed_columns == 3;
}

bool ReadKeywordColumns(WorkbookTable& table, TStringList& keywords) {
  keywords.Clear();
  std::vector<std::string> names;
  const int field_count = table.FieldCount();
  for (int index = 0; index < field_count; ++index) names.push_back(table.FieldName(index));
  if (names.size() <= 3 || !FixedColumnsLead(names)) return false;
  for (std::size_t index = 3; index < names.size(); ++index) keywords.Add(names[index]);
  return true;
}

bool PrepareKeywords(const std::string& engine_name, WorkbookTable& table, bool skip_filled,
                     TStringList& keywords, double run_date) {
  if (!ReadKeywordColumns(table, keywords)) return false;

  if (FindDayRow(engine_name, table, run_date)) {
    if (skip_filled) {
      for (int k = keywords.Count() - 1; k >= 0; --k) {
        if (!table.GetText(keywords[k]).empty()) keywords.Delete(k);
      }
    }
    return true;
  }
  table.AddNew();
  table.SetText(Cp936Text(kDateField), FormatDateYmd(run_date));
  table.SetText(Cp936Text(kTimeField), FormatTimeHms(run_date));
  table.SetText(Cp936Text(kEngineField), engine_name);
  table.Update();
  return true;
}

void WriteResults(WorkbookTable& table, int engine_index) {
  TTheardParam& engine = Engines[engine_index];
  if (!engine.Done.load(std::memory_order_acquire)) return;
  if (!engine.Keywords || !engine.Results || engine.Keywords->Empty()) return;
  if (engine.Results->Count() != engine.Keywords->Count()) return;
  if (!FindDayRow(engine.Name, table, engine.RunDate)) return;

  table.Edit();
  bool written = false;
  for (int k = 0; k < engine.Keywords->Count(); ++k) {
    const std::string& result = (*engine.Results)[k];
    if (result.empty()) {
      // An answer row's cell fails with its engine's query, counted there.
      if (engine.AnswerOf < 0) ++FailCount;
    } else if (result.size() > kMaxCellChars) {
      // Ranks are digits and commas: one byte a character. Such a page names
      // the site thousands of times; the keyword fails, the run goes on.
      ++FailCount;
      RunFailures.Add(frCellTooLong);
      PrintLine(Cp936Text("关键字") + WrapArgument((*engine.Keywords)[k]) + Cp936Text("在") +
                WrapArgument(engine.Name) + Cp936Text("中找到的名次写成") +
                WrapArgument(std::to_string(result.size())) +
                Cp936Text("个字符，单元格放不下，计为查询失败..."));
    } else {
      table.SetText((*engine.Keywords)[k], result);
      if (k < static_cast<int>(engine.Details.size())) {
        NoteCellDetail(engine.Host, engine.Name, engine.RunDate, (*engine.Keywords)[k],
                       engine.Details[k]);
      }
      written = true;
    }
  }
  if (written) table.SetText(Cp936Text(kTimeField), FormatTimeHms(engine.RunDate));
  table.Update();
  engine.Results->Clear();
  engine.Keywords->Clear();
  engine.Details.clear();
}

}  // namespace korvan
