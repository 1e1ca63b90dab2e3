#include "notify/web_hook.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "platform/crypto/base64.h"
#include "platform/crypto/hmac_sha256.h"
#include "platform/http/http_cookie_match.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

using Json = nlohmann::ordered_json;

// A robot's words quoted in a refusal are cut to this many bytes.
constexpr std::size_t kMaxQuotedBytes = 300;

// What each robot takes, as documented: 企业微信 a text of at most 2,048
// bytes of UTF-8; 钉钉 a request of at most 20,000 bytes ("exceed 20000
// bytes", errcode 460101); 飞书 a request of at most 20 K, taken as 20,000
// bytes.
constexpr std::size_t kWeComTextLimit = 2048;
constexpr std::size_t kRobotBodyLimit = 20000;

bool IsHttpAddress(std::string_view url) {
  const std::string lower = LowerAscii(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// The host of an http address; a user and password before it, whatever
// characters they hold ("/" or "?" too), are never taken for the host.
std::string HostOf(std::string_view url) {
  return IsHttpAddress(url) ? CookieTargetOf(MaskedUserInfo(url)).host : std::string();
}

// The JSON text of `value`; bytes that are not UTF-8 become U+FFFD.
std::string JsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The first bytes of `text`, at most `limit`, not ending inside a UTF-8
// sequence.
std::string_view Utf8Prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// `text` cut to at most `limit` bytes, not inside a UTF-8 sequence.
std::string Clipped(const std::string& text, std::size_t limit) {
  return text.size() <= limit ? text : std::string(Utf8Prefix(text, limit)) + "…";
}

// The largest n in [low, high] for which `fits(n)` holds, when fits is true
// up to some n and false above it; `low` when none fits.
template <typename Fits>
std::size_t LargestFitting(std::size_t low, std::size_t high, Fits fits) {
  while (low < high) {
    const std::size_t middle = low + (high - low + 1) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

}  // namespace

std::string FittedText(std::string_view text, const std::function<bool(const std::string&)>& fits) {
  std::string whole(text);
  if (fits(whole)) return whole;
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.empty()) return whole;
  const auto left_out = [&](std::size_t shown) {
    return "…（另有 " + std::to_string(lines.size() - shown) + " 行未列出）";
  };
  const auto first_lines = [&](std::size_t kept) {
    std::string cut;
    for (std::size_t i = 0; i < kept; ++i) cut.append(lines[i]).append("\n");
    return cut + left_out(kept);
  };
  const std::size_t kept =
      LargestFitting(1, lines.size() - 1, [&](std::size_t n) { return fits(first_lines(n)); });
  if (kept < lines.size() && fits(first_lines(kept))) return first_lines(kept);
  // The first line alone is too long: as much of it as fits.
  const std::string after = lines.size() > 1 ? "\n" + left_out(1) : std::string();
  const auto first_bytes = [&](std::size_t n) {
    return std::string(Utf8Prefix(lines[0], n)) + "…" + after;
  };
  return first_bytes(
      LargestFitting(0, lines[0].size(), [&](std::size_t n) { return fits(first_bytes(n)); }));
}

namespace {

// The code and words of a robot's JSON answer, when it has a code.
struct RobotAnswer {
  bool has_code = false;
  std::int64_t code = 0;
  std::string code_name;
  std::string message;
};

RobotAnswer ReadRobotAnswer(HookKind kind, const std::string& body) {
  RobotAnswer answer;
  const Json json = Json::parse(body, nullptr, false);
  if (!json.is_object()) return answer;
  // 飞书 answers "code" and "msg"; its older answers "StatusCode" and
  // "StatusMessage". 企业微信 and 钉钉 answer "errcode" and "errmsg".
  struct Names {
    const char* code;
    const char* message;
  };
  static constexpr Names kErrcode[] = {{"errcode", "errmsg"}};
  static constexpr Names kFeishu[] = {{"code", "msg"}, {"StatusCode", "StatusMessage"}};
  const std::span<const Names> names(kind == HookKind::kFeishu ? std::span<const Names>(kFeishu)
                                                               : std::span<const Names>(kErrcode));
  for (const Names& name : names) {
    const auto found = json.find(name.code);
    if (found == json.end() || !found->is_number_integer()) continue;
    answer.has_code = true;
    answer.code = found->get<std::int64_t>();
    answer.code_name = name.code;
    const auto words = json.find(name.message);
    if (words != json.end() && words->is_string()) answer.message = words->get<std::string>();
    break;
  }
  return answer;
}

}  // namespace

HookKind HookKindOf(std::string_view url) {
  const std::string host = HostOf(url);
  if (host == "qyapi.weixin.qq.com") return HookKind::kWeCom;
  if (host == "oapi.dingtalk.com") return HookKind::kDingTalk;
  if (host == "open.feishu.cn" || host == "open.larksuite.com") return HookKind::kFeishu;
  return HookKind::kUnknown;
}

std::string HookName(std::string_view url) {
  switch (HookKindOf(url)) {
    case HookKind::kWeCom:
      return "企业微信";
    case HookKind::kDingTalk:
      return "钉钉";
    case HookKind::kFeishu:
      return "飞书";
    case HookKind::kUnknown:
      break;
  }
  const std::string host = HostOf(url);
  return host.empty() ? MaskedUserInfo(url) : host;
}

WebHookRequest BuildWebHookRequest(std::string_view url, std::string_view secret,
                                   std::string_view text, std::int64_t now_ms) {
  WebHookRequest request;
  request.kind = HookKindOf(url);
  if (request.kind == HookKind::kUnknown) {
    request.error = IsHttpAddress(url)
                        ? "网址的主机 " + HostOf(url) + " 不是企业微信、钉钉或飞书的机器人地址"
                        : std::string("网址不是 http:// 或 https:// 开头的机器人地址");
    return request;
  }
  const bool signed_request = !secret.empty() && request.kind != HookKind::kWeCom;
  std::string stamp;
  std::string sign;
  if (signed_request) {
    stamp = std::to_string(request.kind == HookKind::kDingTalk ? now_ms : now_ms / 1000);
    const std::string to_sign = stamp + "\n" + std::string(secret);
    // 钉钉 signs "<stamp>\n<secret>" with the secret as the key; 飞书 signs
    // nothing with "<stamp>\n<secret>" as the key.
    const std::string mac =
        request.kind == HookKind::kDingTalk ? HmacSha256(secret, to_sign) : HmacSha256(to_sign, "");
    if (mac.empty()) {
      request.error = "无法计算签名（系统的加密库出错）";
      return request;
    }
    sign = Base64Encode(mac);
  }
  request.url = url;
  if (signed_request && request.kind == HookKind::kDingTalk) {
    request.url += request.url.find('?') == std::string::npos ? "?" : "&";
    request.url += "timestamp=" + stamp + "&sign=" + UrlEncode(sign);
  }
  const auto body_of = [&](const std::string& content) {
    Json body;
    if (request.kind == HookKind::kFeishu) {
      body["msg_type"] = "text";
      body["content"] = {{"text", content}};
      if (signed_request) {
        body["timestamp"] = stamp;
        body["sign"] = sign;
      }
    } else {
      body["msgtype"] = "text";
      body["text"] = {{"content", content}};
    }
    return JsonText(body);
  };
  // Each robot refuses a longer message whole; the text is cut to fit.
  const std::string content = FittedText(text, [&](const std::string& content) {
    return request.kind == HookKind::kWeCom ? content.size() <= kWeComTextLimit
                                            : body_of(content).size() <= kRobotBodyLimit;
  });
  request.body = body_of(content);
  return request;
}

std::string WebHookRefusal(HookKind kind, const HttpPostResult& answer) {
  if (!answer.completed) return answer.error;
  const RobotAnswer robot = ReadRobotAnswer(kind, answer.body);
  const bool ok_status = answer.status >= 200 && answer.status < 300;
  if (robot.has_code && robot.code != 0) {
    std::string why = "机器人答以 " + robot.code_name + " " + std::to_string(robot.code);
    if (!robot.message.empty()) why += "：" + Clipped(robot.message, kMaxQuotedBytes);
    return why;
  }
  if (!ok_status) return "服务器答以 HTTP " + std::to_string(answer.status);
  if (!robot.has_code) {
    return "服务器的回答不是机器人的回答（其中没有 " +
           std::string(kind == HookKind::kFeishu ? "code" : "errcode") + "）";
  }
  return {};
}

std::string SendWebHook(std::string_view url, std::string_view secret, std::string_view text,
                        std::int64_t now_ms, long limit_ms) {
  const WebHookRequest request = BuildWebHookRequest(url, secret, text, now_ms);
  if (!request.error.empty()) return request.error;
  return WebHookRefusal(request.kind, PostJson(request.url, request.body, limit_ms));
}

}  // namespace korvan
