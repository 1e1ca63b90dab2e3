#include "notify/mail.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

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
    return p.error.empty() ? p.transfer.url : p.error;
  };
  EXPECT_EQ(plan("smtps://smtp.qq.com:465"), "smtps://smtp.qq.com:465");
  EXPECT_EQ(plan("smtp://smtp.163.com:25/"), "smtp://smtp.163.com:25");
  EXPECT_EQ(plan("smtp://smtp.qq.com:465"), "smtps://smtp.qq.com:465");
  EXPECT_EQ(plan("imap://imap.qq.com"), "邮件服务器 应写作 smtps://主机:端口 或 smtp://主机:端口");
  EXPECT_EQ(plan("smtp://smtp.qq.com:99999"), "邮件服务器 的端口 99999 不是 1 到 65535 的数");
  EXPECT_EQ(plan("smtp://me:secret@smtp.qq.com"),
            "邮件服务器 中不要写用户名和密码，请分别填在 用户 和 密码 中");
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

// The loopback SMTP server of smtp_sink.py, ending after `sessions`
// clients; `tls` is "starttls", "none" or "refuse".
class SmtpSink {
 public:
  SmtpSink(const std::string& user, const std::string& password, int sessions,
           const std::string& tls = "starttls") {
    using testing::ShellQuoted;
    out_ = popen(("/usr/bin/python3 " KORVAN_SMTP_SINK " " + ShellQuoted(user) + " " +
                  ShellQuoted(password) + " " + std::to_string(sessions) + " " + tls)
                     .c_str(),
                 "r");
    if (out_ == nullptr) throw std::runtime_error("cannot start the SMTP server");
    const std::string first = NextLine();
    port_ = std::stoi(first);
    certificate_ = first.substr(first.find(' ') + 1);
    while (certificate_.ends_with('\n')) certificate_.pop_back();
  }
  ~SmtpSink() { pclose(out_); }
  std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  const std::string& Certificate() const { return certificate_; }
  // The next event of the server; not an object when it ended first.
  nlohmann::json NextEvent() { return nlohmann::json::parse(NextLine(), nullptr, false); }
  // The events up to the next client's going, that one left out.
  std::vector<nlohmann::json> EventsOfSession() {
    std::vector<nlohmann::json> events;
    for (nlohmann::json event = NextEvent(); event.is_object() && !event.contains("closed");
         event = NextEvent()) {
      events.push_back(event);
    }
    return events;
  }

 private:
  std::string NextLine() {
    std::string line;
    char buffer[65536];
    while (!line.ends_with('\n') && fgets(buffer, sizeof buffer, out_) != nullptr) line += buffer;
    return line;
  }

  FILE* out_ = nullptr;
  int port_ = 0;
  std::string certificate_;
};

TEST(MailServerTest, TheServerTakesAUtf8MailAfterStartTlsFromLibcurlAndFromCurlsConfig) {
  const std::string password = "pa\"ss \\word:1";
  const std::string subject = "korvan 排名提醒：3 个关键字";
  SmtpSink sink("robot@example.com", password, 3);
  TNotifySettings settings;
  settings.MailServer = sink.Url();
  settings.MailUser = "robot@example.com";
  settings.MailPassword = "wrong-password";
  settings.MailTo = {"a@example.com", "b@example.org"};
  MailPlan plan = PlanMail(settings);
  plan.transfer.ca_file = sink.Certificate();
  plan.transfer.limit_ms = 10000;
  plan.transfer.message = ComposeMail(plan.transfer.from, plan.transfer.to, subject,
                                      "「词」 第 3 → 1 名\n第二行 ✓", 0, "u");
  EXPECT_EQ(TransferMail(plan.transfer).curl_code, 67) << "login denied";
  const nlohmann::json denied = {{"login", "robot@example.com"}};
  EXPECT_EQ(sink.EventsOfSession(), std::vector<nlohmann::json>{denied});

  plan.transfer.password = password;
  const MailTransferResult sent = TransferMail(plan.transfer);
  EXPECT_EQ(sent.curl_code, 0) << sent.detail;
  std::vector<nlohmann::json> events = sink.EventsOfSession();
  ASSERT_EQ(events.size(), 2u);
  nlohmann::json got = events[1];
  std::cout << "[received] e-mail as the server got it:\n" << got["raw"].get<std::string>();
  EXPECT_EQ(got["from"], "robot@example.com");
  EXPECT_EQ(got["to"], nlohmann::json({"a@example.com", "b@example.org"}));
  EXPECT_EQ(got["login"], "robot@example.com");
  EXPECT_EQ(got["subject"], subject);
  EXPECT_EQ(got["content_type"], "text/plain; charset=utf-8");
  EXPECT_EQ(got["text"], "「词」 第 3 → 1 名\r\n第二行 ✓");

  // The config that Windows gives its curl.exe, read by Debian's curl.
  testing::TempDir dir;
  const std::string path = dir.Write(
      "message.eml", ComposeMail(plan.transfer.from, plan.transfer.to, "经 curl", "z", 0, "c"));
  FILE* curl = popen("curl -q -K - 2>&1", "w");
  ASSERT_NE(curl, nullptr);
  const std::string config = CurlMailConfig(plan.transfer, path);
  fwrite(config.data(), 1, config.size(), curl);
  EXPECT_EQ(pclose(curl), 0) << config;
  events = sink.EventsOfSession();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["login"], "robot@example.com");
  EXPECT_EQ(events[1]["subject"], "经 curl");
}

// A server that offers no STARTTLS, or answers it 454 (as anyone on the path
// can), never sees the login, through libcurl or curl's program.
TEST(MailServerTest, NoLoginGoesInClear) {
  for (const char* tls : {"none", "refuse"}) {
    SmtpSink sink("robot@example.com", "secret", 2, tls);
    TNotifySettings settings;
    settings.MailServer = sink.Url();
    settings.MailUser = "robot@example.com";
    settings.MailPassword = "secret";
    settings.MailTo = {"a@example.com"};
    const std::vector<std::string> lines = SendNotice(settings, "s", "t", 5000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("无法发送通知到 【邮箱】：邮件服务器 127.0.0.1 没有接受加密连接"), 0u)
        << lines[0];
    EXPECT_EQ(sink.EventsOfSession(), std::vector<nlohmann::json>{}) << tls;

    testing::TempDir dir;
    MailPlan plan = PlanMail(settings);
    plan.transfer.limit_ms = 5000;
    FILE* curl = popen("curl -q -K - >/dev/null 2>&1", "w");
    ASSERT_NE(curl, nullptr);
    const std::string config = CurlMailConfig(plan.transfer, dir.Write("m.eml", "x"));
    fwrite(config.data(), 1, config.size(), curl);
    const int status = pclose(curl);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 64) << tls;
    EXPECT_EQ(sink.EventsOfSession(), std::vector<nlohmann::json>{}) << tls;
  }
}

}  // namespace
}  // namespace korvan
