#include "query/searxng_answer.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "text/string_helpers.h"

namespace korvan {

namespace {

using nlohmann::json;

bool IsCode(const json& name, std::string_view engine_code) {
  return name.is_string() && name.get<std::string>() == engine_code;
}

// The engine's position in a result: its entry in "positions" where
// "engines" names several, else the first.
int PositionOf(const json& result, std::string_view engine_code) {
  const auto positions = result.find("positions");
  if (positions == result.end() || !positions->is_array() || positions->empty()) return 0;
  std::size_t index = 0;
  const auto engines = result.find("engines");
  if (engines != result.end() && engines->is_array()) {
    for (std::size_t i = 0; i < engines->size(); ++i) {
      if (IsCode((*engines)[i], engine_code)) index = i;
    }
  }
  const json& position = (*positions)[std::min(index, positions->size() - 1)];
  return position.is_number_integer() ? position.get<int>() : 0;
}

bool FromEngine(const json& result, std::string_view engine_code) {
  const auto engine = result.find("engine");
  if (engine != result.end() && IsCode(*engine, engine_code)) return true;
  const auto engines = result.find("engines");
  return engines != result.end() && engines->is_array() &&
         std::any_of(engines->begin(), engines->end(),
                     [&](const json& e) { return IsCode(e, engine_code); });
}

}  // namespace

std::string SearxngPageUrl(std::string_view instance, std::string_view engine_code,
                           std::string_view keyword_utf8, int page_no) {
  return std::string(instance) + "/search?q=" + UrlEncode(keyword_utf8) +
         "&format=json&engines=" + UrlEncode(engine_code) + "&pageno=" + std::to_string(page_no);
}

TSearxngPage ReadSearxngAnswer(std::string_view body, std::string_view engine_code) {
  TSearxngPage page;
  const json answer = json::parse(body.begin(), body.end(), nullptr, false);
  if (!answer.is_object()) return page;
  const auto results = answer.find("results");
  if (results == answer.end() || !results->is_array()) return page;
  page.Read = true;
  for (const json& result : *results) {
    if (!result.is_object() || !FromEngine(result, engine_code)) continue;
    const auto url = result.find("url");
    if (url == result.end() || !url->is_string()) continue;
    // Without positions, the engine's results stand in the order given.
    int position = PositionOf(result, engine_code);
    if (position < 1) position = static_cast<int>(page.Results.size()) + 1;
    page.Results.push_back({LowerAscii(url->get<std::string>()), position});
  }
  std::stable_sort(
      page.Results.begin(), page.Results.end(),
      [](const TSearxngResult& a, const TSearxngResult& b) { return a.Position < b.Position; });
  const auto unresponsive = answer.find("unresponsive_engines");
  if (unresponsive == answer.end() || !unresponsive->is_array()) return page;
  for (const json& entry : *unresponsive) {
    // [name, reason]
    if (!entry.is_array() || entry.empty() || !IsCode(entry[0], engine_code)) continue;
    page.Listed = true;
    if (entry.size() > 1 && entry[1].is_string()) page.Unresponsive = entry[1].get<std::string>();
  }
  return page;
}

}  // namespace korvan
