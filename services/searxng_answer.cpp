/*
 * Reads one engine's results from SearXNG's JSON answers and builds the address of a results page.
 * ReadSearxngAnswer parses the body and keeps each result of the engine once per place, as
 * PlacesOf reads them. It fingerprints each result's title and content, sorts the results by
 * place, and notes whether the engine is listed as unresponsive. SearxngAnswersKeyword splits the
 * query and the keyword into words at the blanks BlankAt finds. It then compares the two lists,
 * letting the keyword's leading command words drop away.
 */
#include "services/searxng_answer.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "reading/page_fingerprint.h"
#include "services/search_service.h"
#include "services/service_json.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

using nlohmann::json;

// Only a string equal to the code matches; a number or null never does.
bool IsCode(const json& name, std::string_view engine_code) {
  return name.is_string() && name.get<std::string>() == engine_code;
}

// A missing field, or one that is not a string, gives an empty string.
std::string StringField(const json& object, const char* name) {
  const auto value = object.find(name);
  return value != object.end() && value->is_string() ? value->get<std::string>() : std::string();
}

// How an unreadable place is named: a number as written, else its type.
std::string PlaceText(const json& place) {
  // The number 3.5 gives "3.5", the string "x" gives "string", and null gives "null".
  return place.is_number() ? place.dump() : std::string(place.type_name());
}

// The engine's places of a result: every entry of "positions" where
// "engines" names no other engine (one engine may give a page's result
// twice), else the entry at the engine's index in "engines". False, with
// `unread`, when one cannot be read.
bool PlacesOf(const json& result, std::string_view engine_code, std::vector<std::int64_t>& places,
              std::string& unread) {
  // A default json is null, so a missing "positions" is reported as "null".
  static const json kMissing;
  const auto positions = result.find("positions");
  if (positions == result.end() || !positions->is_array() || positions->empty()) {
    unread = PlaceText(positions == result.end() ? kMissing : *positions);
    return false;
  }
  std::vector<const json*> own;
  const auto engines = result.find("engines");
  // Others are present only if "engines" is an array with an entry other than this engine's code.
  // Otherwise every position belongs to the engine. With others, positions are chosen by index:
  // engines ["bing","baidu"] with positions [4,2] give baidu [2].
  const bool others = engines != result.end() && engines->is_array() &&
                      std::any_of(engines->begin(), engines->end(),
                                  [&](const json& e) { return !IsCode(e, engine_code); });
  if (!others) {
    for (const json& position : *positions) own.push_back(&position);
  } else {
    for (std::size_t i = 0; i < engines->size(); ++i) {
      if (IsCode((*engines)[i], engine_code) && i < positions->size())
        own.push_back(&(*positions)[i]);
    }
  }
  // The engine has no index with a position, so the whole array is named, which PlaceText shows as
  // "array".
  if (own.empty()) {
    unread = PlaceText(*positions);
    return false;
  }
  for (const json* position : own) {
    // PositiveJsonInteger gives 0 for anything outside 1 to kMostSearxngPlace, and one such place
    // makes the whole result unreadable.
    const std::int64_t place = PositiveJsonInteger(*position, kMostSearxngPlace);
    if (place == 0) {
      unread = PlaceText(*position);
      return false;
    }
    places.push_back(place);
  }
  return true;
}

// A result counts as the engine's when "engine" names it or any entry of "engines" does.
bool FromEngine(const json& result, std::string_view engine_code) {
  const auto engine = result.find("engine");
  if (engine != result.end() && IsCode(*engine, engine_code)) return true;
  const auto engines = result.find("engines");
  return engines != result.end() && engines->is_array() &&
         std::any_of(engines->begin(), engines->end(),
                     [&](const json& e) { return IsCode(e, engine_code); });
}

// The bytes from `from` that make one blank as Python's str.isspace() has
// it (SearXNG splits a query with re's \s), 0 for none.
std::size_t BlankAt(std::string_view text, std::size_t from) {
  // A byte past the end reads as 0, which matches no pattern below, so a cut sequence is never
  // taken as a blank.
  const auto byte = [&](std::size_t k) {
    return from + k < text.size() ? static_cast<unsigned char>(text[from + k]) : 0u;
  };
  const unsigned first = byte(0);
  // Tab through carriage return (0x09 to 0x0d), and 0x1c through space (0x20).
  if ((first >= 0x09 && first <= 0x0d) || (first >= 0x1c && first <= 0x20)) return 1;
  // U+0085 and U+00A0 in UTF-8.
  if (first == 0xc2 && (byte(1) == 0x85 || byte(1) == 0xa0)) return 2;
  if (first == 0xe1 && byte(1) == 0x9a && byte(2) == 0x80) return 3;  // U+1680
  if (first == 0xe2 && byte(1) == 0x80 &&
      (byte(2) <= 0x8a || byte(2) == 0xa8 || byte(2) == 0xa9 || byte(2) == 0xaf)) {
    return 3;  // U+2000-200A, U+2028, U+2029, U+202F (a third byte is 0x80 or above)
  }
  if (first == 0xe2 && byte(1) == 0x81 && byte(2) == 0x9f) return 3;  // U+205F
  if (first == 0xe3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Splits at runs of blanks and drops empty words: "a  b" gives ["a","b"], and "" or all blanks
// give none.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size();) {
    // The end of the text acts as a one-byte blank, which adds the last word and moves i past the
    // size to end the loop.
    const std::size_t blank = i < text.size() ? BlankAt(text, i) : 1;
    if (blank == 0) {
      ++i;
      continue;
    }
    if (i > begin) words.push_back(text.substr(begin, i - begin));
    i += blank;
    begin = i;
  }
  return words;
}

}  // namespace

