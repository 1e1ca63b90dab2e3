#include "services/dataforseo_kept_tasks.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "platform/sys/date_time.h"
#include "platform/sys/file_bytes.h"
#include "platform/sys/wide_text.h"
#include "query/messages.h"
#include "services/search_service.h"
#include "workbook/disk/atomic_replace.h"
#include "workbook/disk/workbook_error.h"

namespace korvan {

TKeptTasks KeptDataForSeoTasks;

namespace {

using nlohmann::json;

// A file of a day's tasks is far smaller; a larger one is not ours.
constexpr std::size_t kMostFileBytes = 64 << 20;
// DataForSEO reads at most 700 results of a task.
constexpr std::int64_t kMostDepth = 700;

constexpr std::string_view kNote =
    "korvan 已向 DataForSEO 提交（已付费）但结果还没有写入工作簿的任务。下次查询会先收取它们，"
    "不再重复提交；请不要修改这个文件，任务都收取后它会被删除。";

// "yyyy/mm/dd hh:mm:ss".
std::string DateTimeText(double date_time) {
  return FormatDateYmd(date_time) + " " + FormatTimeHms(date_time);
}

std::optional<double> ParseDateTime(const std::string& text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return std::nullopt;
  const std::optional<double> day = ParseDateYmd(std::string_view(text).substr(0, blank));
  int hour = 0;
  int minute = 0;
  int second = 0;
  char end = 0;
  if (!day ||
      std::sscanf(text.c_str() + blank + 1, "%2d:%2d:%2d%c", &hour, &minute, &second, &end) != 3) {
    return std::nullopt;
  }
  const std::optional<double> time = EncodeTime(hour, minute, second);
  if (!time) return std::nullopt;
  return *day + *time;
}

json TaskJson(const TKeptTask& task) {
  return {{"id", task.Id},
          {"engine", Cp936ToUtf8(task.Engine)},
          {"se", task.Se},
          {"keyword", task.Keyword},
          {"device", task.Mobile ? "mobile" : "desktop"},
          {"location", task.Location},
          {"depth", task.Depth},
          {"tag", task.Tag},
          {"day", task.Day},
          {"ai_overview", task.AiOverview},
          {"posted", DateTimeText(task.Posted)}};
}

// A task of the file, or nothing when the entry is not one korvan writes.
std::optional<TKeptTask> ReadTask(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto text = [&entry](const char* key) -> std::optional<std::string> {
    const auto value = entry.find(key);
    if (value == entry.end() || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
  };
  TKeptTask task;
  const auto id = text("id");
  const auto engine = text("engine");
  const auto se = text("se");
  const auto keyword = text("keyword");
  const auto device = text("device");
  const auto location = text("location");
  const auto tag = text("tag");
  const auto day = text("day");
  const auto posted = text("posted");
  const auto depth = entry.find("depth");
  // Files of earlier versions say nothing of the AI Overview: not asked.
  const auto ai_overview = entry.find("ai_overview");
  if (ai_overview != entry.end() && !ai_overview->is_boolean()) return std::nullopt;
  task.AiOverview = ai_overview != entry.end() && ai_overview->get<bool>();
  if (!id || !engine || !se || !keyword || !location || !tag || !day || !posted ||
      (device != "desktop" && device != "mobile") || depth == entry.end() || !ParseDateYmd(*day)) {
    return std::nullopt;
  }
  task.Depth = static_cast<int>(PositiveJsonInteger(*depth, kMostDepth));
  const std::optional<double> posted_at = ParseDateTime(*posted);
  if (task.Depth == 0 || !posted_at) return std::nullopt;
  task.Id = *id;
  task.Engine = Utf8ToCp936(*engine);
  task.Se = *se;
  task.Keyword = *keyword;
  task.Mobile = device == "mobile";
  task.Location = *location;
  task.Tag = *tag;
  task.Day = *day;
  task.Posted = *posted_at;
  return task;
}

// The tasks of the file's text, or nothing when it is not such a file.
std::optional<std::vector<TKeptTask>> ReadTasks(const std::string& text) {
  const json file = json::parse(text, nullptr, false);
  if (!file.is_object()) return std::nullopt;
  const auto tasks = file.find("tasks");
  if (tasks == file.end() || !tasks->is_array()) return std::nullopt;
  std::vector<TKeptTask> read;
  for (const json& entry : *tasks) {
    std::optional<TKeptTask> task = ReadTask(entry);
    if (!task) return std::nullopt;
    read.push_back(std::move(*task));
  }
  return read;
}

// "<stem>.损坏-yyyymmdd-hhmmss.json" beside `path`, not yet taken.
std::string AsideName(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::filesystem::path aside = FsPath(path);
  const std::string stem = Utf8OfPath(aside.stem());
  for (int n = 1;; ++n) {
    aside.replace_filename(
        FsPath(stem + ".损坏-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".json"));
    std::error_code ec;
    if (!std::filesystem::exists(aside, ec) || n >= 100) return Utf8OfPath(aside);
  }
}

// "DataForSEO 任务文件 【path】 ".
std::string FileWords(const std::string& path) {
  return Cp936Text("DataForSEO 任务文件") + WrapArgument(Utf8ToCp936(path));
}

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = OpenFileToWrite(path, false);
  if (file == nullptr) throw WorkbookError("cannot write " + path);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) throw WorkbookError("cannot write " + path);
}

}  // namespace

std::vector<std::string> TKeptTasks::Open(const std::string& path, const std::string& mode_source,
                                          double now, double run_date) {
  std::lock_guard lock(mutex_);
  path_ = path;
  mode_source_ = mode_source;
  entries_.clear();
  told_unwritable_ = false;
  unwritten_ = false;
  std::vector<std::string> lines;
  std::error_code ec;
  if (path_.empty() || !std::filesystem::exists(FsPath(path_), ec)) return lines;
  RemoveStaleTemporaries(path_);
  const std::optional<std::string> text = ReadFileBytes(path_, kMostFileBytes + 1);
  const std::optional<std::vector<TKeptTask>> tasks =
      text && text->size() <= kMostFileBytes ? ReadTasks(*text) : std::nullopt;
  if (!tasks) {
    // Never written over: what it held may still be read by a person.
    const std::string aside = AsideName(path_);
    std::filesystem::rename(FsPath(path_), FsPath(aside), ec);
    if (ec) {
      lines.push_back(FileWords(path_) +
                      Cp936Text("无法读取，也无法改名；本次查询不保存 DataForSEO "
                                "的任务编号，请把这个文件移走..."));
      path_.clear();
    } else {
      lines.push_back(
          FileWords(path_) + Cp936Text("无法读取，已改名为") + WrapArgument(Utf8ToCp936(aside)) +
          Cp936Text("；其中的任务不再收取，它们的关键字会重新提交，改名后的文件可以删除..."));
    }
    return lines;
  }
  const std::string today = FormatDateYmd(run_date);
  int expired = 0;
  std::map<std::string, int> other_days;
  for (const TKeptTask& task : *tasks) {
    if (now - task.Posted > kDataForSeoKeepsDays) {
      ++expired;
    } else if (task.Day != today) {
      ++other_days[task.Day];
    } else {
      entries_.push_back({task});
    }
  }
  if (expired > 0) {
    lines.push_back(FileWords(path_) + Cp936Text("中有") + WrapArgument(std::to_string(expired)) +
                    Cp936Text("个任务提交已超过") +
                    WrapArgument(std::to_string(kDataForSeoKeepsDays)) +
                    Cp936Text("天，DataForSEO 不再保留其结果，已从文件中删除..."));
  }
  for (const auto& [day, count] : other_days) {
    lines.push_back(FileWords(path_) + Cp936Text("中有") + WrapArgument(std::to_string(count)) +
                    Cp936Text("个任务是为") + WrapArgument(day) +
                    Cp936Text("提交的，它们的排名不能写入今天的行，已从文件中删除..."));
  }
  if (entries_.size() < tasks->size()) {
    if (std::string line = WriteLocked(false); !line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

std::optional<TKeptTask> TKeptTasks::Claim(const TKeptTask& question) {
  std::lock_guard lock(mutex_);
  for (TEntry& entry : entries_) {
    const TKeptTask& kept = entry.Task;
    if (entry.Claimed || entry.Settled || kept.Engine != question.Engine ||
        kept.Se != question.Se || kept.Keyword != question.Keyword ||
        kept.Mobile != question.Mobile || kept.Location != question.Location ||
        kept.Day != question.Day || kept.Depth < question.Depth ||
        (question.AiOverview && !kept.AiOverview)) {
      continue;
    }
    entry.Claimed = true;
    return kept;
  }
  return std::nullopt;
}

std::string TKeptTasks::Keep(const std::vector<TKeptTask>& tasks) {
  std::lock_guard lock(mutex_);
  if (path_.empty() || tasks.empty()) return std::string();
  for (const TKeptTask& task : tasks) entries_.push_back({task, true, false});
  return WriteLocked(false);
}

void TKeptTasks::Settle(const std::string& id) {
  std::lock_guard lock(mutex_);
  for (TEntry& entry : entries_) {
    if (entry.Task.Id == id) entry.Settled = true;
  }
}

std::string TKeptTasks::KeptPath() {
  std::lock_guard lock(mutex_);
  return unwritten_ ? std::string() : path_;
}

std::vector<std::string> TKeptTasks::ForgetSettled() {
  std::lock_guard lock(mutex_);
  if (path_.empty() || std::none_of(entries_.begin(), entries_.end(),
                                    [](const TEntry& entry) { return entry.Settled; })) {
    return {};
  }
  std::string line = WriteLocked(true);
  if (!line.empty()) return {std::move(line)};
  std::erase_if(entries_, [](const TEntry& entry) { return entry.Settled; });
  return {};
}

std::string TKeptTasks::WriteLocked(bool without_settled) {
  if (path_.empty()) return std::string();
  std::string tasks;
  for (const TEntry& entry : entries_) {
    if (without_settled && entry.Settled) continue;
    tasks += (tasks.empty() ? "\n    " : ",\n    ") +
             TaskJson(entry.Task).dump(-1, ' ', false, json::error_handler_t::replace);
  }
  try {
    std::error_code ec;
    // Nothing waits: no file to wonder about.
    if (tasks.empty() && (std::filesystem::remove(FsPath(path_), ec), !ec)) {
      unwritten_ = false;
      return std::string();
    }
    const std::string text = "{\n  \"说明\": " + json(std::string(kNote)).dump() +
                             ",\n  \"tasks\": [" + tasks +
                             (tasks.empty() ? "]\n}\n" : "\n  ]\n}\n");
    const auto write = [&text](const std::string& temporary) { WriteText(temporary, text); };
    const bool created = !std::filesystem::exists(FsPath(path_), ec) &&
                         WriteNewFileAtomically(path_, mode_source_, write);
    if (!created) ReplaceFileAtomically(path_, path_, write);
    unwritten_ = false;
    return std::string();
  } catch (const std::exception&) {
    // Said once below; the run goes on with the ids in memory.
  }
  unwritten_ = true;
  if (told_unwritable_) return std::string();
  told_unwritable_ = true;
  return Cp936Text("无法写入") + FileWords(path_) +
         Cp936Text(
             "，已提交的任务编号只在内存中，中断后下次查询会重新提交并付费；"
             "请检查工作簿所在的文件夹能否写入...");
}

}  // namespace korvan
