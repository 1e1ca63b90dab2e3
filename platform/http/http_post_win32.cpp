// PostJson on WinHTTP: each step's wait cut to what is left of the limit,
// and the caller waits no longer than the limit in any case. WinHTTP has
// steps whose time-outs do not hold everywhere (name resolution; receiving
// under Wine), so the transfer runs on a thread of its own, which the
// caller leaves behind when the limit passes (WinHTTP's time-outs end it
// where they hold).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/http/http_post.h"
#include "platform/http/winhttp_request_win32.h"

namespace korvan {

namespace {

// The result of a step that failed with `code`: the time limit when that
// ran out, else the system's words.
HttpPostResult Failed(const char* what, DWORD code, HttpClockWin32::time_point deadline,
                      long limit_ms) {
  HttpPostResult result;
  if (code == ERROR_WINHTTP_TIMEOUT) {
    result.error = PostTimeLimitError(limit_ms);
    return result;
  }
  const HttpLimits limits{limit_ms, limit_ms, limit_ms, HttpComponent::kServer, std::nullopt};
  result.error = FailedStepWin32(what, code, L"winhttp.dll", HttpFailure::kOther, false,
                                 HttpFailure::kOther, deadline, limits)
                     .error;
  return result;
}

// What is left of the limit before `deadline`, in milliseconds (at least 1).
int LeftMs(long limit_ms, HttpClockWin32::time_point deadline) {
  bool by_deadline = false;
  return static_cast<int>(WaitMsWin32(limit_ms, deadline, by_deadline));
}

HttpPostResult PostOnThisThread(const JsonRequest& json) {
  const long limit_ms = json.LimitMs;
  const bool post = json.Method != "GET";
  const auto deadline = HttpClockWin32::now() + std::chrono::milliseconds(limit_ms);
  WinHttpOpenedWin32 opened;
  if (const char* what = OpenWinHttpRequestWin32(json.Url, post ? L"POST" : L"GET", opened)) {
    return Failed(what, GetLastError(), deadline, limit_ms);
  }
  HINTERNET request = opened.request.get();
  const int left = LeftMs(limit_ms, deadline);
  if (!WinHttpSetTimeouts(request, left, left, left, left)) {
    return Failed("cannot set the time limits", GetLastError(), deadline, limit_ms);
  }
  std::wstring headers =
      post ? L"Content-Type: application/json; charset=utf-8\r\n" : L"Accept: application/json\r\n";
  // The authorization is plain ASCII (a scheme and base64).
  if (!json.Authorization.empty()) {
    headers += L"Authorization: " +
               std::wstring(json.Authorization.begin(), json.Authorization.end()) + L"\r\n";
  }
  const DWORD size = post ? static_cast<DWORD>(json.Body.size()) : 0;
  if (!WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(-1L),
                          post ? const_cast<char*>(json.Body.data()) : WINHTTP_NO_REQUEST_DATA,
                          size, size, 0)) {
    return Failed("cannot send the request", GetLastError(), deadline, limit_ms);
  }
  DWORD receive = static_cast<DWORD>(LeftMs(limit_ms, deadline));
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
  if (!WinHttpReceiveResponse(request, nullptr)) {
    return Failed("no answer", GetLastError(), deadline, limit_ms);
  }
  HttpPostResult result;
  DWORD status = 0;
  DWORD status_size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX);
  result.status = static_cast<long>(status);
  for (char buffer[16384];;) {
    if (HttpClockWin32::now() >= deadline)
      return Failed("", ERROR_WINHTTP_TIMEOUT, deadline, limit_ms);
    receive = static_cast<DWORD>(LeftMs(limit_ms, deadline));
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
    DWORD read = 0;
    if (!WinHttpReadData(request, buffer, sizeof buffer, &read)) {
      return Failed("the answer broke off", GetLastError(), deadline, limit_ms);
    }
    if (read == 0) break;
    if (result.body.size() + read > json.MaxAnswerBytes) {
      result.body.clear();
      result.error = PostTooLargeError(json.MaxAnswerBytes);
      return result;
    }
    result.body.append(buffer, read);
  }
  result.completed = true;
  return result;
}

// What the caller and the transfer's thread share.
struct PendingPost {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  HttpPostResult result;
};

}  // namespace

HttpPostResult SystemSendJson(const JsonRequest& json) {
  const long limit_ms = json.LimitMs;
  auto pending = std::make_shared<PendingPost>();
  try {
    std::thread([pending, json] {
      HttpPostResult result = PostOnThisThread(json);
      std::lock_guard<std::mutex> lock(pending->mutex);
      pending->result = std::move(result);
      pending->done = true;
      pending->done_changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return PostOnThisThread(json);
  }
  std::unique_lock<std::mutex> lock(pending->mutex);
  if (!pending->done_changed.wait_for(lock, std::chrono::milliseconds(limit_ms),
                                      [&] { return pending->done; })) {
    HttpPostResult late;
    late.error = PostTimeLimitError(limit_ms);
    return late;
  }
  return std::move(pending->result);
}

}  // namespace korvan
