#include "app/query_run.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/keyword_workbook.h"
#include "app/ranking_addresses.h"
#include "app/run_history.h"
#include "app/run_report.h"
#include "app/run_summary.h"
#include "app/settings.h"
#include "app/workers.h"
#include "engines/engine.h"
#include "engines/run_globals.h"
#include "platform/console/console_output.h"
#include "platform/sys/clock.h"
#include "platform/sys/codepage.h"
#include "platform/sys/private_profile.h"
#include "platform/sys/tick_count.h"
#include "query/definition_tally.h"
#include "query/engine_blocks.h"
#include "query/engine_browser.h"
#include "query/esc_key_thread.h"
#include "query/fail_reasons.h"
#include "query/messages.h"
#include "query/proxy_pool.h"
#include "query/query_thread.h"
#include "query/thread_strings.h"
#include "services/dataforseo_kept_tasks.h"
#include "services/search_service.h"
#include "services/service_walks.h"
#include "text/string_helpers.h"
#include "workbook/companion_files.h"

namespace korvan {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

// What the current run asked, to tell a run that queried nothing from one
// that succeeded. Main thread only.
struct RunScope {
  int queried = 0;                     // keywords handed to workers
  bool filled_skipped = false;         // keywords left out as already answered
  std::vector<std::string> no_header;  // sheets without the three fixed columns
  std::vector<std::string> unopened;   // sheets of enabled engines that could not be opened
  std::vector<TUnaskedSection> unused_sections;  // sections left unused that name sheets
  std::vector<bool> engine_has_sheet;            // per engine: enabled for a sheet of the book
  std::vector<std::string> engines;              // the engines enabled for a sheet of the run
  bool network_down = false;                     // every one of them was unreachable
  int sheet_skipped = 0;                         // the sheet's keywords of stopped engines
};
RunScope g_scope;

// The sections of 配置.ini left unused whose "启用" names sheets of
// `sheet_names`.
std::vector<TUnaskedSection> UnaskedSections(const TStringList& sheet_names) {
  std::vector<TUnaskedSection> unasked;
  for (const TUnusedSection& section : UnusedSections) {
    std::string sheets;
    for (int i = 0; i < sheet_names.Count(); ++i) {
      const std::string sheet = SheetHost(sheet_names[i]);
      if (!SitesNameHost(section.Enabled, LowerAscii(sheet))) continue;
      sheets += (sheets.empty() ? "" : Cp936Text("、")) + sheet;
    }
    if (!sheets.empty()) unasked.push_back({section.Name, sheets, section.Line});
  }
  return unasked;
}

// The sheets whose keywords were not asked: they could not be opened or
// lacked the fixed columns, or the section of 配置.ini that names them for
// an engine was left unused (code page 936 lines).
std::vector<std::string> UnaskedSheets() {
  std::vector<std::string> lines;
  for (const TUnaskedSection& section : g_scope.unused_sections) {
    lines.push_back(Cp936Text("设置") + WrapArgument("[" + section.Name + "]") +
                    Cp936Text("无法使用（原因见启动时的提示），工作表") +
                    WrapArgument(section.Sheets) +
                    Cp936Text("中供它搜索的关键字没有查询；请改正 配置.ini 中的这一节..."));
  }
  for (const std::string& table_name : g_scope.unopened) {
    lines.push_back(Cp936Text("工作表") + WrapArgument(table_name) +
                    Cp936Text("无法打开，它的关键字没有查询..."));
  }
  for (const std::string& sheet : g_scope.no_header) {
    lines.push_back(Cp936Text("工作表") + WrapArgument(sheet) +
                    Cp936Text("的第一行不是 日期、时间、搜索引擎 加关键字，没有查询..."));
  }
  return lines;
}

// Why no keyword was queried in the run (code page 936 lines).
std::vector<std::string> WhyNothingQueried() {
  std::vector<std::string> why = UnaskedSheets();
  if (g_scope.filled_skipped) {
    why.push_back(Cp936Text("今天的关键字都已有结果，没有需要重查的..."));
    return why;
  }
  for (std::size_t j = 0; j < Engines.size(); ++j) {
    if (j < g_scope.engine_has_sheet.size() && g_scope.engine_has_sheet[j]) continue;
    // An engine whose section was left unused: its start-up line says why.
    const bool left_out =
        Engines[j].Enabled.empty() &&
        std::any_of(UnusedSections.begin(), UnusedSections.end(), [&](const TUnusedSection& s) {
          return PrivateProfile::SameName(s.Name, Engines[j].Name);
        });
    if (left_out) continue;
    why.push_back(Cp936Text("搜索引擎") + WrapArgument(Engines[j].Name) +
                  Cp936Text(Engines[j].Enabled.empty() ? "在 配置.ini 中没有 启用 任何网站..."
                                                       : "的 启用 中没有本工作簿的工作表..."));
  }
  return why;
}

void PrintQueuedLine() {
  std::string line;
  MessageQueue.Take(line);
  if (!line.empty()) PrintLine(line);
}

// An engine whose name a cell cannot hold would get a day's row that is
// never found again: its keywords on the sheet are not queried but counted
// as failed, with a line that says why.
void RefuseEngineOnSheet(TRunTable& table, const std::string& sheet, const TTheardParam& engine) {
  TStringList keywords;
  ReadKeywordColumns(table.Table, keywords);
  FailCount += keywords.Count();
  RunFailures.Add(frNameUnwritable, keywords.Count());
  PrintLine(Cp936Text("搜索引擎名称 【") + engine.Name + Cp936Text("】 无法写入工作簿，【") +
            sheet + Cp936Text("】 中供它搜索的 【") + std::to_string(keywords.Count()) +
            Cp936Text("】 个关键字计为查询失败..."));
}

// Finds or appends the engine's row of the day and collects its keywords;
// a sheet that cannot take the row (an .xls whose last row is used) fails
// the engine's keywords on it with a line that says why, and the run goes
// on. False then.
bool PrepareOrRefuse(TRunTable& table, const std::string& sheet, TTheardParam& engine,
                     bool skip_filled) {
  try {
    PrepareKeywords(engine.Name, table.Table, skip_filled, *engine.Keywords, engine.RunDate);
    return true;
  } catch (const WorkbookError& error) {
    TStringList keywords;
    ReadKeywordColumns(table.Table, keywords);
    engine.Keywords->Clear();
    FailCount += keywords.Count();
    RunFailures.Add(frNoRowRoom, keywords.Count());
    PrintLine(Cp936Text("无法在") + WrapArgument(sheet) + Cp936Text("中添加") +
              WrapArgument(engine.Name) + Cp936Text("今天的行（") + Utf8ToCp936(error.what()) +
              Cp936Text("），它的") + WrapArgument(std::to_string(keywords.Count())) +
              Cp936Text("个关键字计为查询失败..."));
    return false;
  }
}

// An engine stopped earlier in the run (refusing this client, or not reached)
// is not asked
// again: its keywords on the sheet get the day's row and count as failed, so
// that a failed-keyword re-query asks for them later.
void SkipStoppedEngine(TRunTable& table, const std::string& sheet, TTheardParam& engine,
                       bool skip_filled) {
  if (!PrepareOrRefuse(table, sheet, engine, skip_filled)) return;
  engine.Results->Clear();
  const int count = engine.Keywords->Count();
  engine.Keywords->Clear();
  if (count == 0) return;
  FailCount += count;
  const std::vector<std::string> unreachable = EngineBlocks.UnreachableEngines();
  const bool reached =
      std::find(unreachable.begin(), unreachable.end(), engine.Name) == unreachable.end();
  const int refusal = EngineBlocks.ServiceRefusal(engine.Name);
  RunFailures.Add(refusal != 0 ? static_cast<TFailReason>(refusal)
                  : reached    ? frEngineStopped
                               : frEngineUnreachable,
                  count);
  g_scope.sheet_skipped += count;
  if (g_scope.network_down) return;  // one line per sheet says it
  PrintLine(Cp936Text("搜索引擎 【") + engine.Name + Cp936Text("】 已在本次查询中停止，【") +
            sheet + Cp936Text("】 中供它搜索的 【") + std::to_string(count) +
            Cp936Text("】 个关键字计为查询失败..."));
}

// Gets the day's row of `engine`'s answer row ready for the keywords the
// engine is about to ask, which are the row's keywords too: its worker fills
// both rows from the same pages. A row that cannot be added (an .xls whose
// last row is used) is left out with its line; its engine is asked all the
// same.
void PrepareAnswerRow(TRunTable& table, const std::string& sheet, const TTheardParam& engine) {
  if (engine.AnswerRow < 0 || engine.AnswerRow >= static_cast<int>(Engines.size())) return;
  TTheardParam& row = Engines[engine.AnswerRow];
  row.Host = engine.Host;
  row.Keywords->Clear();
  row.Results->Clear();
  row.Details.clear();
  if (!WorkbookCanHoldText(row.Name)) return;
  TStringList ignored;
  try {
    PrepareKeywords(row.Name, table.Table, false, ignored, row.RunDate);
  } catch (const WorkbookError& error) {
    PrintLine(Cp936Text("无法在") + WrapArgument(sheet) + Cp936Text("中添加") +
              WrapArgument(row.Name) + Cp936Text("今天的行（") + Utf8ToCp936(error.what()) +
              Cp936Text("），这一行今天不写..."));
    return;
  }
  for (int i = 0; i < engine.Keywords->Count(); ++i) row.Keywords->Add((*engine.Keywords)[i]);
}

// The engines enabled for a sheet of `sheet_names`, in engine order.
std::vector<std::string> EnginesOfRun(const TStringList& sheet_names) {
  std::vector<std::string> engines;
  for (const TTheardParam& engine : Engines) {
    if (engine.AnswerOf >= 0) continue;  // asked by its engine, stopped with it
    for (int i = 0; i < sheet_names.Count(); ++i) {
      if (EngineEnabledForHost(engine, LowerAscii(SheetHost(sheet_names[i])))) {
        engines.push_back(engine.Name);
        break;
      }
    }
  }
  return engines;
}

// True when every engine of the run was stopped because the network did
// not reach it: nothing more is asked in this run.
bool NetworkDown() {
  if (g_scope.engines.empty()) return false;
  const std::vector<std::string> unreachable = EngineBlocks.UnreachableEngines();
  return std::all_of(g_scope.engines.begin(), g_scope.engines.end(), [&](const std::string& e) {
    return std::find(unreachable.begin(), unreachable.end(), e) != unreachable.end();
  });
}

// Collects the keywords of every enabled engine and starts its worker;
// returns whether any worker was started.
bool StartWorkers(TRunTable& table, const std::string& sheet, bool skip_filled) {
  const std::string host = LowerAscii(sheet);
  TStringList columns;
  const bool has_header = ReadKeywordColumns(table.Table, columns);
  g_scope.engine_has_sheet.resize(Engines.size(), false);  // a sheet run on its own
  bool started = false;
  bool lacks_header = false;
  for (std::size_t j = 0; j < Engines.size(); ++j) {
    TTheardParam& engine = Engines[j];
    engine.Host = host;
    if (engine.AnswerOf >= 0) continue;  // prepared with its engine
    if (!EngineEnabledFor(static_cast<int>(j))) continue;
    g_scope.engine_has_sheet[j] = true;
    if (!WorkbookCanHoldText(engine.Name)) {
      RefuseEngineOnSheet(table, sheet, engine);
      continue;
    }
    if (EngineBlocks.Stopped(engine.Name)) {
      SkipStoppedEngine(table, sheet, engine, skip_filled);
      continue;
    }
    if (!has_header) {
      lacks_header = true;
      continue;
    }
    if (!PrepareOrRefuse(table, sheet, engine, skip_filled)) continue;
    engine.Results->Clear();
    if (engine.Keywords->Empty()) {
      g_scope.filled_skipped = true;
      continue;
    }
    PrepareAnswerRow(table, sheet, engine);
    started = true;
    g_scope.queried += engine.Keywords->Count();
    PrintLine(Cp936Text("【") + sheet + Cp936Text("】 中找到 【") +
              std::to_string(engine.Keywords->Count()) + Cp936Text("】 个供 【") + engine.Name +
              Cp936Text("】 搜索的关键字..."));
    TSeQryThread::Create(static_cast<int>(j));
  }
  if (lacks_header) g_scope.no_header.push_back(sheet);
  return started;
}

}  // namespace

