#include "notify/web_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "notify/send_notice.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/hmac_sha256.h"
#include "tests/support/http_test_server.h"

namespace korvan {
namespace {

constexpr std::int64_t kNowMs = 1700000000000;
const std::string kSecret = "SECtest-secret";
const std::string kWeCom = "http://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=wecom-key-1";
const std::string kDingTalk = "http://oapi.dingtalk.com/robot/send?access_token=ding-token-1";
const std::string kFeishu = "http://open.feishu.cn/open-apis/bot/v2/hook/feishu-hook-1";

// The signatures were computed apart, with Python's hmac and base64.
TEST(WebHookTest, RequestsAreBuiltAsEachRobotDocumentsThem) {
  const std::string text = "排名\n\"词\"";
  const WebHookRequest wecom = BuildWebHookRequest(kWeCom, kSecret, text, kNowMs);
  EXPECT_EQ(wecom.kind, HookKind::kWeCom);
  EXPECT_EQ(wecom.url, kWeCom);
  EXPECT_EQ(wecom.body, R"({"msgtype":"text","text":{"content":"排名\n\"词\""}})");

  const WebHookRequest ding = BuildWebHookRequest(kDingTalk, kSecret, text, kNowMs);
  EXPECT_EQ(ding.url, kDingTalk + "&timestamp=1700000000000&sign=" +
                          "LC7hxZ4wslL%2BP7j7gu1hoQ%2BwzByekL%2ByWgiUMekZs0g%3D");
  EXPECT_EQ(ding.body, wecom.body);
  EXPECT_EQ(BuildWebHookRequest(kDingTalk, "", text, kNowMs).url, kDingTalk);

  const WebHookRequest lark = BuildWebHookRequest(
      "https://OPEN.larksuite.com/open-apis/bot/v2/hook/x", kSecret, text, kNowMs);
  EXPECT_EQ(lark.kind, HookKind::kFeishu);
  EXPECT_EQ(lark.body,
            R"({"msg_type":"text","content":{"text":"排名\n\"词\""},)"
            R"("timestamp":"1700000000","sign":"w45RjJ/JLSmtVNrVDMFrFhYJls6HgrtlxG/UFs43++0="})");

  const WebHookRequest other =
      BuildWebHookRequest("https://oapi.dingtalk.com.example.net/robot/send", "", text, kNowMs);
  EXPECT_EQ(other.error,
            "网址的主机 oapi.dingtalk.com.example.net 不是企业微信、钉钉或飞书的机器人地址");
  EXPECT_EQ(BuildWebHookRequest("oapi.dingtalk.com/robot", "", text, kNowMs).error,
            "网址不是 http:// 或 https:// 开头的机器人地址");
}

TEST(WebHookTest, AnswersAreReadByTheRobotsKind) {
  const auto refusal = [](HookKind kind, long status, const std::string& body) {
    return WebHookRefusal(kind, HttpPostResult{true, status, body, ""});
  };
  EXPECT_EQ(refusal(HookKind::kWeCom, 200, R"({"errcode":0,"errmsg":"ok"})"), "");
  EXPECT_EQ(refusal(HookKind::kFeishu, 200, R"({"code":0,"msg":"success","data":{}})"), "");
  EXPECT_EQ(refusal(HookKind::kFeishu, 200, R"({"Extra":null,"StatusCode":0})"), "");
  EXPECT_EQ(refusal(HookKind::kFeishu, 400, R"({"code":19021,"msg":"sign match fail"})"),
            "机器人答以 code 19021：sign match fail");
  EXPECT_EQ(refusal(HookKind::kFeishu, 200, R"({"errcode":0})"),
            "服务器的回答不是机器人的回答（其中没有 code）");
  EXPECT_EQ(WebHookRefusal(HookKind::kWeCom, HttpPostResult{false, 0, "", "timed out"}),
            "timed out");
}

