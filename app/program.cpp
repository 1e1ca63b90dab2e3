#include "app/program.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/banner.h"
#include "app/daily_run.h"
#include "app/end_menu.h"
#include "app/keyword_workbook.h"
#include "app/process_exit.h"
#include "app/query_run.h"
#include "app/run_log.h"
#include "app/run_notice.h"
#include "app/run_report.h"
#include "app/settings.h"
#include "app/workbook_messages.h"
#include "app/workers.h"
#include "engines/run_globals.h"
#include "engines/run_params.h"
#include "notify/send_notice.h"
#include "platform/browser/browser_client.h"
#include "platform/console/console_input.h"
#include "platform/console/console_output.h"
#include "platform/http/http_client.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "platform/sys/open_page.h"
#include "platform/sys/wide_text.h"
#include "query/definition_tally.h"
#include "query/engine_blocks.h"
#include "query/engine_browser.h"
#include "query/esc_key_thread.h"
#include "query/messages.h"
#include "services/search_service.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

// Nobody sits at the console: set at start-up and once the settings are read.
bool g_unattended = false;

// The copy beside the workbook that holds the results since a save could not
// go over the workbook itself (file-system name); empty while the workbook
// holds them. Later saves of the execution go to that copy too.
std::string g_saved_copy;

void NoteSavedBeside(const WorkbookSavedBeside& saved) {
  std::error_code ec;
  const std::filesystem::path copy = std::filesystem::absolute(FsPath(saved.written), ec);
  g_saved_copy = ec ? saved.written : Utf8OfPath(copy);
  PrintSavedBeside(saved);
}

// The line that says the results are only in the copy, after `lead` (code
// page 936).
std::string OnlyInCopyLine(const std::string& lead, const std::string& workbook_path) {
  return lead + Cp936Text("Excel文件") + WrapArgument(workbook_path) +
         Cp936Text("没有写入，本次查询结果只保存在副本") + WrapArgument(Utf8ToCp936(g_saved_copy)) +
         Cp936Text("中...");
}

// "设置 【[百度手机]、[淘宝]】 无法使用，…" for the sections of 配置.ini
// left unused whose sheets' keywords the last run did not ask; empty when
// none.
std::string UnaskedSectionsWords() {
  std::string names;
  for (const TUnaskedSection& section : UnaskedSectionsOfLastRun()) {
    names += (names.empty() ? "" : Cp936Text("、")) + "[" + section.Name + "]";
  }
  return names.empty() ? names
                       : Cp936Text("设置") + WrapArgument(names) +
                             Cp936Text("无法使用，其 启用 的工作表的关键字没有查询");
}

// Waits for Enter on the console; goes on at once when input has ended or
// nobody is there.
void WaitForEnterKey() {
  KeyInput* input = ConsoleInput.load(std::memory_order_acquire);
  if (input != nullptr && !g_unattended) WaitForEnter(*input);
}

// The end of a line that asks for Enter before the program ends.
std::string ExitPrompt(const char* attended_utf8) {
  return Cp936Text(g_unattended ? "程序退出..." : attended_utf8);
}

[[noreturn]] void StartupFailed(const char* what) {
  PrintLine(Cp936Text("程序启动失败 【") + Utf8ToCp936(what) + Cp936Text("】 ，程序退出..."));
  EndProcess(1);
}

// Start-up steps up to the settings; returns the workbook path and the
// settings section count minus one, or ends the program.
void LoadStartup(std::string& workbook_path, std::int32_t& section_count) {
  try {
    RemoveStaleBrowserProfiles();  // left by a korvan that was killed
    HttpGlobalInit();
    PrintLine(Cp936Text("正在联网获取运行参数..."));
    const std::string own_address = OwnParamPageAddress();
    const TParamSource source = LoadRunParams(own_address);
    if (!own_address.empty() && source != psOwnPage) {
      PrintLine(Cp936Text("设置中的 运行参数网址") +
                WrapArgument(Utf8ToCp936(MaskedUserInfo(own_address))) +
                Cp936Text("没有给出可用的运行参数页面（请检查网址和网络）..."));
    }
    switch (source) {
      case psOwnPage:
        PrintLine(Cp936Text("使用设置中 运行参数网址 的运行参数..."));
        break;
      case psLocalCopy:
        PrintLine(Cp936Text("使用本地运行参数文件 【运行参数.txt】 ..."));
        break;
      case psBuiltIn:
        PrintLine(Cp936Text("没有可用的运行参数，使用内置的搜索引擎..."));
        break;
      case psParamPage:
        break;
    }
    if (!UnusableDateHeader.empty()) {
      PrintLine(Cp936Text("运行参数页面的日期") + WrapArgument(UnusableDateHeader) +
                Cp936Text("无法使用，改用本机时钟..."));
    }
    for (const std::string& name : RepeatedEngineBlocks) {
      PrintLine(Cp936Text("运行参数中的搜索引擎") + WrapArgument(name) +
                Cp936Text("有多段定义，只使用第一段..."));
    }
    PrintLine(Cp936Text("正在载入本地设置..."));
    const bool found = LoadSettings(workbook_path, section_count);
    g_unattended = g_unattended || UnattendedSettings.Enabled;
    if (found) OpenRunLogBeside(Cp936ToUtf8(workbook_path));
    for (const std::string& line : SettingLines) PrintLine(line);
    if (!found) {
      for (const std::string& line : MissingWorkbookLines(workbook_path)) PrintLine(line);
      PrintLine(Cp936Text("Excel文件不存在，请检查！") + ExitPrompt("按Enter键退出程序..."));
      WaitForEnterKey();
      EndProcess(g_unattended ? 1 : 0);
    }
  } catch (const std::exception& e) {
    StartupFailed(e.what());
  } catch (...) {
    StartupFailed("unknown error");
  }
}

