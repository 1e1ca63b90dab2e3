// Sends the message after a run to every channel the notice settings name:
// the chat robot of 网址 and the mailbox of 邮件服务器 / 收件人, one after the
// other, each within `channel_limit_ms`. The robot gets the subject as the
// first line of its text; the e-mail has it as its subject.
//
// Returns one console line per channel (UTF-8), in that order:
// "通知已发送到 钉钉..." or "无法发送通知到 【钉钉】：<why>...". No line
// holds the password, the robot's secret, or the path and query of its
// address (only the host is shown). Never throws; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "notify/notify_settings.h"

namespace korvan {

inline constexpr long kNoticeChannelLimitMs = 15000;

std::vector<std::string> SendNotice(const TNotifySettings& settings,
                                    const std::string& subject_utf8, const std::string& text_utf8,
                                    long channel_limit_ms = kNoticeChannelLimitMs);

}  // namespace korvan
