#include "services/answer_reply.h"

#include <nlohmann/json.hpp>

#include "services/service_json.h"

namespace korvan {

namespace {

using nlohmann::json;

// A string or number as text; empty for anything else.
std::string ScalarText(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
  return std::string();
}

// "code：message" of {"code","message"} (百度AI搜索, the gateway) or of
// {"error": {"code"|"type","message"}} (Perplexity, OpenAI's shape).
std::string ErrorWords(const json& answer) {
  const json* error = &answer;
  if (const auto inner = answer.find("error"); inner != answer.end() && inner->is_object()) {
    error = &*inner;
  }
  std::string code, message;
  for (const char* key : {"code", "type", "error_code"}) {
    if (const auto found = error->find(key); found != error->end() && code.empty()) {
      code = ScalarText(*found);
    }
  }
  for (const char* key : {"message", "error_msg"}) {
    if (const auto found = error->find(key); found != error->end() && message.empty()) {
      message = ScalarText(*found);
    }
  }
  if (code.empty() || message.empty()) return code + message;
  return code + "：" + message;
}

// The sources of a list whose entries are addresses or objects with a
// "url"; false when the list or an entry is of another shape. An object
// without an address keeps its place.
bool ReadSources(const json& list, std::vector<TAnswerSource>& sources) {
  if (!list.is_array()) return false;
  for (const json& entry : list) {
    TAnswerSource source;
    if (entry.is_string()) {
      source.Url = entry.get<std::string>();
    } else if (entry.is_object()) {
      if (const auto url = entry.find("url"); url != entry.end() && url->is_string()) {
        source.Url = url->get<std::string>();
      }
    } else {
      return false;
    }
    source.Host = AddressHost(source.Url);
    sources.push_back(std::move(source));
  }
  return true;
}

// usage.cost: an object with "total_cost", or a number; 0 when absent or
// not a non-negative number.
double CostOf(const json& answer) {
  const auto usage = answer.find("usage");
  if (usage == answer.end() || !usage->is_object()) return 0;
  const auto cost = usage->find("cost");
  if (cost == usage->end()) return 0;
  const json* total = &*cost;
  if (cost->is_object()) {
    const auto found = cost->find("total_cost");
    if (found == cost->end()) return 0;
    total = &*found;
  }
  if (!total->is_number()) return 0;
  const double value = total->get<double>();
  return value >= 0 && value < 1e6 ? value : 0;
}

}  // namespace

std::string AnswerRequestUrl(const TServiceSetting& setting) {
  const bool perplexity = setting.Kind == skPerplexity;
  std::string base = !setting.Addresses.empty() ? setting.Addresses.front()
                     : perplexity               ? std::string(kPerplexityAddress)
                                                : std::string(kBaiduAiSearchAddress);
  return base + (perplexity ? "/chat/completions" : "/v2/ai_search/chat/completions");
}

std::string AnswerRequestBody(const TServiceSetting& setting, std::string_view question_utf8) {
  const bool perplexity = setting.Kind == skPerplexity;
  json body = {
      {"model", !setting.Model.empty() ? setting.Model
                : perplexity           ? std::string(kPerplexityModel)
                                       : std::string(kBaiduAiSearchModel)},
      {"messages", json::array({{{"role", "user"}, {"content", std::string(question_utf8)}}})},
      {"stream", false}};
  // The newer of the two search engines 百度AI搜索 answers from (its
  // default is the older one).
  if (!perplexity) body["search_source"] = "baidu_search_v2";
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

TAnswerReply ReadAnswerReply(TServiceKind kind, std::string_view body) {
  TAnswerReply reply;
  const json answer = ParseServiceJson(body, &reply.Unread);
  if (!answer.is_object()) {
    if (reply.Unread.empty()) reply.Unread = "答案不是 JSON";
    return reply;
  }
  reply.ServiceWords = ErrorWords(answer);
  const auto choices = answer.find("choices");
  if (choices == answer.end() || !choices->is_array() || choices->empty()) {
    reply.Unread = "答案中没有回答（choices）";
    return reply;
  }
  // Perplexity's search_results stand in for citations it leaves out.
  const std::vector<const char*> lists =
      kind == skPerplexity ? std::vector<const char*>{"citations", "search_results"}
                           : std::vector<const char*>{"references"};
  for (const char* key : lists) {
    const auto list = answer.find(key);
    if (list == answer.end() || list->is_null()) continue;
    if (!ReadSources(*list, reply.Sources)) {
      reply.Sources.clear();
      reply.Unread = std::string("答案的 ") + key + " 不是来源的列表";
      return reply;
    }
    if (!reply.Sources.empty()) break;
  }
  reply.Read = true;
  reply.ServiceWords.clear();
  reply.Cost = CostOf(answer);
  return reply;
}

}  // namespace korvan
