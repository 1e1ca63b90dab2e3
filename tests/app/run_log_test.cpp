#include "app/run_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/console/console_output.h"
#include "platform/sys/clock.h"
#include "platform/sys/codepage.h"
#include "platform/sys/wide_text.h"
#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

TEST(RunLogTest, ALogThatCannotBeWrittenIsToldOnceByItsName) {
  const testing::TempDir temp;
  const std::string workbook = temp.Write("关键字.xls", "");
  const std::string log = RunLogPath(workbook, LocalNow());
  std::filesystem::create_directory(FsPath(log));  // a folder where the file would go
  RecordingConsole console;
  SetConsoleSink(&console);
  StartRunLog();
  PrintLine("first");
  OpenRunLogBeside(workbook);
  PrintLine("second");
  SetLineObserver(nullptr);
  SetConsoleSink(nullptr);
  EXPECT_EQ(console.Lines(),
            (std::vector<std::string>{
                "first",
                Utf8ToCp936("无法写入日志文件 【" + log + "】 ，本次运行的记录只显示在屏幕上..."),
                "second"}));
}

}  // namespace
}  // namespace korvan
