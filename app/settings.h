// The settings file 配置.ini beside the executable: where the keyword
// workbook is, and each engine's limits and enabled sites.
//
// Main thread only, before any worker starts (writes Engines). Never throws;
// a missing or unreadable settings file reads as a file without keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/service_settings.h"
#include "engines/engine.h"
#include "notify/notify_settings.h"

namespace korvan {

// The rank report's settings, from section "公共": "排名报告" (the integer 0
// turns the report off; any other value, or none, keeps it on) and "报告天数"
// (how many days back its charts reach: 90 when absent or not an integer,
// else kept within 7..3660).
struct TReportSettings {
  static constexpr std::int32_t kDefaultDays = 90;
  static constexpr std::int32_t kMinDays = 7;
  static constexpr std::int32_t kMaxDays = 3660;
  bool Enabled = true;
  std::int32_t Days = kDefaultDays;
};
extern TReportSettings ReportSettings;  // set by LoadSettings; main thread only

// Runs without a person, from section "公共": "无人值守" (1: on), the
// minutes to wait before the failed keywords are asked again
// ("失败重查等待", 10 when absent, kept within 0..1440) and how many times
// ("失败重查次数", 2 when absent, kept within 0..10); "历史导出" 0 turns the
// history file off.
struct TUnattendedSettings {
  bool Enabled = false;
  std::int32_t RetryWaitMinutes = 10;
  std::int32_t Retries = 2;
  bool History = true;
};
extern TUnattendedSettings UnattendedSettings;  // set by LoadSettings; main thread only

// The message after a run, from section "通知" (see notify/notify_settings.h).
extern TNotifySettings NotifySettings;  // set by LoadSettings; main thread only
// Lines (code page 936) naming what LoadSettings left out: entries of
// "代理", sections of engines it could not make, engines whose service
// setting cannot be used (they are then used for no sheet); main thread only.
extern std::vector<std::string> SettingLines;
// The sections of those lines that no engine uses, with their "启用": the
// keywords of the sheets they name are not asked (app/service_settings.h);
// main thread only.
extern std::vector<TUnusedSection> UnusedSections;

// Reads the settings file of the executable's folder. `workbook_path` gets
// "表格文件路径" of section "公共" (code page 936, as written there) and
// `section_count` the number of sections minus one (-1 without a file).
// Returns false, and changes no engine, when no regular file exists at the
// workbook path (an empty path counts as missing; a relative one is taken
// from the current directory). Otherwise installs the built-in engines when
// Engines is empty, gives every engine its Timeout (>= 1000), PauseTime,
// MaxCount (>= 10), lower-cased Enabled, Done = true, the global RunDate and
// two empty string lists, sets ReportSettings, and returns true. A section
// whose name is no engine's but which says "引擎=<engine>" adds an engine of
// that name with that engine's definition (app/service_settings.h).
bool LoadSettings(std::string& workbook_path, std::int32_t& section_count);
// The same from another settings file (a file-system name).
bool LoadSettingsFrom(const std::string& ini_path, std::string& workbook_path,
                      std::int32_t& section_count);

// The address of "运行参数网址" in [公共] of the settings file (UTF-8,
// blanks trimmed; empty when absent): a parameter page the user's team
// keeps, asked before the program's fixed address. Read before the run
// parameters, so before LoadSettings.
std::string OwnParamPageAddress();

// The file-system name of the settings file: the executable's folder + 配置.ini.
std::string SettingsFilePath();

// Why LoadSettings found no workbook, in lines for the console (code page
// 936): the settings file and path tried, the folder a relative path is
// taken from, and the workbook beside the executable when it lies there.
std::vector<std::string> MissingWorkbookLines(const std::string& workbook_path);

// True when engine `engine_index`'s Enabled list names its current Host.
// REQUIRES: Host set for the current worksheet. False for an index outside
// Engines.
bool EngineEnabledFor(int engine_index);
// True when the engine's Enabled list names `host` (a sheet's target host).
bool EngineEnabledForHost(const TTheardParam& engine, const std::string& host);
// True when `enabled`, a lower-cased "启用" list, names `host`.
bool SitesNameHost(const std::string& enabled, const std::string& host);

}  // namespace korvan
