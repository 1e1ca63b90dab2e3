#include "platform/http/http_post.h"

#include "platform/http/http_client.h"

namespace korvan {

HttpPostResult PostJson(const std::string& url, const std::string& json_utf8, long limit_ms) {
  try {
    CheckUrl(url);
    HttpGlobalInit();
  } catch (const HttpError& e) {
    HttpPostResult result;
    result.error = e.what();
    return result;
  }
  return SystemPostJson(url, json_utf8, limit_ms < 1 ? 1 : limit_ms);
}

std::string PostTimeLimitError(long limit_ms) {
  return "no answer within " + std::to_string(limit_ms) + " ms";
}

}  // namespace korvan
