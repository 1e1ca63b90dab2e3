#include "platform/sys/daily_task.h"

#include <sstream>
#include <string_view>

namespace korvan {

namespace {

bool BadInTaskName(char c) {
  return std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos ||
         static_cast<unsigned char>(c) < 32;
}

// A word the POSIX shell takes as it is. For a crontab line (`for_cron`)
// each "%" is written outside the quotes as "\%": cron ends the command at a
// "%" no backslash escapes (the rest becomes the command's input) and drops
// the backslash of "\%". The closing quote before it keeps a backslash of
// the text from pairing with it; a cron that leaves "%" alone hands "\%" to
// the shell, which reads "%" too. Without `for_cron`: the quoting of earlier
// korvans, to recognise their lines.
std::string ShellWord(std::string_view text, bool for_cron) {
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else if (c == '%' && for_cron) {
      word += "'\\%'";
    } else {
      word += c;
    }
  }
  return word + "'";
}

// What follows the five time fields of a crontab line.
std::string_view CrontabCommand(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  for (int field = 0; field < 5 && at != std::string_view::npos; ++field) {
    at = line.find_first_of(" \t", at);
    if (at != std::string_view::npos) at = line.find_first_not_of(" \t", at);
  }
  return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

// A line of the task: it changes to the task's folder first and ends in its
// mark. Both ends are needed: the former mark is shared by folders, and a
// folder's mark could end another folder's line.
bool IsLineOf(std::string_view line, std::string_view start, std::string_view mark) {
  const std::string_view command = CrontabCommand(line);
  return command.size() >= start.size() + mark.size() && command.starts_with(start) &&
         command.ends_with(mark);
}

std::string ChangeToFolder(const DailyTask& task, bool for_cron) {
  return "cd " + ShellWord(task.folder, for_cron) + " && ";
}

}  // namespace

std::string DailyTaskName(const DailyTask& task) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "korvan ";
  for (char c : task.folder) {
    if (c == '%' || BadInTaskName(c)) {
      const auto b = static_cast<unsigned char>(c);
      name += {'%', kHex[b >> 4], kHex[b & 15]};
    } else {
      name += c;
    }
  }
  return name;
}

std::string FormerDailyTaskName(const DailyTask& task) {
  std::string name = "korvan " + task.folder;
  for (char& c : name) {
    if (BadInTaskName(c)) c = '_';
  }
  return name;
}

std::string CrontabMark(const DailyTask& task) {
  return " # korvan " + ShellWord(task.folder, true);
}

std::string CrontabWith(const std::string& current, const DailyTask& task, int hour, int minute) {
  const std::string start = ChangeToFolder(task, true);
  const std::string mark = CrontabMark(task);
  const std::string former_start = ChangeToFolder(task, false);
  const std::string former_mark = " # " + FormerDailyTaskName(task);
  std::ostringstream out;
  std::istringstream in(current);
  for (std::string line; std::getline(in, line);) {
    if (IsLineOf(line, start, mark) || IsLineOf(line, former_start, former_mark)) continue;
    out << line << "\n";
  }
  if (hour >= 0) {
    out << minute << " " << hour << " * * * " << start << ShellWord(task.executable, true)
        << (task.arguments.empty() ? "" : " " + task.arguments) << " </dev/null >/dev/null 2>&1"
        << mark << "\n";
  }
  return out.str();
}

}  // namespace korvan
