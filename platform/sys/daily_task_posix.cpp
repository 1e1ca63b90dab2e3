#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/sys/daily_task.h"

namespace korvan {

namespace {

// Runs "crontab <argument>", giving it `input` or reading its output into
// `output`; its exit status, or -1 when it cannot run.
int RunCrontab(const char* argument, const std::string* input, std::string* output) {
  const std::string command = std::string("crontab ") + argument + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), input != nullptr ? "w" : "r");
  if (pipe == nullptr) return -1;
  if (input != nullptr) {
    std::fwrite(input->data(), 1, input->size(), pipe);
  } else {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output->append(buffer, n);
  }
  const int status = pclose(pipe);
  return status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CrontabInstalled() {
  std::string found;
  std::FILE* pipe = popen("command -v crontab", "r");
  if (pipe == nullptr) return false;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    found.append(buffer, n);
  return pclose(pipe) == 0 && !found.empty();
}

std::string Rewrite(const DailyTask& task, int hour, int minute) {
  // cron reads one line per entry: a line end cannot be written into one.
  if ((task.folder + task.executable).find_first_of("\r\n") != std::string::npos) {
    return "korvan 所在的文件夹或程序的名称中有换行符，cron 无法运行它；请换一个名称";
  }
  if (!CrontabInstalled()) return "没有找到 crontab 命令，请安装软件包 【cron】";
  std::string current;
  RunCrontab("-l", nullptr, &current);  // no crontab yet: empty
  const std::string updated = CrontabWith(current, task, hour, minute);
  if (RunCrontab("-", &updated, nullptr) != 0) return "crontab 拒绝了新的内容";
  return {};
}

}  // namespace

std::string ScheduleDaily(const DailyTask& task, int hour, int minute) {
  return Rewrite(task, hour, minute);
}

std::string UnscheduleDaily(const DailyTask& task) { return Rewrite(task, -1, 0); }

std::vector<std::string> DailyTaskHowTo(const DailyTask& task) {
  return {"查看：crontab -l（以" + CrontabMark(task) + " 结尾的一行）",
          "取消：再选 4 并直接按 Enter，或用 crontab -e 删除那一行"};
}

}  // namespace korvan
