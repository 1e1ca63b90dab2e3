#include "app/settings.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "app/answer_rows.h"
#include "app/service_settings.h"
#include "engines/default_engines.h"
#include "engines/engine.h"
#include "engines/run_globals.h"
#include "platform/sys/codepage.h"
#include "platform/sys/exe_dir.h"
#include "platform/sys/private_profile.h"
#include "platform/sys/wide_text.h"
#include "query/engine_browser.h"
#include "query/messages.h"
#include "query/proxy_pool.h"
#include "text/string_helpers.h"
#include "text/string_list2.h"

namespace korvan {

namespace {

// Section and key names (UTF-8; the profile is read in code page 936).
constexpr std::string_view kCommon = "公共";
constexpr std::string_view kWorkbookPath = "表格文件路径";
constexpr std::string_view kParamPageAddress = "运行参数网址";
constexpr std::string_view kTimeout = "访问时限";
constexpr std::string_view kPauseTime = "暂停时间";
constexpr std::string_view kMaxCount = "查询条数";
constexpr std::string_view kEnabled = "启用";

// The rank report's keys in "公共".
constexpr std::string_view kRankReport = "排名报告";
constexpr std::string_view kReportDays = "报告天数";

// The keys of unattended runs and of the history file in "公共".
constexpr std::string_view kUnattended = "无人值守";
constexpr std::string_view kRetryWait = "失败重查等待";
constexpr std::string_view kRetries = "失败重查次数";
constexpr std::string_view kHistory = "历史导出";

// The browser's keys in "公共".
constexpr std::string_view kBrowserProfiles = "浏览器资料";
constexpr std::string_view kBrowserWindow = "浏览器窗口";

// The proxy pool's keys: "代理" in "公共" and in an engine's section,
// "代理休息时间" (minutes) in "公共".
constexpr std::string_view kProxy = "代理";
constexpr std::string_view kProxyRest = "代理休息时间";
constexpr std::int32_t kDefaultProxyRestMinutes = 30;

#ifdef _WIN32
constexpr bool kSocksProxies = false;  // WinHTTP takes http proxies only
#else
constexpr bool kSocksProxies = true;
#endif

constexpr std::int32_t kMinTimeout = 1000;
constexpr std::int32_t kFallbackPause = 500;
constexpr std::int32_t kMinCount = 10;

bool RegularFileExists(const std::string& cp936_path) {
  if (cp936_path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(FsPath(Cp936ToUtf8(cp936_path)), ec);
}

// The engine's own value of `key` when it is at least `minimum`, else the
// value of "公共" when that is, else `minimum`.
std::int32_t OwnOrCommonAtLeast(const PrivateProfile& ini, const std::string& name,
                                std::string_view key, std::int32_t minimum) {
  const std::int32_t own = ini.ReadInt(name, Cp936Text(key)).value_or(0);
  const std::int32_t common = ini.ReadInt(Cp936Text(kCommon), Cp936Text(key)).value_or(0);
  return own >= minimum ? own : common >= minimum ? common : minimum;
}

void ApplySettings(const PrivateProfile& ini, TTheardParam& engine) {
  const std::string& name = engine.Name;
  engine.Done.store(true, std::memory_order_release);
  engine.RunDate = RunDate;

  engine.Timeout = OwnOrCommonAtLeast(ini, name, kTimeout, kMinTimeout);

  const std::int32_t common_pause =
      ini.ReadInt(Cp936Text(kCommon), Cp936Text(kPauseTime)).value_or(0);
  const std::int32_t own_pause = ini.ReadInt(name, Cp936Text(kPauseTime)).value_or(-1);
  engine.PauseTime = own_pause >= 0 ? own_pause : common_pause >= 0 ? common_pause : kFallbackPause;

  engine.MaxCount = OwnOrCommonAtLeast(ini, name, kMaxCount, kMinCount);

  engine.Enabled = LowerAscii(ini.ReadString(name, Cp936Text(kEnabled)).value_or(std::string()));

  if (engine.Results) {
    engine.Results->Clear();
  } else {
    engine.Results = std::make_unique<TStringList>();
  }
  if (engine.Keywords) {
    engine.Keywords->Clear();
  } else {
    engine.Keywords = std::make_unique<TStringList>();
  }
}

// The lines naming the entries of `section`'s "代理" that were left out.
void NoteMalformedProxies(const TProxySetting& setting, const std::string& section,
                          std::vector<std::string>& lines) {
  for (const std::string& entry : setting.Malformed) {
    lines.push_back(Cp936Text("设置") + WrapArgument("[" + section + "]") +
                    Cp936Text("的 代理 中的") + WrapArgument(entry) +
                    Cp936Text("无法使用，已略去（应写作 http://主机:端口 或 "
                              "http://用户名:密码@主机:端口") +
                    Cp936Text(kSocksProxies ? "，或 socks5://主机:端口）..."
                                            : "；Windows 版不支持 socks5 代理）..."));
  }
}

// The engine's proxy pool from its own "代理", else the common one (parsed
// once by the caller); none without either, or when no entry was usable:
// the proxy variables then serve, as without the key.
void ApplyProxySetting(const PrivateProfile& ini, TTheardParam& engine,
                       const std::optional<TProxySetting>& common, std::int32_t rest_minutes,
                       std::vector<std::string>& lines) {
  std::optional<TProxySetting> own;
  if (auto text = ini.ReadString(engine.Name, Cp936Text(kProxy))) {
    own = ParseProxySetting(*text, kSocksProxies);
    NoteMalformedProxies(*own, engine.Name, lines);
  }
  const std::optional<TProxySetting>& setting = own ? own : common;
  engine.Proxies.reset();
  if (!setting || (!setting->Direct && setting->Proxies.empty())) return;
  std::vector<TProxy> proxies = setting->Direct ? std::vector<TProxy>(1) : setting->Proxies;
  engine.Proxies =
      std::make_shared<TProxyPool>(std::move(proxies), std::chrono::milliseconds(engine.PauseTime),
                                   std::chrono::minutes(rest_minutes));
}

TReportSettings ReadReportSettings(const PrivateProfile& ini) {
  TReportSettings report;
  report.Enabled = ini.ReadInt(Cp936Text(kCommon), Cp936Text(kRankReport)).value_or(1) != 0;
  report.Days = std::clamp(ini.ReadInt(Cp936Text(kCommon), Cp936Text(kReportDays))
                               .value_or(TReportSettings::kDefaultDays),
                           TReportSettings::kMinDays, TReportSettings::kMaxDays);
  return report;
}

TBrowserSettings ReadBrowserSettings(const PrivateProfile& ini) {
  TBrowserSettings browser;
  browser.KeepProfiles =
      ini.ReadInt(Cp936Text(kCommon), Cp936Text(kBrowserProfiles)).value_or(1) != 0;
  browser.Visible = ini.ReadInt(Cp936Text(kCommon), Cp936Text(kBrowserWindow)).value_or(0) != 0;
  browser.ProfilesFolder = ExecutableDir() + std::string(kBrowserProfiles);
  return browser;
}

TUnattendedSettings ReadUnattendedSettings(const PrivateProfile& ini) {
  const auto common = [&ini](std::string_view key, std::int32_t absent) {
    return ini.ReadInt(Cp936Text(kCommon), Cp936Text(key)).value_or(absent);
  };
  TUnattendedSettings unattended;
  unattended.Enabled = common(kUnattended, 0) == 1;
  unattended.RetryWaitMinutes = std::clamp(common(kRetryWait, 10), 0, 1440);
  unattended.Retries = std::clamp(common(kRetries, 2), 0, 10);
  unattended.History = common(kHistory, 1) != 0;
  return unattended;
}

}  // namespace

TReportSettings ReportSettings;
TUnattendedSettings UnattendedSettings;
TNotifySettings NotifySettings;
std::vector<std::string> SettingLines;
std::vector<TUnusedSection> UnusedSections;

std::string SettingsFilePath() { return ExecutableDir() + "配置.ini"; }

std::string OwnParamPageAddress() {
  const PrivateProfile ini = PrivateProfile::Load(SettingsFilePath());
  const std::optional<std::string> address =
      ini.ReadString(Cp936Text(kCommon), Cp936Text(kParamPageAddress));
  return address ? Cp936ToUtf8(std::string(TrimBlanks(*address))) : std::string();
}

std::vector<std::string> MissingWorkbookLines(const std::string& workbook_path) {
  std::vector<std::string> lines;
  const std::string settings = Utf8ToCp936(SettingsFilePath());
  if (workbook_path.empty()) {
    lines.push_back(Cp936Text("设置文件") + WrapArgument(settings) +
                    Cp936Text("不存在，或其 [公共] 一节中没有 表格文件路径..."));
    return lines;
  }
  lines.push_back(Cp936Text("找不到设置文件") + WrapArgument(settings) +
                  Cp936Text("中 表格文件路径 指定的工作簿") + WrapArgument(workbook_path) +
                  Cp936Text("..."));
  const std::filesystem::path given = FsPath(Cp936ToUtf8(workbook_path));
  if (given.is_relative()) {
    std::error_code ec;
    const std::string folder = Utf8OfPath(std::filesystem::current_path(ec));
    lines.push_back(Cp936Text("相对路径从启动 korvan 时所在的文件夹") +
                    WrapArgument(Utf8ToCp936(folder)) + Cp936Text("算起..."));
    const std::string beside = Utf8ToCp936(ExecutableDir()) + workbook_path;
    if (RegularFileExists(beside)) {
      lines.push_back(
          Cp936Text("程序所在的文件夹中有这个工作簿") + WrapArgument(beside) +
          Cp936Text("：请在 表格文件路径 中写完整路径，或从程序所在的文件夹启动 korvan..."));
    }
  }
  return lines;
}

bool LoadSettings(std::string& workbook_path, std::int32_t& section_count) {
  return LoadSettingsFrom(SettingsFilePath(), workbook_path, section_count);
}

bool LoadSettingsFrom(const std::string& ini_path, std::string& workbook_path,
                      std::int32_t& section_count) {
  const PrivateProfile ini = PrivateProfile::Load(ini_path);
  section_count = static_cast<std::int32_t>(ini.SectionNames().size()) - 1;
  workbook_path =
      ini.ReadString(Cp936Text(kCommon), Cp936Text(kWorkbookPath)).value_or(std::string());
  UnattendedSettings = ReadUnattendedSettings(ini);  // also when the workbook is missing
  if (!RegularFileExists(workbook_path)) return false;
  if (Engines.empty()) AppendDefaultEngines(Engines);
  SettingLines.clear();
  UnusedSections.clear();
  AppendDerivedEngines(ini, Engines, SettingLines, UnusedSections);
  for (auto& engine : Engines) ApplySettings(ini, engine);
  std::optional<TProxySetting> common_proxies;
  if (auto text = ini.ReadString(Cp936Text(kCommon), Cp936Text(kProxy))) {
    common_proxies = ParseProxySetting(*text, kSocksProxies);
    NoteMalformedProxies(*common_proxies, Cp936Text(kCommon), SettingLines);
  }
  const std::int32_t rest_minutes = std::clamp(
      ini.ReadInt(Cp936Text(kCommon), Cp936Text(kProxyRest)).value_or(kDefaultProxyRestMinutes), 1,
      1440);
  for (auto& engine : Engines) {
    const bool left_out =
        std::any_of(UnusedSections.begin(), UnusedSections.end(), [&](const TUnusedSection& s) {
          return s.OwnEngine && PrivateProfile::SameName(s.Name, engine.Name);
        });
    if (left_out) {
      engine.Enabled.clear();  // its section is unused: the line said why
      engine.Proxies.reset();
      engine.Service.reset();
      continue;
    }
    ApplyProxySetting(ini, engine, common_proxies, rest_minutes, SettingLines);
    ApplyServiceSetting(ini, engine, rest_minutes, SettingLines, UnusedSections);
  }
  AppendAnswerRows(ini, Engines, SettingLines);
  ReportSettings = ReadReportSettings(ini);
  BrowserSettings = ReadBrowserSettings(ini);
  NotifySettings = ReadNotifySettings(ini);
  return true;
}

bool EngineEnabledFor(int engine_index) {
  if (engine_index < 0 || engine_index >= static_cast<int>(Engines.size())) return false;
  const TTheardParam& engine = Engines[engine_index];
  return EngineEnabledForHost(engine, engine.Host);
}

bool EngineEnabledForHost(const TTheardParam& engine, const std::string& host) {
  return SitesNameHost(engine.Enabled, host);
}

bool SitesNameHost(const std::string& enabled, const std::string& host) {
  TStringList2 sites;
  sites.SetDelimiterStr(",");
  sites.SetDelimitedStr(enabled);
  for (const auto& site : sites.Items()) {
    if (site.Text == host) return true;
  }
  return false;
}

}  // namespace korvan
