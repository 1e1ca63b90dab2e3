#include "notify/send_notice.h"

#include <chrono>
#include <exception>

#include "notify/mail.h"
#include "notify/web_hook.h"

namespace korvan {

namespace {

constexpr std::string_view kMailChannel = "邮箱";

// Runs one channel's sending: its failure text, empty when sent.
template <typename Send>
std::string Attempt(Send send) {
  try {
    return send();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "发送时出现意外的错误";
  }
}

// `line` with every secret of the settings masked: the password, the
// robot's secret, and the path and query of its address, the path's last
// part (飞书's token) and each value in the query (the others' key or token).
std::string Masked(std::string line, const TNotifySettings& settings) {
  std::vector<std::string> secrets = {settings.MailPassword, settings.HookSecret};
  const std::string& url = settings.HookUrl;
  const std::size_t host_start = url.find("://");
  const std::size_t path =
      url.find_first_of("/?#", host_start == std::string::npos ? 0 : host_start + 3);
  if (path != std::string::npos) {
    secrets.push_back(url.substr(path));
    const std::size_t path_end = url.find_first_of("?#", path);
    const std::string route = url.substr(path, path_end - path);
    secrets.push_back(route.substr(route.rfind('/') + 1));
    for (std::size_t at = url.find('=', path); at != std::string::npos;
         at = url.find('=', at + 1)) {
      const std::size_t end = url.find_first_of("&#", at + 1);
      secrets.push_back(url.substr(at + 1, end == std::string::npos ? end : end - at - 1));
    }
  }
  for (const std::string& secret : secrets) {
    // A value this short says nothing of a key, and masking it would garble
    // the line.
    if (secret.size() < 4) continue;
    for (std::size_t at = line.find(secret); at != std::string::npos;
         at = line.find(secret, at + 3)) {
      line.replace(at, secret.size(), "***");
    }
  }
  return line;
}

std::string Line(std::string_view channel, const std::string& why) {
  return why.empty() ? "通知已发送到 " + std::string(channel) + "..."
                     : "无法发送通知到 【" + std::string(channel) + "】：" + why + "...";
}

}  // namespace

std::vector<std::string> SendNotice(const TNotifySettings& settings,
                                    const std::string& subject_utf8, const std::string& text_utf8,
                                    long channel_limit_ms) {
  std::vector<std::string> lines;
  try {
    if (!settings.HookUrl.empty()) {
      const std::string why = Attempt([&] {
        const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
        const std::string text = subject_utf8.empty() ? text_utf8 : subject_utf8 + "\n" + text_utf8;
        return SendWebHook(settings.HookUrl, settings.HookSecret, text, now_ms, channel_limit_ms);
      });
      lines.push_back(Masked(Line(HookName(settings.HookUrl), why), settings));
    }
    if (!settings.MailServer.empty() || !settings.MailTo.empty()) {
      const std::string why =
          Attempt([&] { return SendMail(settings, subject_utf8, text_utf8, channel_limit_ms); });
      std::string channel(kMailChannel);
      if (why.empty()) {
        for (std::size_t i = 0; i < settings.MailTo.size(); ++i) {
          channel += (i == 0 ? " " : "、") + settings.MailTo[i];
        }
      }
      lines.push_back(Masked(Line(channel, why), settings));
    }
  } catch (...) {
    // Out of memory: the lines made so far.
  }
  return lines;
}

}  // namespace korvan
