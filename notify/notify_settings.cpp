#include "notify/notify_settings.h"

#include <algorithm>
#include <string_view>

#include "platform/sys/codepage.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

// Section and key names (UTF-8; the profile is read in code page 936).
constexpr std::string_view kSection = "通知";
constexpr std::string_view kHookUrl = "网址";
constexpr std::string_view kHookSecret = "密钥";
constexpr std::string_view kMailServer = "邮件服务器";
constexpr std::string_view kMailUser = "用户";
constexpr std::string_view kMailPassword = "密码";
constexpr std::string_view kMailTo = "收件人";
constexpr std::string_view kMoveThreshold = "提醒名次";

std::string ReadUtf8(const PrivateProfile& ini, std::string_view key) {
  return Cp936ToUtf8(ini.ReadString(Cp936Text(kSection), Cp936Text(key)).value_or(std::string()));
}

// The items of a UTF-8 list separated by "," ";" "，" or "；", trimmed, the
// empty ones dropped.
std::vector<std::string> SplitAddresses(std::string_view text) {
  std::vector<std::string> items;
  std::string current;
  auto flush = [&] {
    const std::string_view item = TrimBlanks(current);
    if (!item.empty()) items.emplace_back(item);
    current.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ',' || text[i] == ';') {
      flush();
      ++i;
    } else if (text.substr(i).starts_with("，") || text.substr(i).starts_with("；")) {
      flush();
      i += std::string_view("，").size();
    } else {
      current += text[i++];
    }
  }
  flush();
  return items;
}

}  // namespace

bool TNotifySettings::Any() const {
  return !HookUrl.empty() || !MailServer.empty() || !MailTo.empty();
}

TNotifySettings ReadNotifySettings(const PrivateProfile& ini) {
  TNotifySettings settings;
  settings.HookUrl = ReadUtf8(ini, kHookUrl);
  settings.HookSecret = ReadUtf8(ini, kHookSecret);
  settings.MailServer = ReadUtf8(ini, kMailServer);
  settings.MailUser = ReadUtf8(ini, kMailUser);
  settings.MailPassword = ReadUtf8(ini, kMailPassword);
  settings.MailTo = SplitAddresses(ReadUtf8(ini, kMailTo));
  settings.MoveThreshold = std::max(1, ini.ReadInt(Cp936Text(kSection), Cp936Text(kMoveThreshold))
                                           .value_or(TNotifySettings::kDefaultMoveThreshold));
  return settings;
}

}  // namespace korvan
