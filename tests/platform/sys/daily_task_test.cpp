#include "platform/sys/daily_task.h"

#include <gtest/gtest.h>

#include <string>
#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"
#endif

namespace korvan {
namespace {

DailyTask Task(const std::string& folder) {
  return DailyTask{folder + "/korvan", folder, "--unattended"};
}

TEST(DailyTaskTest, TheCrontabLineOfAFolderIsReplacedOrRemovedAndNothingElse) {
  const DailyTask task = Task("/home/li/排名 O'Neil");
  const std::string others = "# m h dom mon dow command\n5 4 * * * backup\n";
  const std::string set = CrontabWith(others, task, 7, 30);
  EXPECT_EQ(set,
            others +
                "30 7 * * * cd '/home/li/排名 O'\\''Neil' && '/home/li/排名 O'\\''Neil/korvan' "
                "--unattended </dev/null >/dev/null 2>&1 # korvan '/home/li/排名 O'\\''Neil'\n");
  // Set again: one line, the new time; another install keeps its own.
  const std::string other_install = CrontabWith(set, Task("/opt/korvan"), 6, 0);
  const std::string again = CrontabWith(other_install, task, 21, 5);
  EXPECT_EQ(again.find("30 7 * * *"), std::string::npos);
  EXPECT_NE(again.find("5 21 * * * cd '/home/li/"), std::string::npos);
  EXPECT_NE(again.find("0 6 * * * cd '/opt/korvan'"), std::string::npos);
  EXPECT_EQ(CrontabWith(CrontabWith(again, task, -1, 0), Task("/opt/korvan"), -1, 0), others);
}

#ifndef _WIN32
// What cron runs of a crontab line: its command up to the first "%" no
// backslash escapes, "\%" read as "%".
std::string CronCommand(const std::string& line) {
  std::string command;
  for (std::size_t at = line.find("* * * ") + 6; at < line.size() && line[at] != '%'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) {
      if (line[at + 1] != '%') command += '\\';
      command += line[++at];
    } else {
      command += line[at];
    }
  }
  return command;
}

TEST(DailyTaskTest, CronAndThenTheShellStartTheExecutableInItsFolderWhateverTheirNames) {
  const testing::TempDir temp;
  const std::string record = temp.Path("record");
  for (const std::string name : {"50% off_排名", "a\\%b'%%c", "back\\"}) {
    const DailyTask task{temp.Path(name) + "/korvan-1.2", temp.Path(name), "--unattended"};
    std::filesystem::create_directory(task.folder);
    temp.Write(name + "/korvan-1.2",
               "#!/bin/sh\npwd > " + record + "\nprintf '%s %s\\n' \"$0\" \"$1\" >> " + record);
    std::filesystem::permissions(task.executable, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    const std::string line = CrontabWith("", task, 7, 30);
    temp.Write("job", CronCommand(line.substr(0, line.size() - 1)));
    EXPECT_EQ(std::system(("/bin/sh " + temp.Path("job")).c_str()), 0) << line;
    std::ifstream in(record);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              task.folder + "\n" + task.executable + " --unattended\n")
        << line;
  }
}
#endif

TEST(DailyTaskTest, FoldersWhoseFormerMarksMatchKeepTheirOwnLineAndTask) {
  const DailyTask nested = Task("/srv/shop/korvan"), flat = Task("/srv/shop_korvan");
  const std::string both = CrontabWith(CrontabWith("", nested, 7, 0), flat, 8, 0);
  EXPECT_EQ(CrontabWith(both, nested, -1, 0), CrontabWith("", flat, 8, 0));
  EXPECT_EQ(CrontabWith(both, flat, -1, 0), CrontabWith("", nested, 7, 0));
  // A line an earlier korvan wrote under the shared former mark is this
  // folder's only when it changes to this folder.
  const auto former = [](const std::string& folder) {
    return "0 6 * * * cd '" + folder + "' && '" + folder +
           "/korvan' --unattended </dev/null >/dev/null 2>&1 # korvan _srv_shop_korvan\n";
  };
  EXPECT_EQ(CrontabWith(former("/srv/shop/korvan") + former("/srv/shop_korvan"), nested, 7, 0),
            former("/srv/shop_korvan") + CrontabWith("", nested, 7, 0));

  const auto task_name = [](const char* folder) { return DailyTaskName({"", folder, ""}); };
  EXPECT_EQ(task_name("C:\\shop\\korvan"), "korvan C%3A%5Cshop%5Ckorvan");
  EXPECT_EQ(task_name("C:\\shop_korvan"), "korvan C%3A%5Cshop_korvan");
  EXPECT_EQ(task_name("C:\\50%3A"), "korvan C%3A%5C50%253A");
}

#ifdef _WIN32
// The Task Scheduler takes the task and gives it up again. Wine runs its
// scheduler's service in some prefixes only; where it does not, each call
// says so in one line instead of hanging, and the rest cannot be checked.
TEST(DailyTaskTest, TheTaskSchedulerRegistersAndDeletesTheTask) {
  const DailyTask task{"C:\\korvan\\korvan.exe", "C:\\korvan", "--unattended"};
  EXPECT_EQ(DailyTaskName(task), "korvan C%3A%5Ckorvan");
  const std::string first = ScheduleDaily(task, 7, 30);
  if (first.find("服务没有运行") != std::string::npos) {
    EXPECT_EQ(UnscheduleDaily(task), first);
    GTEST_SKIP() << "the Task Scheduler's service does not run here: " << first;
  }
  EXPECT_EQ(first, "");
  EXPECT_EQ(ScheduleDaily(task, 8, 0), "");  // replaced, not refused
  EXPECT_EQ(UnscheduleDaily(task), "");
  EXPECT_EQ(UnscheduleDaily(task), "");  // none left: nothing to do
}
#endif

}  // namespace
}  // namespace korvan
