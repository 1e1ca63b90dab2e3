// Chat robots ("web hooks") of 企业微信, 钉钉 and 飞书: which kind an address
// is (told by its host), the request a text becomes (signed when the robot
// has a secret), what the robot's answer says, and the sending of it.
// Every function is thread-safe and never throws; texts are UTF-8. No text
// returned here holds the address's path or query (where the robot's key or
// token is) or the secret.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/http/http_post.h"

namespace korvan {

enum class HookKind {
  kUnknown,   // another host, or not an http address
  kWeCom,     // 企业微信: qyapi.weixin.qq.com
  kDingTalk,  // 钉钉: oapi.dingtalk.com
  kFeishu,    // 飞书: open.feishu.cn, open.larksuite.com
};

HookKind HookKindOf(std::string_view url);

// "企业微信", "钉钉" or "飞书"; for another kind the address's host (or the
// whole text when it has none, a user and password in it masked).
std::string HookName(std::string_view url);

struct WebHookRequest {
  HookKind kind = HookKind::kUnknown;
  std::string url;    // the address to POST to (钉钉's carries the signature)
  std::string body;   // the JSON text
  std::string error;  // why no request can be made; then url and body are empty
};

// `text` as it is when `fits` takes it; else as many of its first lines as
// fit, followed by "…（另有 N 行未列出）" (N the lines left out). A first line
// that does not fit alone is cut at a UTF-8 character boundary and ended
// with "…". `fits` must take a shorter text whenever it takes a longer one.
std::string FittedText(std::string_view text, const std::function<bool(const std::string&)>& fits);

// The request that sends `text` as a text message, cut with FittedText to
// the robot's documented limit: 企业微信 2,048 bytes of text, 钉钉 and 飞书
// 20,000 bytes of request. With a `secret`, 钉钉's
// address gets "&timestamp=<now_ms>&sign=<signature>" and 飞书's body
// "timestamp" (seconds) and "sign"; 企业微信 has no signature and ignores it.
// `now_ms` is the time in milliseconds since 1970 (UTC).
WebHookRequest BuildWebHookRequest(std::string_view url, std::string_view secret,
                                   std::string_view text, std::int64_t now_ms);

// Empty when `answer` says the robot took the message (errcode 0 for
// 企业微信 and 钉钉, code 0 or StatusCode 0 for 飞书, with a 2xx status);
// else why not.
std::string WebHookRefusal(HookKind kind, const HttpPostResult& answer);

// Builds, posts within `limit_ms` and reads the answer: empty when the robot
// took the message, else why not.
std::string SendWebHook(std::string_view url, std::string_view secret, std::string_view text,
                        std::int64_t now_ms, long limit_ms);

}  // namespace korvan
