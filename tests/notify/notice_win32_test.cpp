#include <gtest/gtest.h>
#include <windows.h>

#include "notify/send_notice.h"

namespace korvan {
namespace {

// Without curl.exe (Wine has none) the line says what is missing; with one,
// curl.exe's failure to connect is told, and the password never.
TEST(NoticeWin32Test, MailFailsWithAClearLine) {
  TNotifySettings settings;
  settings.MailServer = "smtp://127.0.0.1:1";
  settings.MailUser = "robot@example.com";
  settings.MailPassword = "secret-password";
  settings.MailTo = {"a@example.com"};
  const std::vector<std::string> lines = SendNotice(settings, "subject", "text", 3000);
  ASSERT_EQ(lines.size(), 1u);
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  const std::wstring curl = std::wstring(folder, n) + L"\\curl.exe";
  if (GetFileAttributesW(curl.c_str()) == INVALID_FILE_ATTRIBUTES) {
    EXPECT_EQ(lines[0],
              "无法发送通知到 【邮箱】：本机没有 curl.exe，无法发送邮件（需要 Windows 10 "
              "或更新版本）...");
  } else {
    EXPECT_EQ(lines[0].find("无法发送通知到 【邮箱】：连不上邮件服务器 127.0.0.1"), 0u) << lines[0];
  }
  EXPECT_EQ(lines[0].find("secret-password"), std::string::npos);
}

}  // namespace
}  // namespace korvan
