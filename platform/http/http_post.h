// One HTTP request to a web service that speaks JSON: the POST of a message
// to a chat robot, the calls of a search service's API. libcurl on POSIX,
// WinHTTP on Windows. The proxy variables are honoured as Get() honours
// them (http_client.h); redirects are not followed; the answer's body is
// kept up to the request's cap (kMaxPostAnswerBytes for PostJson).
//
// PostJson() and SendJson() never throw: a malformed address, no name, no connection, a
// TLS or protocol error, or `limit_ms` passing give a result whose
// `completed` is false and whose `error` says why (in English, naming at
// most the host). Thread-safe: each call has handles of its own. On
// Windows a transfer that outlives the limit is left to end on a thread of
// its own; the call returns at the limit all the same.
#pragma once

#include <cstddef>
#include <string>

namespace korvan {

inline constexpr std::size_t kMaxPostAnswerBytes = 1u << 20;

struct HttpPostResult {
  bool completed = false;  // an answer came in whole
  long status = 0;         // its HTTP status (also when it is not 2xx)
  std::string body;        // its body
  std::string error;       // why no answer came (empty when completed)
};

// One request. A POST sends `Body` with "Content-Type: application/json;
// charset=utf-8"; a GET sends no body. `Authorization`, when not empty, is
// the value of that header (it holds a secret: it goes nowhere else).
struct JsonRequest {
  std::string Method = "POST";  // "POST" or "GET"
  std::string Url;
  std::string Body;  // UTF-8 JSON
  std::string Authorization;
  long LimitMs = 10000;  // everything, connecting included, ends within it
  std::size_t MaxAnswerBytes = kMaxPostAnswerBytes;
};

// POSTs `json_utf8`; everything ends within `limit_ms` (at least 1).
HttpPostResult PostJson(const std::string& url, const std::string& json_utf8, long limit_ms);
HttpPostResult SendJson(JsonRequest request);

// The system's half of SendJson (http_post_posix.cpp, http_post_win32.cpp).
// REQUIRES: `Url` passed CheckUrl; LimitMs >= 1; the library initialised.
HttpPostResult SystemSendJson(const JsonRequest& request);

// The errors that every system gives alike: `limit_ms` ran out; the answer
// grew above its cap.
std::string PostTimeLimitError(long limit_ms);
std::string PostTooLargeError(std::size_t max_bytes);

}  // namespace korvan
