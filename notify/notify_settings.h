// Where the message after a run goes: the settings of the "通知" section of
// the settings file. Values are kept in UTF-8. Pure; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/private_profile.h"

namespace korvan {

struct TNotifySettings {
  static constexpr int kDefaultMoveThreshold = 3;

  std::string HookUrl;       // 网址: the address of a chat robot (企业微信, 钉钉, 飞书)
  std::string HookSecret;    // 密钥: the robot's signing secret (钉钉, 飞书), may be empty
  std::string MailServer;    // 邮件服务器: "smtp://host:port" or "smtps://host:port"
  std::string MailUser;      // 用户: the login, also the sender's address
  std::string MailPassword;  // 密码
  std::vector<std::string> MailTo;            // 收件人
  int MoveThreshold = kDefaultMoveThreshold;  // 提醒名次, at least 1

  // True when a message is to be sent anywhere: a robot's address, or any
  // of the mail server and the recipients (one without the other is told
  // as a failure, not skipped).
  bool Any() const;
};

// Reads the "通知" section of the profile (code page 936). 收件人 lists
// addresses separated by "," or ";" (either width); 提醒名次 is 3 when
// absent or unreadable, and at least 1.
TNotifySettings ReadNotifySettings(const PrivateProfile& ini);

}  // namespace korvan