void RunSheet(TRunTable& table, const std::string& table_name, bool skip_filled) {
  if (table.IsOpen) {
    table.IsOpen = false;
    table.Table.Close();
  }
  table.Table.SetTableName(table_name);
  StopFlag.store(false, std::memory_order_release);
  try {
    table.Table.Open();
  } catch (const WorkbookError&) {
    PrintLine(Cp936Text("打开工作表 【") + table_name + Cp936Text("】 失败！跳过..."));
    const std::string host = LowerAscii(SheetHost(table_name));
    if (std::any_of(Engines.begin(), Engines.end(),
                    [&](const TTheardParam& e) { return EngineEnabledForHost(e, host); })) {
      g_scope.unopened.push_back(table_name);  // its keywords were not asked
    }
    return;
  }
  table.IsOpen = true;

  const std::string sheet = SheetHost(table_name);
  g_scope.sheet_skipped = 0;
  if (StartWorkers(table, sheet, skip_filled)) {
    TEscKeyThread::Create();
  } else if (g_scope.network_down && g_scope.sheet_skipped > 0) {
    PrintLine(Cp936Text("网络不通，【") + sheet + Cp936Text("】 中的 【") +
              std::to_string(g_scope.sheet_skipped) + Cp936Text("】 个关键字计为查询失败..."));
  } else if (g_scope.sheet_skipped == 0) {
    PrintLine(Cp936Text("【") + sheet + Cp936Text("】 中没有找到可供搜索的关键字..."));
  }

  while (!AllWorkersDone()) {
    PrintQueuedLine();
    std::this_thread::sleep_for(kPollInterval);
  }
  StopFlag.store(true, std::memory_order_release);
  // The watcher ends within one wait slice; the next sheet clears the flag,
  // and a watcher that has not seen it set would run on and take its keys.
  TEscKeyThread::WaitUntilNoneRunning();
  while (MessageQueue.Count() >= 1) PrintQueuedLine();
  if (!g_scope.network_down && NetworkDown()) {
    g_scope.network_down = true;
    PrintLine(Cp936Text("所有搜索引擎都连续无法连接，网络可能不通，本次查询不再联网..."));
  }

  for (std::size_t j = 0; j < Engines.size(); ++j) {
    WriteResults(table.Table, static_cast<int>(j));
  }
  // The sheet's results go to disk now or with one of the next sheets' (a
  // save writes the whole book, so they are paced); RunSheets saves what
  // waits before the end menu, so a console closed there loses nothing.
  table.IsOpen = false;
  table.Table.Close();
}

