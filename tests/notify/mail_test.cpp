#include "notify/mail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "notify/send_notice.h"
#include "tests/support/python_tool.h"
#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

TEST(MailTest, TheMessageAndTheServerAreWrittenAsMailNeedsThem) {
  const std::string subject = "korvan 排名提醒：3 个关键字的名次变了，请到表格里看看详细的变化";
  const std::string message = ComposeMail("robot@example.com", {"a@example.com", "b@example.org"},
                                          subject, "第一行\n二", 1700000000, "u1");
  const std::string head = message.substr(0, message.find("\r\n\r\n") + 2);
  EXPECT_EQ(head.find("Date: Tue, 14 Nov 2023 22:13:20 +0000\r\nFrom: robot@example.com\r\n"
                      "To: a@example.com, b@example.org\r\nSubject: =?UTF-8?B?"),
            0u)
      << head;
  EXPECT_NE(head.find("?=\r\n =?UTF-8?B?"), std::string::npos) << "a long subject folds";
  for (std::size_t at = 0, end; (end = head.find("\r\n", at)) != std::string::npos; at = end + 2) {
    EXPECT_LE(end - at, 76u) << head.substr(at, end - at);
  }
  EXPECT_TRUE(
      head.ends_with("Message-ID: <1700000000.u1@example.com>\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: text/plain; charset=UTF-8\r\n"
                     "Content-Transfer-Encoding: base64\r\n"));
  EXPECT_TRUE(message.ends_with("\r\n\r\n56ys5LiA6KGMDQrkuow=\r\n")) << "CR LF in the body";

  TNotifySettings settings;
  settings.MailUser = "12345@qq.com";
  settings.MailTo = {"a@163.com"};
  const auto plan = [&](const std::string& server) {
    settings.MailServer = server;
    const MailPlan p = PlanMail(settings);
    return p.error.empty() ? p.transfer.url + (p.transfer.try_starttls ? " starttls" : "")
                           : p.error;
  };
  EXPECT_EQ(plan("smtps://smtp.qq.com:465"), "smtps://smtp.qq.com:465");
  EXPECT_EQ(plan("smtp://smtp.163.com:25/"), "smtp://smtp.163.com:25 starttls");
  EXPECT_EQ(plan("smtp://smtp.qq.com:465"), "smtps://smtp.qq.com:465");
  EXPECT_EQ(plan("imap://imap.qq.com"), "邮件服务器 应写作 smtps://主机:端口 或 smtp://主机:端口");
  EXPECT_EQ(plan("smtp://smtp.qq.com:99999"), "邮件服务器 的端口 99999 不是 1 到 65535 的数");
  settings.MailTo = {"a@163.com\r\nBcc: x@y.z"};
  EXPECT_EQ(plan("smtps://smtp.qq.com"), "收件人 a@163.com\r\nBcc: x@y.z 不是邮箱地址");
  settings.MailTo.clear();
  EXPECT_EQ(plan("smtps://smtp.qq.com"), "没有填 收件人");

  settings.MailServer = "smtp://127.0.0.1:1";
  settings.MailTo = {"a@163.com"};
  EXPECT_EQ(SendNotice(settings, "s", "t", 3000)[0].find(
                "无法发送通知到 【邮箱】：连不上邮件服务器 127.0.0.1（"),
            0u);
}

// The loopback SMTP server of smtp_sink.py, taking `count` messages.
class SmtpSink {
 public:
  SmtpSink(const std::string& user, const std::string& password, int count) {
    using testing::ShellQuoted;
    out_ = popen(("/usr/bin/python3 " KORVAN_SMTP_SINK " " + ShellQuoted(user) + " " +
                  ShellQuoted(password) + " " + std::to_string(count))
                     .c_str(),
                 "r");
    if (out_ == nullptr) throw std::runtime_error("cannot start the SMTP server");
    port_ = std::stoi(NextLine());
  }
  ~SmtpSink() { pclose(out_); }
  std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  // The next message the server took; not an object when it ended first.
  nlohmann::json NextMessage() { return nlohmann::json::parse(NextLine(), nullptr, false); }

 private:
  std::string NextLine() {
    std::string line;
    char buffer[65536];
    while (!line.ends_with('\n') && fgets(buffer, sizeof buffer, out_) != nullptr) line += buffer;
    return line;
  }

  FILE* out_ = nullptr;
  int port_ = 0;
};

TEST(MailServerTest, TheServerTakesAUtf8MailFromSendNoticeAndFromCurlsConfig) {
  const std::string password = "pa\"ss \\word:1";
  const std::string subject = "korvan 排名提醒：3 个关键字";
  SmtpSink sink("robot@example.com", password, 2);
  TNotifySettings settings;
  settings.MailServer = sink.Url();
  settings.MailUser = "robot@example.com";
  settings.MailPassword = "wrong-password";
  settings.MailTo = {"a@example.com", "b@example.org"};
  std::vector<std::string> lines = SendNotice(settings, subject, "x");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("无法发送通知到 【邮箱】：邮件服务器拒绝了登录，请检查 用户 和 密码"), 0u)
      << lines[0];
  EXPECT_EQ(lines[0].find("wrong-password"), std::string::npos) << lines[0];

  settings.MailPassword = password;
  EXPECT_EQ(SendNotice(settings, subject, "「词」 第 3 → 1 名\n第二行 ✓"),
            std::vector<std::string>{"通知已发送到 邮箱 a@example.com、b@example.org..."});
  nlohmann::json got = sink.NextMessage();
  ASSERT_TRUE(got.is_object());
  std::cout << "[received] e-mail as the server got it:\n" << got["raw"].get<std::string>();
  EXPECT_EQ(got["from"], "robot@example.com");
  EXPECT_EQ(got["to"], nlohmann::json({"a@example.com", "b@example.org"}));
  EXPECT_EQ(got["login"], "robot@example.com");
  EXPECT_EQ(got["subject"], subject);
  EXPECT_EQ(got["content_type"], "text/plain; charset=utf-8");
  EXPECT_EQ(got["text"], "「词」 第 3 → 1 名\r\n第二行 ✓");

  // The config that Windows gives its curl.exe, read by Debian's curl.
  MailPlan plan = PlanMail(settings);
  testing::TempDir dir;
  const std::string path = dir.Write(
      "message.eml", ComposeMail(plan.transfer.from, plan.transfer.to, "经 curl", "z", 0, "c"));
  plan.transfer.limit_ms = 10000;
  FILE* curl = popen("curl -q -K - 2>&1", "w");
  ASSERT_NE(curl, nullptr);
  const std::string config = CurlMailConfig(plan.transfer, path);
  fwrite(config.data(), 1, config.size(), curl);
  EXPECT_EQ(pclose(curl), 0) << config;
  got = sink.NextMessage();
  ASSERT_TRUE(got.is_object());
  EXPECT_EQ(got["login"], "robot@example.com");
  EXPECT_EQ(got["to"], nlohmann::json({"a@example.com", "b@example.org"}));
  EXPECT_EQ(got["subject"], "经 curl");
}

}  // namespace
}  // namespace korvan
