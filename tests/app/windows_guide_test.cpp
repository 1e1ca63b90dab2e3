// The guide in the Windows zip keeps up with the program: it names every
// section and key of the example settings file, commented out or not, and
// every end-menu choice as the menu prints it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "app/end_menu.h"
#include "engines/run_globals.h"
#include "platform/console/console_output.h"
#include "platform/sys/codepage.h"

namespace korvan {
namespace {

std::string FileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowsGuideTest, NamesEverySettingAndEveryMenuChoice) {
  const std::string guide = FileText(KORVAN_WINDOWS_GUIDE);
  // "[section]" and "key=" of every line, the "; " of a commented-out one removed.
  std::set<std::string> names;
  std::istringstream ini(FileText(KORVAN_EXAMPLE_SETTINGS));
  for (std::string line; std::getline(ini, line);) {
    line = line.substr(std::min(line.find_first_not_of("; "), line.size()));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find('=');
    if (line.starts_with("[") && line.ends_with("]")) names.insert(line);
    if (equals != std::string::npos && line.find(' ') > equals)
      names.insert(line.substr(0, equals + 1));
  }
  for (const char* known : {"[公共]", "[通知]", "表格文件路径=", "无人值守=", "邮件服务器="}) {
    ASSERT_TRUE(names.count(known)) << known;  // active and commented-out lines both read
  }
  for (const std::string& name : names)
    EXPECT_NE(guide.find(name), std::string::npos) << "the guide lacks " << name;

  RecordingConsole console;
  ConsoleSink* previous = SetConsoleSink(&console);
  MenuText0.clear();
  MenuText1.clear();
  PrintEndScreen(0);
  SetConsoleSink(previous);
  int choices = 0;
  for (const std::string& printed : console.Lines()) {
    std::string line = Cp936ToUtf8(printed);
    if (line.size() < 5 || line.compare(2, 3, " : ") != 0) continue;
    // " 0 : 退出并访问     " as "0 : 退出并访问"
    line = line.substr(1, line.find_last_not_of(' '));
    EXPECT_NE(guide.find(line), std::string::npos) << "the guide lacks " << line;
    ++choices;
  }
  EXPECT_GE(choices, mcDailyRun + 1);  // the menu was read
}

}  // namespace
}  // namespace korvan
