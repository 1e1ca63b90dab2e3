#include "notify/notify_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sys/codepage.h"

namespace korvan {
namespace {

using ::testing::ElementsAre;

TEST(NotifySettingsTest, ReadsTheNoticeSectionOfACodePage936Profile) {
  const PrivateProfile ini = PrivateProfile::Parse(
      Utf8ToCp936("[公共]\r\n表格文件路径=关键字.xls\r\n[通知]\r\n"
                  "网址=https://oapi.dingtalk.com/robot/send?access_token=t0k\r\n密钥=SEC密钥\r\n"
                  "邮件服务器=smtps://smtp.qq.com:465\r\n用户=12345@qq.com\r\n密码=授权码abc\r\n"
                  "收件人= a@qq.com, b@163.com；c@126.com;;\r\n提醒名次=0\r\n"));
  const TNotifySettings settings = ReadNotifySettings(ini);
  EXPECT_EQ(settings.HookUrl, "https://oapi.dingtalk.com/robot/send?access_token=t0k");
  EXPECT_EQ(settings.HookSecret, "SEC密钥");
  EXPECT_EQ(settings.MailServer, "smtps://smtp.qq.com:465");
  EXPECT_EQ(settings.MailUser, "12345@qq.com");
  EXPECT_EQ(settings.MailPassword, "授权码abc");
  EXPECT_THAT(settings.MailTo, ElementsAre("a@qq.com", "b@163.com", "c@126.com"));
  EXPECT_EQ(settings.MoveThreshold, 1);
  EXPECT_TRUE(settings.Any());

  const TNotifySettings none = ReadNotifySettings(PrivateProfile::Parse("[a]\r\nb=1\r\n"));
  EXPECT_FALSE(none.Any());
  EXPECT_EQ(none.MoveThreshold, 3);
  const auto threshold = [](const char* value) {
    return ReadNotifySettings(PrivateProfile::Parse(Utf8ToCp936("[通知]\r\n提醒名次=") + value))
        .MoveThreshold;
  };
  EXPECT_EQ(threshold("5"), 5);
  EXPECT_EQ(threshold("x"), 3);
  EXPECT_TRUE(
      ReadNotifySettings(PrivateProfile::Parse(Utf8ToCp936("[通知]\r\n收件人=a@b.cn"))).Any());
}

}  // namespace
}  // namespace korvan
