#include "platform/http/http_post.h"

#include <utility>

#include "platform/http/http_client.h"

namespace korvan {

HttpPostResult PostJson(const std::string& url, const std::string& json_utf8, long limit_ms) {
  JsonRequest request;
  request.Url = url;
  request.Body = json_utf8;
  request.LimitMs = limit_ms;
  return SendJson(std::move(request));
}

HttpPostResult SendJson(JsonRequest request) {
  try {
    CheckUrl(request.Url);
    HttpGlobalInit();
  } catch (const HttpError& e) {
    HttpPostResult result;
    result.error = e.what();
    return result;
  }
  if (request.LimitMs < 1) request.LimitMs = 1;
  return SystemSendJson(request);
}

std::string PostTimeLimitError(long limit_ms) {
  return "no answer within " + std::to_string(limit_ms) + " ms";
}

std::string PostTooLargeError(std::size_t max_bytes) {
  return "answer larger than " + std::to_string(max_bytes >> 20) + " MiB";
}

}  // namespace korvan
