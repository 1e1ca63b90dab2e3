#include "services/dataforseo_answer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/http/proxy_environment.h"
#include "services/search_service.h"
#include "services/service_json.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

using nlohmann::json;

// A status code has five digits.
constexpr std::int64_t kMostStatusCode = 99999;
// Far beyond the 700 results a task reads at most: a rank_group above it is
// no rank.
constexpr std::int64_t kMostRankGroup = 1000000;

std::string StringAt(const json& object, const char* key) {
  const auto value = object.find(key);
  return value != object.end() && value->is_string() ? value->get<std::string>() : std::string();
}

int StatusAt(const json& object, const char* key) {
  const auto value = object.find(key);
  return value == object.end() ? 0 : static_cast<int>(PositiveJsonInteger(*value, kMostStatusCode));
}

// The task's "cost" into `task`: a non-negative number, else left out and
// named (a negative or unbounded number, text). No cost, or null, is 0.
void ReadCost(const json& entry, TTaskAnswer& task) {
  const auto cost = entry.find("cost");
  if (cost == entry.end() || cost->is_null()) return;
  const double value = cost->is_number() ? cost->get<double>() : -1.0;
  if (value >= 0 && std::isfinite(value)) {
    task.Cost = value;
  } else {
    task.BadCost = ServiceText(cost->dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

// Appends the sources of a "references" list to `task`, in order: each
// reference's url, else its domain; an address already taken counts once.
void ReadReferences(const json& holder, TTaskAnswer& task) {
  const auto references = holder.find("references");
  if (references == holder.end() || !references->is_array()) return;
  for (const json& reference : *references) {
    if (!reference.is_object()) continue;
    TAnswerSource source;
    source.Url = StringAt(reference, "url");
    if (source.Url.empty()) source.Host = LowerAscii(StringAt(reference, "domain"));
    const bool taken = !source.Url.empty() &&
                       std::any_of(task.AiSources.begin(), task.AiSources.end(),
                                   [&](const TAnswerSource& s) { return s.Url == source.Url; });
    if (!taken) task.AiSources.push_back(std::move(source));
  }
}

// The sources `overview` (an "ai_overview" item) cites into `task`, in
// order: its own references, or, where it lists none, those of its
// elements (the paragraphs of the answer), in their order.
void ReadAiOverview(const json& overview, TTaskAnswer& task) {
  task.AiOverviewShown = true;
  ReadReferences(overview, task);
  if (!task.AiSources.empty()) return;
  const auto elements = overview.find("items");
  if (elements == overview.end() || !elements->is_array()) return;
  for (const json& element : *elements) {
    if (element.is_object()) ReadReferences(element, task);
  }
}

void ReadResult(const json& result, TTaskAnswer& task) {
  if (!result.is_object()) return;
  if (!task.HasResult) task.ResultKeyword = StringAt(result, "keyword");
  task.HasResult = true;
  // tasks_ready lists tasks; task_get gives a page with its items.
  const std::string id = StringAt(result, "id");
  if (!id.empty() && !result.contains("items")) task.ReadyIds.push_back(id);
  const auto items = result.find("items");
  if (items == result.end() || !items->is_array()) return;
  for (const json& item : *items) {
    if (!item.is_object()) continue;
    const std::string type = StringAt(item, "type");
    // The first overview of the page is its answer.
    if (type == "ai_overview" && !task.AiOverviewShown) ReadAiOverview(item, task);
    if (type != "organic") continue;
    const auto rank_group = item.find("rank_group");
    const std::int64_t rank =
        rank_group == item.end() ? 0 : PositiveJsonInteger(*rank_group, kMostRankGroup);
    if (rank == 0) {
      if (task.BadRank.empty()) {
        task.BadRank =
            ServiceText(rank_group == item.end()
                            ? std::string("null")
                            : rank_group->dump(-1, ' ', false, json::error_handler_t::replace));
      }
      continue;
    }
    std::string url = StringAt(item, "url");
    task.Organic.push_back({rank, LowerAscii(url), LowerAscii(StringAt(item, "domain")), url});
  }
}

}  // namespace

std::string TaskPostBody(const std::vector<TSerpTask>& tasks) {
  json body = json::array();
  for (const TSerpTask& task : tasks) {
    json entry = {{"keyword", task.Keyword},
                  {"depth", task.Depth},
                  {"device", task.Mobile ? "mobile" : "desktop"},
                  {"tag", task.Tag}};
    if (!task.Location.empty()) entry["location_name"] = task.Location;
    if (!task.Language.empty()) entry["language_name"] = task.Language;
    if (task.AiOverview) entry["load_async_ai_overview"] = true;
    body.push_back(std::move(entry));
  }
  // Bytes that are not UTF-8 are replaced rather than thrown about.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

TServiceAnswer ReadDataForSeoAnswer(std::string_view body) {
  TServiceAnswer answer;
  const json envelope = ParseServiceJson(body, &answer.StatusMessage);
  if (!envelope.is_object() || !envelope.contains("status_code")) return answer;
  answer.Read = true;
  answer.StatusCode = StatusAt(envelope, "status_code");
  answer.StatusMessage = StringAt(envelope, "status_message");
  const auto tasks = envelope.find("tasks");
  if (tasks == envelope.end() || !tasks->is_array()) return answer;
  for (const json& entry : *tasks) {
    if (!entry.is_object()) continue;
    TTaskAnswer task;
    task.Id = StringAt(entry, "id");
    task.StatusCode = StatusAt(entry, "status_code");
    task.StatusMessage = StringAt(entry, "status_message");
    ReadCost(entry, task);
    const auto data = entry.find("data");
    if (data != entry.end() && data->is_object()) {
      task.Tag = StringAt(*data, "tag");
      task.Keyword = StringAt(*data, "keyword");
    }
    const auto result = entry.find("result");
    if (result != entry.end() && result->is_array()) {
      for (const json& one : *result) ReadResult(one, task);
    }
    answer.Tasks.push_back(std::move(task));
  }
  return answer;
}

bool IsServiceTaskId(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

std::string ServiceText(std::string_view text) {
  constexpr std::size_t kMostBytes = 64;
  std::size_t end = std::min(text.size(), kMostBytes);
  // Not within a character: back to the first byte of the one cut.
  if (end < text.size()) {
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  std::string clipped(text.substr(0, end));
  for (char& c : clipped) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return end < text.size() ? clipped + "..." : clipped;
}

std::string AnswerMismatch(const TTaskAnswer& answer, std::string_view id,
                           const TSerpTask& question) {
  if (answer.Id != id) return "回答的是另一个任务 " + ServiceText(answer.Id);
  if (!answer.Tag.empty() && answer.Tag != question.Tag) {
    return "回答的是另一行的任务（tag " + ServiceText(answer.Tag) + "）";
  }
  if (!answer.Keyword.empty() && answer.Keyword != question.Keyword) {
    return "回答的是另一个关键字 " + ServiceText(answer.Keyword);
  }
  if (answer.StatusCode != kDfsOk) return std::string();
  if (!answer.HasResult) return "任务完成（Ok.）却没有结果";
  // The service gives the keyword back with its %## and "+" decoded.
  if (!answer.ResultKeyword.empty() && answer.ResultKeyword != question.Keyword &&
      answer.ResultKeyword != PercentDecoded(ReplaceAll(question.Keyword, "+", " "))) {
    return "结果是另一个关键字的 " + ServiceText(answer.ResultKeyword);
  }
  if (!answer.BadRank.empty()) return "rank_group " + answer.BadRank + " 不是名次";
  return std::string();
}

bool IsLoginRefusal(long http_status, int status_code) {
  return http_status == 401 ||
         (status_code >= 40100 && status_code < 40200 && status_code != kDfsNoResults);
}

bool IsRateLimit(long http_status, int status_code) {
  return http_status == 429 || status_code == 40202 || status_code == 40209;
}

bool IsAccountRefusal(long http_status, int status_code) {
  if (IsRateLimit(http_status, status_code)) return false;
  return http_status == 402 || (status_code >= 40200 && status_code < 40300);
}

}  // namespace korvan
