#include "app/end_menu.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/banner.h"
#include "app/version.h"
#include "engines/engine.h"
#include "engines/run_globals.h"
#include "platform/console/console_output.h"
#include "platform/sys/codepage.h"
#include "query/esc_key_thread.h"

namespace korvan {

namespace {

constexpr auto kKeyRetry = std::chrono::milliseconds(5);

}  // namespace

void PrintEndScreen(std::int32_t section_count) {
  // The answer rows ("谷歌AI") are rows of their engines, not engines.
  const auto engines = static_cast<std::int64_t>(
      std::count_if(Engines.begin(), Engines.end(),
                    [](const TTheardParam& engine) { return engine.AnswerOf < 0; }));
  if (engines > 0 && static_cast<std::int64_t>(section_count) < engines) {
    std::string line = Cp936Text("本工具可以支持 ");
    bool first = true;
    for (const TTheardParam& engine : Engines) {
      if (engine.AnswerOf >= 0) continue;
      if (!first) line += Cp936Text("、");
      first = false;
      line += engine.Name;
    }
    PrintLine(line + Cp936Text(" 的搜索引擎，只需在配置文件中写入相应内容即可使用！"));
    PrintLine("");
  }
  PrintBanner();
  PrintLine("");
  if (!NoticeText.empty()) {
    PrintLine(NoticeText);
    PrintLine("");
  }
  if (IsNewerVersion(ProgramVersion, LatestVersion)) {
    PrintLine(Cp936Text("软件版本已经升级，请及时下载更新！"));
    PrintLine("");
  }
  PrintLine(Cp936Text(" 0 : 退出并访问     ") + MenuText0);
  PrintLine(Cp936Text(" 1 : 直接退出       ") + MenuText1);
  PrintLine(Cp936Text(" 2 : 失败重查"));
  PrintLine(Cp936Text(" 3 : 全部重查"));
  PrintLine(Cp936Text(" 4 : 设置每天定时运行"));
}

int MenuChoiceOfKey(std::uint16_t code) {
  if (code >= 0x30 && code <= 0x34) return code - 0x30;
  if (code >= 0x60 && code <= 0x64) return code - 0x60;
  return -1;
}

int ReadMenuChoice() {
  // A watcher of the last sheet may still wait for a key; it ends within a
  // slice of StopFlag, and the menu must get the user's key, not it.
  TEscKeyThread::WaitUntilNoneRunning();
  while (true) {
    const KeyRead key = ReadKey(-1);
    if (key.status == KeyRead::kEnd) return mcExit;
    if (key.status == KeyRead::kKey && key.code != 0) {
      const int choice = MenuChoiceOfKey(key.code);
      if (choice >= 0) return choice;
      PrintLine(Cp936Text("请按照提示输入！"));
    }
    std::this_thread::sleep_for(kKeyRetry);
  }
}

int ShowEndScreen(std::int32_t section_count) {
  // The menu is printed only once no watcher reads the console, so that a
  // key typed as soon as the menu shows goes to the menu.
  TEscKeyThread::WaitUntilNoneRunning();
  PrintEndScreen(section_count);
  return ReadMenuChoice();
}

}  // namespace korvan
