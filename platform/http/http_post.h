// One HTTP POST of a JSON text, for messages sent to web services (chat
// robots): libcurl on POSIX, WinHTTP on Windows. The proxy variables are
// honoured as Get() honours them (http_client.h); redirects are not
// followed; the answer's body is kept up to kMaxPostAnswerBytes.
//
// PostJson() never throws: a malformed address, no name, no connection, a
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

// POSTs `json_utf8` with "Content-Type: application/json; charset=utf-8".
// Everything, connecting included, ends within `limit_ms` (at least 1).
HttpPostResult PostJson(const std::string& url, const std::string& json_utf8, long limit_ms);

// The system's half of PostJson (http_post_posix.cpp, http_post_win32.cpp).
// REQUIRES: `url` passed CheckUrl; limit_ms >= 1; the library initialised.
HttpPostResult SystemPostJson(const std::string& url, const std::string& json_utf8, long limit_ms);

// The errors that every system gives alike: `limit_ms` ran out; the answer
// grew above kMaxPostAnswerBytes.
std::string PostTimeLimitError(long limit_ms);
inline constexpr const char* kPostTooLargeError = "answer larger than 1 MiB";

}  // namespace korvan