TEST(WebHookTest, ALongMessageIsCutOnALineToEachRobotsLimit) {
  std::string text = "korvan 2026/12/06 排名查询：40 个关键字，全部成功\n";
  for (int i = 1; i <= 40; ++i) {
    text += "shop.test 百度 「关键字" + std::to_string(i) + "」 ↑12，现为第 3 名\n";
  }
  const std::string content =
      nlohmann::json::parse(BuildWebHookRequest(kWeCom, "", text, kNowMs).body)["text"]["content"];
  const std::size_t cut = content.rfind("…（另有 ");
  ASSERT_NE(cut, std::string::npos) << content;
  const std::string kept = content.substr(0, cut);
  const auto kept_lines = std::count(kept.begin(), kept.end(), '\n');
  EXPECT_EQ(text.substr(0, kept.size()), kept);
  EXPECT_EQ(kept.back(), '\n');
  EXPECT_EQ(content.substr(cut), "…（另有 " + std::to_string(41 - kept_lines) + " 行未列出）");
  EXPECT_LE(content.size(), 2048u);
  const std::size_t next_line = text.find('\n', kept.size()) + 1 - kept.size();
  EXPECT_GT(content.size() + next_line, 2048u);  // one more line would not fit

  // 钉钉 and 飞书: their whole request within 20,000 bytes.
  std::string long_text;
  while (long_text.size() < 30000) long_text += text;
  for (const std::string& url : {kDingTalk, kFeishu}) {
    const std::string body = BuildWebHookRequest(url, kSecret, long_text, kNowMs).body;
    EXPECT_LE(body.size(), 20000u);
    EXPECT_GT(body.size(), 19900u);
    EXPECT_NE(body.find("行未列出）"), std::string::npos);
  }
  // One line longer than the limit: cut within it, between characters.
  const std::string one_line(3000, 'x');
  const std::string cut_line = nlohmann::json::parse(
      BuildWebHookRequest(kWeCom, "", "排" + one_line, kNowMs).body)["text"]["content"];
  EXPECT_EQ(cut_line, "排" + one_line.substr(0, 2048 - 6) + "…");
}

// A loopback server stands for the three robots: the addresses keep their
// hosts and reach it through the proxy variable.
class RobotServerTest : public ::testing::Test {
 protected:
  struct Received {
    std::string host, sign, timestamp, content_type, body;
  };

  void SetUp() override {
    testing::ClearProxyEnvironment();
    server_.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back({req.get_header_value("Host"), req.get_param_value("sign"),
                           req.get_param_value("timestamp"), req.get_header_value("Content-Type"),
                           req.body});
      std::cout << "[received] POST " << req.target << "\n" << req.body << "\n";
      if (req.get_header_value("Host") == "open.larksuite.com") {
        res.status = 500;
      } else if (req.get_param_value("access_token") == "refused-token") {
        // A refusal that quotes the token, which the line must not show.
        res.set_content(R"({"errcode":310000,"errmsg":"sign not match, token refused-token"})",
                        "application/json");
      } else {
        const bool feishu = req.get_header_value("Host") == "open.feishu.cn";
        res.set_content(
            feishu ? R"({"code":0,"msg":"success","data":{}})" : R"({"errcode":0,"errmsg":"ok"})",
            "application/json");
      }
    });
    server_.Start();
    setenv("http_proxy", server_.Url("").c_str(), 1);
  }
  void TearDown() override { testing::ClearProxyEnvironment(); }

  std::vector<std::string> Send(const std::string& url, const std::string& secret = "",
                                long limit_ms = kNoticeChannelLimitMs) {
    TNotifySettings settings;
    settings.HookUrl = url;
    settings.HookSecret = secret;
    return SendNotice(settings, "korvan 排名提醒", "「词」 第 3 → 1 名", limit_ms);
  }

  testing::TestHttpServer server_;
  std::mutex mutex_;
  std::vector<Received> received_;
};