// The workbook objects of the execution; released in the order that the
// exits require.
struct Workbook {
  std::unique_ptr<WorkbookConnection> connection = std::make_unique<WorkbookConnection>();
  std::unique_ptr<TRunTable> table;
  std::unique_ptr<TStringList> sheet_names;
};

// Menu choices 0 and 1, and the end of an unattended run: the workbook closed (every sheet was
// saved when it ended, so nothing is written here), the lists freed.
[[noreturn]] void EndNormally(Workbook& workbook, int code = 0) {
  workbook.table.reset();
  workbook.sheet_names.reset();
  workbook.connection->Close();
  workbook.connection.reset();
  FreeEngineLists();
  EndProcess(code);
}

// The failure exit: workers of the current sheet are told to stop, the
// table and the sheet list go, the reason is shown, and after Enter the
// connection.
[[noreturn]] void EndAfterFailure(Workbook& workbook, const std::exception& failure) {
  StopFlag.store(true, std::memory_order_release);
  workbook.table.reset();  // closes the table; never throws
  workbook.sheet_names.reset();
  TEscKeyThread::WaitUntilNoneRunning();  // Enter must reach this wait
  PrintLine(WorkbookFailureLine(failure));
  PrintLine(Cp936Text("Excel文件打开失败！") + ExitPrompt("按Enter键退出..."));
  WaitForEnterKey();
  try {
    if (workbook.connection) workbook.connection->Close();
  } catch (const std::exception&) {
    // Already reported as the failure above.
  }
  workbook.connection.reset();
  FreeEngineLists();
  EndProcess(g_unattended ? 1 : 0);
}

// Menu choice 0: the parameter page's exit address, or, where it names no
// web address ("无"), the rank report beside the workbook.
void OpenExitPage(Workbook& workbook) {
  if (IsOpenableAddress(ExitUrl)) return OpenPage(ExitUrl);
  if (!ReportSettings.Enabled) return;
  std::error_code ec;
  const auto report =
      std::filesystem::absolute(FsPath(ReportPathFor(workbook.connection->FilePath())), ec);
  if (!ec) OpenLocalPage(Utf8OfPath(report));
}

// A run over every sheet (which brings the history up to date from the
// workbook before the report, so that an execution ended at the menu, the
// window closed or Ctrl+C, loses none of it), then the kept browser
// profiles pruned.
void RunAndRecord(Workbook& workbook, bool skip_filled) {
  RunSheets(*workbook.table, *workbook.sheet_names, skip_filled);
  PruneBrowserProfiles();  // of proxies no longer set; capped in size
}

// The message after a run to the channels of section "通知"; what became of
// it goes to the console and the log. The run's results are on disk before.
// `stale` are the lines naming the definitions that may be stale.
void NotifyRun(Workbook& workbook, int queried, bool missed,
               const std::vector<std::string>& stale) {
  if (!NotifySettings.Any()) return;
  TRunNoticeFacts facts;
  facts.RunDate = FormatDateYmd(RunDate);
  facts.Queried = queried;
  facts.Missed = missed;
  facts.SavedCopy = g_saved_copy;
  facts.Failed = FailCount;
  facts.Failures = FailuresOfRun(FailCount, RunFailures);
  for (const auto& engines : {EngineBlocks.StoppedEngines(), EngineBlocks.UnreachableEngines()}) {
    for (const std::string& name : engines) facts.StoppedEngines.push_back(Cp936ToUtf8(name));
  }
  for (const std::string& line : stale) facts.StaleDefinitions.push_back(Cp936ToUtf8(line));
  for (const TUnaskedSection& section : UnaskedSectionsOfLastRun()) {
    facts.UnaskedSections.push_back(Cp936ToUtf8(section.Line));
  }
  // What the services did and cost in every run of the execution, the
  // retries of an unattended one included.
  for (const std::string& line : ServiceSummaryLines(Engines, true)) {
    facts.ServiceLines.push_back(Cp936ToUtf8(line));
  }
  TRankReport report;
  try {
    const std::string& workbook_path = workbook.connection->FilePath();
    if (ReportSettings.Enabled) facts.ReportPath = ReportPathFor(workbook_path);
    report = BuildRunReport(*workbook.connection, RunDate, ReportSettings.Days, {});
  } catch (const std::exception&) {
    // The message goes without the moves; the report line said why.
  }
  const std::string text = RunNoticeText(facts, report, NotifySettings.MoveThreshold);
  for (const std::string& line : SendNotice(NotifySettings, RunNoticeSubject(facts), text)) {
    PrintLine(Utf8ToCp936(line));
  }
}

