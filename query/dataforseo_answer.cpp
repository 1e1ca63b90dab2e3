#include "query/dataforseo_answer.h"

#include <nlohmann/json.hpp>

#include "text/string_helpers.h"

namespace korvan {

namespace {

using nlohmann::json;

std::string StringAt(const json& object, const char* key) {
  const auto value = object.find(key);
  return value != object.end() && value->is_string() ? value->get<std::string>() : std::string();
}

int IntAt(const json& object, const char* key) {
  const auto value = object.find(key);
  return value != object.end() && value->is_number_integer() ? value->get<int>() : 0;
}

double NumberAt(const json& object, const char* key) {
  const auto value = object.find(key);
  return value != object.end() && value->is_number() ? value->get<double>() : 0.0;
}

void ReadResult(const json& result, TTaskAnswer& task) {
  if (!result.is_object()) return;
  task.HasResult = true;
  // tasks_ready lists tasks; task_get gives a page with its items.
  const std::string id = StringAt(result, "id");
  if (!id.empty() && !result.contains("items")) task.ReadyIds.push_back(id);
  const auto items = result.find("items");
  if (items == result.end() || !items->is_array()) return;
  for (const json& item : *items) {
    if (!item.is_object() || StringAt(item, "type") != "organic") continue;
    const int rank = IntAt(item, "rank_group");
    if (rank < 1) continue;
    task.Organic.push_back(
        {rank, LowerAscii(StringAt(item, "url")), LowerAscii(StringAt(item, "domain"))});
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
    body.push_back(std::move(entry));
  }
  // Bytes that are not UTF-8 are replaced rather than thrown about.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

TServiceAnswer ReadDataForSeoAnswer(std::string_view body) {
  TServiceAnswer answer;
  const json envelope = json::parse(body.begin(), body.end(), nullptr, false);
  if (!envelope.is_object() || !envelope.contains("status_code")) return answer;
  answer.Read = true;
  answer.StatusCode = IntAt(envelope, "status_code");
  answer.StatusMessage = StringAt(envelope, "status_message");
  const auto tasks = envelope.find("tasks");
  if (tasks == envelope.end() || !tasks->is_array()) return answer;
  for (const json& entry : *tasks) {
    if (!entry.is_object()) continue;
    TTaskAnswer task;
    task.Id = StringAt(entry, "id");
    task.StatusCode = IntAt(entry, "status_code");
    task.StatusMessage = StringAt(entry, "status_message");
    task.Cost = NumberAt(entry, "cost");
    const auto data = entry.find("data");
    if (data != entry.end() && data->is_object()) task.Tag = StringAt(*data, "tag");
    const auto result = entry.find("result");
    if (result != entry.end() && result->is_array()) {
      for (const json& one : *result) ReadResult(one, task);
    }
    answer.Tasks.push_back(std::move(task));
  }
  return answer;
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
