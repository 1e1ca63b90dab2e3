// SearXNG's JSON search API: the address of one page of an engine's results
// (/search?q=...&format=json&engines=...&pageno=N) and what the answer says
// of that engine. Pure and thread-safe; never throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// SearXNG asks each engine it serves for korvan for pages of 10 results;
// a place on a page beyond ten times that is no place a page has.
inline constexpr int kSearxngPageSize = 10;
inline constexpr std::int64_t kMostSearxngPlace = 10 * kSearxngPageSize;

struct TSearxngResult {
  std::string Url;                // lower-cased
  std::string Address;            // the url as given: the real target
  std::int64_t Position = 0;      // the engine's own place on the page, from 1
  std::uint64_t Fingerprint = 0;  // of its title and content (reading/page_fingerprint.h)
};

struct TSearxngPage {
  bool Read = false;  // the answer is SearXNG's JSON
  // Why an answer beyond the bounds of services/service_json.h was not read
  // (UTF-8); empty otherwise.
  std::string Refused;
  // What the answer answers ("query", UTF-8): the words of the query asked,
  // less any of SearXNG's own commands; empty when not given.
  std::string Query;
  // The engine's own results on the page, by place; results of other
  // engines, answers and infoboxes are left out. A result the engine gave
  // at two places of the page stands at each.
  std::vector<TSearxngResult> Results;
  // The place of a result of the engine that is not a whole number from 1
  // to kMostSearxngPlace, as the answer gives it (its JSON, or the type of
  // the value); empty when every place was read.
  std::string UnreadPlace;
  // The engine's reason when SearXNG lists it among the unresponsive
  // engines ("CAPTCHA", "timeout", ...); empty otherwise.
  std::string Unresponsive;
  bool Listed = false;  // listed as unresponsive (the reason may be empty)
};

// `instance` without a trailing "/"; the keyword in UTF-8.
std::string SearxngPageUrl(std::string_view instance, std::string_view engine_code,
                           std::string_view keyword_utf8, int page_no);

TSearxngPage ReadSearxngAnswer(std::string_view body, std::string_view engine_code);

// Whether an answer's query (UTF-8) is the keyword asked: SearXNG gives the
// keyword's words joined by one blank (blanks of any kind, the ideographic
// one too, split them) without the leading words it may take as commands of
// its own (":zh", "!bd", "<3", "?").
bool SearxngAnswersKeyword(std::string_view query_utf8, std::string_view keyword_utf8);

}  // namespace korvan
