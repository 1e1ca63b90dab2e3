#include <curl/curl.h>

#include <memory>

#include "platform/http/http_client.h"
#include "platform/http/http_post.h"

namespace korvan {

namespace {

struct Answer {
  std::string body;
  std::size_t max_bytes = 0;
  bool too_large = false;
};

size_t OnAnswer(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<Answer*>(user);
  const size_t n = size * count;
  if (answer->body.size() + n > answer->max_bytes) {
    answer->too_large = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  answer->body.append(data, n);
  return n;
}

}  // namespace

HttpPostResult SystemSendJson(const JsonRequest& request) {
  HttpPostResult result;
  const bool post = request.Method != "GET";
  const long limit_ms = request.LimitMs;
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
      curl_slist_append(nullptr, post ? "Content-Type: application/json; charset=utf-8"
                                      : "Accept: application/json"),
      curl_slist_free_all);
  if (headers != nullptr && !request.Authorization.empty()) {
    const std::string line = "Authorization: " + request.Authorization;
    curl_slist* more = curl_slist_append(headers.get(), line.c_str());
    if (more == nullptr) headers.reset();
  }
  if (curl == nullptr || headers == nullptr) {
    result.error = "cannot set up the HTTP request: libcurl did not start";
    return result;
  }
  Answer answer;
  answer.max_bytes = request.MaxAnswerBytes;
  char error[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  bool set = true;
  auto opt = [&](CURLoption option, auto value) {
    set = set && curl_easy_setopt(h, option, value) == CURLE_OK;
  };
  opt(CURLOPT_URL, request.Url.c_str());
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_ERRORBUFFER, error);
  opt(CURLOPT_PROTOCOLS_STR, "http,https");
  opt(CURLOPT_HTTPHEADER, headers.get());
  if (post) {
    opt(CURLOPT_POSTFIELDS, request.Body.data());
    opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
  } else {
    opt(CURLOPT_HTTPGET, 1L);
  }
  opt(CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
  opt(CURLOPT_TIMEOUT_MS, limit_ms);
  opt(CURLOPT_WRITEFUNCTION, OnAnswer);
  opt(CURLOPT_WRITEDATA, &answer);
  if (!set) {
    result.error = "cannot set up the HTTP request: this libcurl lacks an option";
    return result;
  }
  const CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  if (rc == CURLE_OK) {
    result.completed = true;
    result.body = std::move(answer.body);
  } else if (answer.too_large) {
    result.error = PostTooLargeError(request.MaxAnswerBytes);
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    result.error = PostTimeLimitError(limit_ms);
  } else {
    result.error = WithoutUserInfo(error[0] != '\0' ? error : curl_easy_strerror(rc));
  }
  return result;
}

}  // namespace korvan
