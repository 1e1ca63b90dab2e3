// SearXNG's JSON search API: the address of one page of an engine's results
// (/search?q=...&format=json&engines=...&pageno=N) and what the answer says
// of that engine. Pure and thread-safe; never throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct TSearxngResult {
  std::string Url;   // lower-cased
  int Position = 0;  // the engine's own position on the page, from 1
};

struct TSearxngPage {
  bool Read = false;  // the answer is SearXNG's JSON
  // The engine's own results on the page, by position; results of other
  // engines, answers and infoboxes are left out.
  std::vector<TSearxngResult> Results;
  // The engine's reason when SearXNG lists it among the unresponsive
  // engines ("CAPTCHA", "timeout", ...); empty otherwise.
  std::string Unresponsive;
  bool Listed = false;  // listed as unresponsive (the reason may be empty)
};

// `instance` without a trailing "/"; the keyword in UTF-8.
std::string SearxngPageUrl(std::string_view instance, std::string_view engine_code,
                           std::string_view keyword_utf8, int page_no);

TSearxngPage ReadSearxngAnswer(std::string_view body, std::string_view engine_code);

}  // namespace korvan
