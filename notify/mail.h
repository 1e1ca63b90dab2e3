// A plain-text UTF-8 e-mail to the recipients of the notice settings, over
// the SMTP server there with its login (mail_transfer.h). The message has
// Date, From, To, an RFC 2047 Subject, Message-ID and a base64 body.
// Thread-safe; never throws; texts are UTF-8. No text returned here holds
// the password.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "notify/mail_transfer.h"
#include "notify/notify_settings.h"

namespace korvan {

// The transfer of 邮件服务器, 用户, 密码 and 收件人, without the message,
// or why they cannot make one (`error` set). "smtps://" is TLS from the
// start; "smtp://" (or no scheme) upgrades with STARTTLS where the server
// offers it, but port 465 is always TLS from the start.
struct MailPlan {
  MailTransfer transfer;
  std::string host;   // the server's host, for messages
  std::string error;  // empty when the plan holds
};
MailPlan PlanMail(const TNotifySettings& settings);

// The message as it goes to the server, CR LF line ends. `now_seconds` is
// the time since 1970 (UTC); `unique` makes the Message-ID unique.
std::string ComposeMail(std::string_view from, const std::vector<std::string>& to,
                        std::string_view subject, std::string_view text, std::int64_t now_seconds,
                        std::string_view unique);

// "Tue, 05 Mar 2024 06:03:00 +0000" for `unix_seconds`.
std::string MailDate(std::int64_t unix_seconds);

// Sends `text` with `subject` within `limit_ms`: empty when the server took
// it, else why not.
std::string SendMail(const TNotifySettings& settings, std::string_view subject,
                     std::string_view text, long limit_ms);

}  // namespace korvan
