#include "platform/sys/daily_task.h"

#include <sstream>

namespace korvan {

namespace {

// A word the POSIX shell takes as it is.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string DailyTaskName(const DailyTask& task) {
  std::string name = "korvan " + task.folder;
  for (char& c : name) {
    if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|' || static_cast<unsigned char>(c) < 32) {
      c = '_';
    }
  }
  return name;
}

std::string CrontabWith(const std::string& current, const DailyTask& task, int hour, int minute) {
  // Every line of this task ends in its mark; a folder name holding a line
  // end cannot be told apart and is not written.
  const std::string mark = " # " + DailyTaskName(task);
  std::ostringstream out;
  std::istringstream in(current);
  for (std::string line; std::getline(in, line);) {
    if (line.size() >= mark.size() &&
        line.compare(line.size() - mark.size(), mark.size(), mark) == 0) {
      continue;
    }
    out << line << "\n";
  }
  if (hour >= 0) {
    out << minute << " " << hour << " * * * cd " << ShellQuoted(task.folder) << " && "
        << ShellQuoted(task.executable) << (task.arguments.empty() ? "" : " " + task.arguments)
        << " </dev/null >/dev/null 2>&1" << mark << "\n";
  }
  return out.str();
}

}  // namespace korvan
