#include "app/usage.h"

#include <string_view>

#include "platform/console/console_output.h"
#include "platform/sys/codepage.h"

namespace korvan {

bool IsUnattendedArgument(std::string_view argument) {
  return argument == "--unattended" || argument == "/unattended";
}

int PrintUsage(const char* argument) {
  const std::string_view given = argument;
  const bool asked = given == "--help" || given == "-h" || given == "/?" || given == "-?";
  for (std::string_view line : {
           "用法：korvan（不带参数运行）",
           "      korvan --unattended（无人值守运行：不等待按键，失败的关键字稍后重查，",
           "      结束时以退出码报告结果：0 全部成功，2 仍有失败，1 无法运行；供定时任务使用）",
           "",
           "korvan 读取程序所在文件夹中的 配置.ini：",
           "  [公共] 中的 表格文件路径 指定关键字工作簿（.xls 或 .xlsx），",
           "  各搜索引擎一节中的 启用 列出要查询的网站（工作表名称）。",
           "然后查询每个关键字的排名，把结果逐日写入工作簿，并在工作簿旁写出排名报告。",
           "请编辑 配置.ini 后直接运行 korvan。",
       }) {
    PrintLine(Cp936Text(line));
  }
  if (!asked) PrintLine(Cp936Text("未知的参数，没有进行查询。"));
  return asked ? 0 : 2;
}

}  // namespace korvan
