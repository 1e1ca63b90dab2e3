#include "query/definition_tally.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/sys/codepage.h"
#include "platform/sys/wide_text.h"
#include "query/messages.h"
#include "workbook/companion_files.h"

namespace korvan {

TDefinitionChecks DefinitionChecks;

namespace {

constexpr auto kKeptDays = std::chrono::hours(24 * 30);
constexpr int kKeptPerEngine = 5;

// The folder of this run's kept pages; written by run control while no
// worker runs, read by the workers.
std::string g_folder;
std::mutex g_folder_mutex;  // one worker writes into the folder at a time

std::string Stamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(now - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02ld%02ld%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

// Whether `name` is a page kept for the engine whose files begin with
// `prefix`: the prefix, the stamp and the page number, nothing else
// ("百度-20261213-101500-1.html"); the pages of 百度-上海 are not 百度's.
bool IsKeptPageOf(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kStamp = "########-######-";  // # for a digit
  constexpr std::string_view kExtension = ".html";
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.size() <= prefix.size() + kStamp.size() + kExtension.size() ||
      name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - kExtension.size()) != kExtension) {
    return false;
  }
  name = name.substr(prefix.size(), name.size() - prefix.size() - kExtension.size());
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    if (kStamp[i] == '#' ? !digit(name[i]) : name[i] != kStamp[i]) return false;
  }
  name.remove_prefix(kStamp.size());
  return std::all_of(name.begin(), name.end(), digit);
}

// Removes the oldest kept pages of `prefix` beyond kKeptPerEngine - 1.
void MakeRoom(const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code ec;
  std::vector<std::filesystem::path> pages;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (IsKeptPageOf(Utf8OfPath(entry.path().filename()), prefix)) pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());  // the stamp orders them by time
  for (std::size_t i = 0; i + kKeptPerEngine <= pages.size(); ++i) {
    std::filesystem::remove(pages[i], ec);
    std::filesystem::remove(std::filesystem::path(pages[i]).replace_extension(".txt"), ec);
  }
}

}  // namespace

bool TDefinitionChecks::Note(const std::string& engine, bool disagrees) {
  std::lock_guard<std::mutex> lock(mutex_);
  TFigures& figures = figures_[engine];
  ++figures.pages;
  if (disagrees) ++figures.disagreeing;
  return disagrees && figures.disagreeing == 1;
}

std::vector<std::pair<std::string, TDefinitionChecks::TFigures>> TDefinitionChecks::StaleEngines() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<std::string, TFigures>> stale;
  for (const auto& [engine, figures] : figures_) {
    if (figures.disagreeing >= kDisagreeingPages) stale.emplace_back(engine, figures);
  }
  return stale;
}

void TDefinitionChecks::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  figures_.clear();
}

std::string StaleDefinitionLine(std::string_view engine, int pages, int disagreeing) {
  return Cp936Text("搜索引擎") + WrapArgument(engine) + Cp936Text("的定义可能已经过时：") +
         WrapArgument(std::to_string(pages)) + Cp936Text("页中有") +
         WrapArgument(std::to_string(disagreeing)) +
         Cp936Text("页与通用读取不符，请更新运行参数...");
}

std::vector<std::string> StaleDefinitionLines() {
  std::vector<std::string> lines;
  for (const auto& [engine, figures] : DefinitionChecks.StaleEngines()) {
    lines.push_back(StaleDefinitionLine(engine, figures.pages, figures.disagreeing));
  }
  return lines;
}

std::string DefinitionCheckFolderFor(const std::string& workbook_path) {
  if (!CompanionStemIsPlain(workbook_path)) return CompanionPath(workbook_path, kKeptPagesSuffix);
  return Utf8OfPath(FsPath(workbook_path).parent_path() / FsPath("定义检查"));
}

void SetDefinitionCheckFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  g_folder = folder;
  if (folder.empty()) return;
  std::error_code ec;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder), ec)) {
    std::error_code time_error;
    const auto written = entry.last_write_time(time_error);
    if (!time_error && now - written > kKeptDays) std::filesystem::remove(entry.path(), ec);
  }
}

void KeepDisagreeingPage(std::string_view engine, std::string_view keyword, int page_no,
                         std::string_view page, const std::vector<std::string>& generic_hosts,
                         const std::vector<std::vector<int>>& blocks, int definition_blocks) {
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  if (g_folder.empty()) return;
  const std::filesystem::path folder = FsPath(g_folder);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return;
  // The engine's name, with what no file name may hold replaced.
  std::string prefix = Cp936ToUtf8(engine) + "-";
  for (char& c : prefix) {
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  MakeRoom(folder, prefix);
  const std::string stem = prefix + Stamp() + "-" + std::to_string(page_no);
  std::ofstream html(folder / FsPath(stem + ".html"), std::ios::binary | std::ios::trunc);
  html.write(page.data(), static_cast<std::streamsize>(page.size()));
  std::string text = "搜索引擎：" + Cp936ToUtf8(engine) + "\r\n关键字：" + Cp936ToUtf8(keyword) +
                     "\r\n页码：" + std::to_string(page_no) + "\r\n页面（GBK，字母已转为小写）：" +
                     stem + ".html\r\n定义读到的结果块：" + std::to_string(definition_blocks) +
                     "\r\n通用读取的结果（按页面顺序）及定义中含有其网址的结果块：\r\n";
  for (std::size_t i = 0; i < generic_hosts.size(); ++i) {
    const int block = i < blocks.size() && !blocks[i].empty() ? blocks[i].front() : -1;
    text +=
        "  " + std::to_string(i + 1) + ". " +
        (generic_hosts[i].empty() ? std::string("（网址不明）") : generic_hosts[i]) + "  →  " +
        (block >= 0 ? "定义的第 " + std::to_string(block + 1) + " 块" : std::string("定义未读到")) +
        "\r\n";
  }
  std::ofstream note(folder / FsPath(stem + ".txt"), std::ios::binary | std::ios::trunc);
  note.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace korvan
