// The JSON of a search service's answer (SearXNG's pages, DataForSEO's
// envelopes), read within bounds. An answer nested deeper than
// kMostServiceJsonDepth or holding more than kMostServiceJsonValues values
// is refused by a scan of its bytes before any value is built: nested or
// countless empty arrays of a few megabytes would otherwise take hundreds
// of megabytes, and several answers are read at once. The body itself is
// bounded by the request (JsonRequest::MaxAnswerBytes).
//
// Pure and thread-safe; never throws.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace korvan {

// Far beyond what either service sends: SearXNG's pages nest 4 deep and
// hold a few thousand values, DataForSEO's answers of 700 results about 12
// deep with some hundred thousand.
inline constexpr int kMostServiceJsonDepth = 64;
inline constexpr std::size_t kMostServiceJsonValues = 500000;

// The answer's value, or a discarded one (is_discarded()) when `body` is not
// JSON or exceeds the bounds; then `refused`, when given, holds why in
// UTF-8 words for a reason line (empty for text that is not JSON).
nlohmann::json ParseServiceJson(std::string_view body, std::string* refused = nullptr);

}  // namespace korvan