// An unattended run: the failed keywords are asked again after the pause
// of the settings, a few times at most; then the program ends with the
// exit code that tells a scheduler how it went.
// 0 only when every keyword was asked and answered and the workbook itself
// holds the results: 1 when they went to a copy beside it, 2 when keywords
// still failed, 3 when keywords were left unasked. The last line names the
// sections of 配置.ini whose keywords were not asked, whatever the code.
[[noreturn]] void EndUnattended(Workbook& workbook, const std::string& workbook_path) {
  const int queried = KeywordsQueriedInLastRun();
  const bool missed = LastRunMissedKeywords();
  // The retries ask only the failed keywords: the first run's pages tell.
  const std::vector<std::string> stale = StaleDefinitionLines();
  for (int retry = 1; retry <= UnattendedSettings.Retries && FailCount > 0; ++retry) {
    PrintLine(Cp936Text("无人值守：") +
              WrapArgument(std::to_string(UnattendedSettings.RetryWaitMinutes)) +
              Cp936Text("分钟后第") + WrapArgument(std::to_string(retry)) +
              Cp936Text("次重查失败的关键字..."));
    std::this_thread::sleep_for(std::chrono::minutes(UnattendedSettings.RetryWaitMinutes));
    RunAndRecord(workbook, true);
  }
  NotifyRun(workbook, queried, missed, stale);
  const std::string lead = Cp936Text("无人值守运行结束，");
  const std::string failed = FailCount > 0
                                 ? Cp936Text("仍有") + WrapArgument(std::to_string(FailCount)) +
                                       Cp936Text("处关键字查询失败")
                                 : std::string();
  const std::string unasked = UnaskedSectionsWords();
  int code = 0;
  std::string line = lead + Cp936Text("全部关键字都已查询成功...");
  if (!g_saved_copy.empty()) {
    code = 1;
    std::string why;
    for (const std::string& part : {failed, unasked}) {
      if (!part.empty()) why += part + Cp936Text("，");
    }
    line = OnlyInCopyLine(lead + why, workbook_path);
  } else if (FailCount > 0) {
    code = 2;
    line = lead + failed + (unasked.empty() ? "" : Cp936Text("；") + unasked) + "...";
  } else if (missed) {
    code = 3;
    const std::string nothing = Cp936Text("本次没有查询任何关键字");
    line = !unasked.empty() ? lead + unasked + (queried == 0 ? Cp936Text("，") + nothing : "") +
                                  Cp936Text("（原因见上）...")
           : queried == 0 ? lead + nothing + Cp936Text("（原因见上）...")
                          : lead + Cp936Text("有工作表的关键字没有查询（原因见上）...");
  }
  PrintLine(line);
  EndNormally(workbook, code);
}

}  // namespace

void ProgramMain(bool unattended) {
  g_unattended = unattended || StandardInputAbsent();
  StartRunLog();
  PrintLine("");
  PrintBanner();
  PrintLine("");
  ConsoleInput.store(OpenConsoleInput(), std::memory_order_release);
  bool skip_filled = true;

  std::string workbook_path;
  std::int32_t section_count = -1;
  LoadStartup(workbook_path, section_count);

  Workbook workbook;
  workbook.connection->SetSavedBesideReporter(NoteSavedBeside);
  try {
    workbook.connection->Open(WorkbookConnectionString(workbook_path));
    workbook.sheet_names = std::make_unique<TStringList>();
    std::vector<std::string> repeated;
    ReadSheetNames(*workbook.connection, *workbook.sheet_names, &repeated);
    for (const std::string& table_name : repeated) {
      PrintLine(Cp936Text("有多个工作表对应同一名称") + WrapArgument(SheetHost(table_name)) +
                Cp936Text("，只查询其中第一个；其余的请改名（名称中的 . 和 # 视为相同）..."));
    }
    workbook.table = std::make_unique<TRunTable>(*workbook.connection);
    while (true) {
      RunAndRecord(workbook, skip_filled);
      if (g_unattended) EndUnattended(workbook, workbook_path);
      NotifyRun(workbook, KeywordsQueriedInLastRun(), LastRunMissedKeywords(),
                StaleDefinitionLines());
      if (!g_saved_copy.empty()) PrintLine(OnlyInCopyLine(Cp936Text("注意："), workbook_path));
      skip_filled = true;
      int choice = ShowEndScreen(section_count);
      while (choice == mcDailyRun) {
        SetUpDailyRun();
        choice = ShowEndScreen(section_count);
      }
      if (choice == mcOpenAndExit) OpenExitPage(workbook);
      if (choice == mcOpenAndExit || choice == mcExit) EndNormally(workbook);
      if (choice == mcAllAgain) skip_filled = false;
    }
  } catch (const std::exception& e) {
    EndAfterFailure(workbook, e);
  }
}

}  // namespace korvan