int KeywordsQueriedInLastRun() { return g_scope.queried; }

bool LastRunMissedKeywords() {
  const bool nothing = g_scope.queried == 0 && !g_scope.filled_skipped;
  return nothing || !g_scope.no_header.empty() || !g_scope.unopened.empty() ||
         !g_scope.unused_sections.empty();
}

const std::vector<TUnaskedSection>& UnaskedSectionsOfLastRun() { return g_scope.unused_sections; }

void RunSheets(TRunTable& table, const TStringList& sheet_names, bool skip_filled) {
  const std::uint32_t start = GetTickCount();
  FailCount = 0;
  TSeQryThread::BeginRun();
  BeginServiceRun();
  SetDefinitionCheckFolder(DefinitionCheckFolderFor(table.Connection.FilePath()));
  const std::string& workbook = table.Connection.FilePath();
  for (const std::string& line : KeptDataForSeoTasks.Open(
           CompanionPath(workbook, kDataForSeoTasksSuffix), workbook, LocalNow(), RunDate)) {
    PrintLine(line);
  }
  g_scope = RunScope{};
  g_scope.engine_has_sheet.assign(Engines.size(), false);
  g_scope.engines = EnginesOfRun(sheet_names);
  g_scope.unused_sections = UnaskedSections(sheet_names);
  for (int i = 0; i < sheet_names.Count(); ++i) RunSheet(table, sheet_names[i], skip_filled);
  table.Connection.Save();
  // The tasks whose answers the saved workbook now holds.
  for (const std::string& line : KeptDataForSeoTasks.ForgetSettled()) PrintLine(line);
  CloseBrowsers();  // their kept profiles written before the menu
  const std::vector<std::string> stale = StaleDefinitionLines();
  std::vector<std::string> warnings;
  for (const std::string& line : stale) warnings.push_back(Cp936ToUtf8(line));
  // The history first: the report lists the keywords whose ranking address
  // changed, which the history's 网址 of today and earlier days tell.
  std::vector<TAddressChange> address_changes;
  if (UnattendedSettings.History) {
    for (const std::string& line : WriteHistory(table.Connection, RunDate)) PrintLine(line);
    address_changes = RankingAddressChanges(HistoryPathFor(workbook), RunDate);
  }
  const std::string report_line =
      WriteRunReport(table.Connection, FailuresOfRun(FailCount, RunFailures), std::move(warnings),
                     std::move(address_changes));
  std::vector<std::string> idle =
      g_scope.queried == 0 && FailCount == 0 ? WhyNothingQueried() : std::vector<std::string>();
  TRunSummary summary;
  summary.fail_count = FailCount;
  summary.stopped_engines = EngineBlocks.StoppedEngines();
  summary.unreachable_engines = EngineBlocks.UnreachableEngines();
  summary.unreadable_engines = EngineBlocks.UnreadableEngines();
  summary.stale_definitions = stale;
  if (idle.empty()) summary.unasked_sheets = UnaskedSheets();
  summary.idle_reasons = std::move(idle);
  summary.network_down = g_scope.network_down;
  for (const std::string& name : EngineBlocks.VerifyingEngines()) {
    const auto engine = std::find_if(Engines.begin(), Engines.end(),
                                     [&](const TTheardParam& e) { return e.Name == name; });
    if (engine != Engines.end() && engine->UseXmlHttp != 0) {
      summary.paced_browser_engines.push_back(name);
    }
  }
  for (const TTheardParam& engine : Engines) {
    if (!engine.Proxies) continue;
    auto figures = engine.Proxies->Figures(TProxyPool::Clock::now());
    if (!figures.empty()) summary.proxies.emplace_back(engine.Name, std::move(figures));
  }
  summary.service_lines = ServiceSummaryLines(Engines);
  summary.elapsed_ms = TicksSince(start, GetTickCount());
  summary.report_line = report_line;
  PrintRunSummary(RunFailures, summary);
}

}  // namespace korvan