TEST_F(RobotServerTest, EachRobotGetsOneTextMessageInItsOwnShape) {
  EXPECT_EQ(Send(kWeCom), std::vector<std::string>{"通知已发送到 企业微信..."});
  EXPECT_EQ(Send(kDingTalk, kSecret), std::vector<std::string>{"通知已发送到 钉钉..."});
  EXPECT_EQ(Send(kFeishu, kSecret), std::vector<std::string>{"通知已发送到 飞书..."});
  const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(received_.size(), 3u);
  const std::string text = "korvan 排名提醒\n「词」 第 3 → 1 名";
  const nlohmann::json text_message = {{"msgtype", "text"}, {"text", {{"content", text}}}};
  const char* const kHosts[] = {"qyapi.weixin.qq.com", "oapi.dingtalk.com", "open.feishu.cn"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(received_[i].host, kHosts[i]);
    EXPECT_EQ(received_[i].content_type, "application/json; charset=utf-8");
  }
  EXPECT_EQ(nlohmann::json::parse(received_[0].body), text_message);
  EXPECT_EQ(received_[0].sign, "");

  const Received& ding = received_[1];
  EXPECT_EQ(nlohmann::json::parse(ding.body), text_message);
  EXPECT_NEAR(static_cast<double>(std::stoll(ding.timestamp)), static_cast<double>(now_ms), 60e3);
  EXPECT_EQ(ding.sign, Base64Encode(HmacSha256(kSecret, ding.timestamp + "\n" + kSecret)));

  nlohmann::json feishu = nlohmann::json::parse(received_[2].body);
  const std::string stamp = feishu["timestamp"];
  EXPECT_NEAR(std::stod(stamp), now_ms / 1000.0, 60);
  EXPECT_EQ(feishu["sign"], Base64Encode(HmacSha256(stamp + "\n" + kSecret, "")));
  feishu.erase("timestamp");
  feishu.erase("sign");
  EXPECT_EQ(feishu, nlohmann::json({{"msg_type", "text"}, {"content", {{"text", text}}}}));
}

TEST_F(RobotServerTest, AFailureIsOneLineWithinTheBoundAndShowsNoKey) {
  EXPECT_EQ(Send("http://open.larksuite.com/open-apis/bot/v2/hook/lark-hook-1"),
            std::vector<std::string>{"无法发送通知到 【飞书】：服务器答以 HTTP 500..."});
  EXPECT_EQ(
      Send("http://oapi.dingtalk.com/robot/send?access_token=refused-token", kSecret),
      std::vector<std::string>{
          "无法发送通知到 【钉钉】：机器人答以 errcode 310000：sign not match, token ***..."});
  EXPECT_EQ(Send("https://hooks.example.com/services/T0/B0/secret-path"),
            std::vector<std::string>{"无法发送通知到 【hooks.example.com】：网址的主机 "
                                     "hooks.example.com 不是企业微信、钉钉或飞书的机器人地址..."});

  testing::SilentListener silent;
  setenv("http_proxy", silent.Url("").c_str(), 1);
  testing::Stopwatch watch;
  const std::vector<std::string> lines = Send(kWeCom, "", 1500);
  EXPECT_LT(watch.ElapsedMs(), 3000);
  EXPECT_EQ(lines,
            std::vector<std::string>{"无法发送通知到 【企业微信】：no answer within 1500 ms..."});
}

// A user and password in the robot's address never show, whatever its
// scheme or without one, whatever characters the password holds.
TEST_F(RobotServerTest, AUserAndPasswordInTheAddressNeverShow) {
  EXPECT_EQ(Send("htps://bob:pa55@oapi.dingtalk.com/robot/send?access_token=t0k3n"),
            std::vector<std::string>{"无法发送通知到 【htps://***@oapi.dingtalk.com***】：网址不是 "
                                     "http:// 或 https:// 开头的机器人地址..."});
  for (const char* url : {"bob:pa55@oapi.dingtalk.com/robot/send?access_token=t0k3n",
                          "https://bob:pa/55@hooks.example.com/x"}) {
    const std::vector<std::string> lines = Send(url);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("bob"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("55"), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace korvan