std::string SearxngPageUrl(std::string_view instance, std::string_view engine_code,
                           std::string_view keyword_utf8, int page_no) {
  // The keyword and code are URL-encoded; the instance goes in as given, so a trailing "/" would
  // double the slash.
  return std::string(instance) + "/search?q=" + UrlEncode(keyword_utf8) +
         "&format=json&engines=" + UrlEncode(engine_code) + "&pageno=" + std::to_string(page_no);
}

TSearxngPage ReadSearxngAnswer(std::string_view body, std::string_view engine_code) {
  TSearxngPage page;
  // ParseServiceJson may fill Refused. An answer that is not an object, or has no "results" array,
  // leaves Read false.
  const json answer = ParseServiceJson(body, &page.Refused);
  if (!answer.is_object()) return page;
  const auto results = answer.find("results");
  if (results == answer.end() || !results->is_array()) return page;
  page.Read = true;
  page.Query = StringField(answer, "query");
  for (const json& result : *results) {
    if (!result.is_object() || !FromEngine(result, engine_code)) continue;
    const auto url = result.find("url");
    if (url == result.end() || !url->is_string()) continue;
    std::vector<std::int64_t> places;
    // An unreadable place ends the loop. The results already kept stay, and UnreadPlace tells the
    // caller not to use the page.
    if (!PlacesOf(result, engine_code, places, page.UnreadPlace)) break;
    // Visible text, as an engine's own blocks are fingerprinted: addresses
    // may differ from request to request.
    const std::string& given = url->get_ref<const std::string&>();
    // The lower-cased copy is for matching; the url as given is kept as the real address.
    std::string address = LowerAscii(given);
    std::uint64_t fingerprint =
        BlockFingerprint(StringField(result, "title") + " " + StringField(result, "content"));
    // When title and content give a fingerprint of 0, the lower-cased address is fingerprinted
    // instead.
    if (fingerprint == 0) fingerprint = BlockFingerprint(address);
    // A result at places 3 and 7 is added twice, once per place.
    for (const std::int64_t place : places) {
      page.Results.push_back({address, given, place, fingerprint});
    }
  }
  // A stable sort keeps the answer's order among results that share a place.
  std::stable_sort(
      page.Results.begin(), page.Results.end(),
      [](const TSearxngResult& a, const TSearxngResult& b) { return a.Position < b.Position; });
  const auto unresponsive = answer.find("unresponsive_engines");
  if (unresponsive == answer.end() || !unresponsive->is_array()) return page;
  for (const json& entry : *unresponsive) {
    // [name, reason]
    if (!entry.is_array() || entry.empty() || !IsCode(entry[0], engine_code)) continue;
    page.Listed = true;
    // Listed is set even without a string reason. A later entry for the same engine replaces the
    // reason.
    if (entry.size() > 1 && entry[1].is_string()) page.Unresponsive = entry[1].get<std::string>();
  }
  return page;
}

// An empty query never matches. Keyword "!bd  天气" gives ["!bd","天气"]. Query "天气" fails with no
// words dropped, "!bd" starts with '!', and it matches with one word dropped.
bool SearxngAnswersKeyword(std::string_view query_utf8, std::string_view keyword_utf8) {
  const std::vector<std::string_view> answered = Words(query_utf8);
  std::vector<std::string_view> asked = Words(keyword_utf8);
  if (answered.empty()) return false;
  for (std::size_t dropped = 0;; ++dropped) {
    if (std::equal(answered.begin(), answered.end(), asked.begin() + dropped, asked.end())) {
      return true;
    }
    // A word may be dropped only if its first character is one of ":!<?". The loop ends once every
    // word of the keyword has been dropped, so begin()+dropped never passes the end.
    if (dropped == asked.size() || asked[dropped].find_first_of(":!<?") != 0) return false;
  }
}

}  // namespace korvan
