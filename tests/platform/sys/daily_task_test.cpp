#include "platform/sys/daily_task.h"

#include <gtest/gtest.h>

#include <string>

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
                "--unattended </dev/null >/dev/null 2>&1 # korvan _home_li_排名 O'Neil\n");
  // Set again: one line, the new time; another install keeps its own.
  const std::string other_install = CrontabWith(set, Task("/opt/korvan"), 6, 0);
  const std::string again = CrontabWith(other_install, task, 21, 5);
  EXPECT_EQ(again.find("30 7 * * *"), std::string::npos);
  EXPECT_NE(again.find("5 21 * * * cd '/home/li/"), std::string::npos);
  EXPECT_NE(again.find("0 6 * * * cd '/opt/korvan'"), std::string::npos);
  EXPECT_EQ(CrontabWith(CrontabWith(again, task, -1, 0), Task("/opt/korvan"), -1, 0), others);
}

#ifdef _WIN32
// The Task Scheduler takes the task and gives it up again. Wine runs its
// scheduler's service in some prefixes only; where it does not, each call
// says so in one line instead of hanging, and the rest cannot be checked.
TEST(DailyTaskTest, TheTaskSchedulerRegistersAndDeletesTheTask) {
  const DailyTask task{"C:\\korvan\\korvan.exe", "C:\\korvan", "--unattended"};
  EXPECT_EQ(DailyTaskName(task), "korvan C__korvan");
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
