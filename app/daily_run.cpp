#include "app/daily_run.h"

#include <cstdio>

#include "platform/console/console_input.h"
#include "platform/console/console_output.h"
#include "platform/sys/codepage.h"
#include "platform/sys/daily_task.h"
#include "platform/sys/exe_dir.h"
#include "query/esc_key_thread.h"
#include "query/messages.h"

namespace korvan {

namespace {

// The keys up to Enter: digits as they are, any other key as ":". None
// when input ends first: only an Enter the user typed answers the prompt.
std::optional<std::string> ReadTypedTime() {
  std::string typed;
  while (true) {
    const KeyRead key = ReadKey(-1);
    if (key.status == KeyRead::kEnd) return std::nullopt;
    if (key.status != KeyRead::kKey || key.code == 0) continue;
    if (key.code == kKeyEnter) return typed;
    if (key.code >= '0' && key.code <= '9') {
      typed += static_cast<char>(key.code);
    } else if (key.code >= kKeyPad0 && key.code <= kKeyPad0 + 9) {
      typed += static_cast<char>('0' + key.code - kKeyPad0);
    } else {
      typed += ':';
    }
  }
}

// korvan as the scheduler starts it: this very executable, under the name
// the user gave it, in its folder.
DailyTask KorvanTask() {
  DailyTask task;
  const std::string folder = ExecutableDir();
  task.folder = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
  task.executable = ExecutablePath();
  task.arguments = "--unattended";
  return task;
}

}  // namespace

std::optional<std::pair<int, int>> ParseTimeOfDay(const std::string& typed) {
  const std::size_t colon = typed.find(':');
  std::string hour, minute;
  if (colon != std::string::npos) {
    hour = typed.substr(0, colon);
    minute = typed.substr(colon + 1);
  } else if (typed.size() == 3 || typed.size() == 4) {
    hour = typed.substr(0, typed.size() - 2);
    minute = typed.substr(typed.size() - 2);
  }
  const auto number = [](const std::string& digits) {
    return !digits.empty() && digits.size() <= 2 &&
                   digits.find_first_not_of("0123456789") == std::string::npos
               ? std::stoi(digits)
               : -1;
  };
  const int h = number(hour), m = number(minute);
  if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  return std::pair{h, m};
}

void SetUpDailyRun() {
  TEscKeyThread::WaitUntilNoneRunning();
  PrintLine(Cp936Text("请输入每天自动运行的时间（如 07:30），直接按Enter则取消每天定时运行："));
  const std::optional<std::string> answer = ReadTypedTime();
  if (!answer) {
    PrintLine(Cp936Text("输入已结束，每天定时运行没有改变..."));
    return;
  }
  const std::string& typed = *answer;
  const DailyTask task = KorvanTask();
  if (task.executable.empty()) {
    PrintLine(Cp936Text("找不到 korvan 程序文件自身，每天定时运行没有改变..."));
    return;
  }
  if (typed.empty()) {
    const std::string error = UnscheduleDaily(task);
    PrintLine(error.empty() ? Cp936Text("已取消每天定时运行...")
                            : Cp936Text("无法取消每天定时运行：") + Utf8ToCp936(error) + "...");
    return;
  }
  const auto time = ParseTimeOfDay(typed);
  if (!time) {
    PrintLine(Cp936Text("时间") + WrapArgument(typed) +
              Cp936Text("不是 时:分 的格式，没有设置定时运行..."));
    return;
  }
  const std::string error = ScheduleDaily(task, time->first, time->second);
  if (!error.empty()) {
    PrintLine(Cp936Text("无法设置每天定时运行：") + Utf8ToCp936(error) + "...");
    return;
  }
  char at[8];
  std::snprintf(at, sizeof at, "%02d:%02d", time->first, time->second);
  PrintLine(Cp936Text("已设置每天") + WrapArgument(at) + Cp936Text("无人值守运行 korvan（") +
            Utf8ToCp936(task.executable) + " " + task.arguments + Cp936Text("）..."));
  for (const std::string& line : DailyTaskHowTo(task)) PrintLine(Utf8ToCp936(line));
}

}  // namespace korvan
