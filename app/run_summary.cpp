#include "app/run_summary.h"

#include "platform/console/console_output.h"
#include "platform/sys/codepage.h"
#include "query/messages.h"

namespace korvan {

namespace {

std::string JoinedNames(const std::vector<std::string>& engines) {
  std::string names;
  for (const std::string& engine : engines) {
    names += (names.empty() ? "" : Cp936Text("、")) + engine;
  }
  return names;
}

}  // namespace

void PrintRunSummary(std::int32_t fail_count, const TFailTally& reasons,
                     const std::vector<std::string>& stopped_engines,
                     const std::vector<std::string>& unreachable_engines,
                     const std::vector<std::string>& unreadable_engines,
                     const std::vector<std::string>& idle_reasons, std::uint32_t elapsed_ms,
                     const std::string& report_line) {
  PrintLine("");
  if (!idle_reasons.empty()) {
    PrintLine(Cp936Text("本次没有查询任何关键字..."));
    for (const std::string& line : idle_reasons) PrintLine(line);
  } else {
    PrintLine(fail_count == 0 ? Cp936Text("查询全部成功...")
                              : Cp936Text("共有 【") + std::to_string(fail_count) +
                                    Cp936Text("】 处关键字查询失败..."));
  }
  for (int r = frNone + 1; r < kFailReasonCount; ++r) {
    const auto reason = static_cast<TFailReason>(r);
    if (reasons.Count(reason) > 0) PrintLine(ReasonSummaryLine(reason, reasons.Count(reason)));
  }
  if (!stopped_engines.empty()) {
    PrintLine(Cp936Text("本次查询中被停止的搜索引擎") + WrapArgument(JoinedNames(stopped_engines)) +
              Cp936Text("，请过一段时间再选择失败重查..."));
  }
  if (!unreachable_engines.empty()) {
    PrintLine(Cp936Text("因无法连接而停止的搜索引擎") +
              WrapArgument(JoinedNames(unreachable_engines)) +
              Cp936Text("，请检查网络连接和代理设置，再选择失败重查..."));
  }
  if (!unreadable_engines.empty()) {
    PrintLine(Cp936Text("读不出结果的搜索引擎") + WrapArgument(JoinedNames(unreadable_engines)) +
              Cp936Text("，它们的页面已经改变，请更新运行参数中它们的定义..."));
  }
  PrintLine("");
  PrintLine(Cp936Text("查询完成，共计耗时 【") + std::to_string(elapsed_ms) +
            Cp936Text("】 毫秒..."));
  if (!report_line.empty()) PrintLine(report_line);
  PrintLine("");
}

}  // namespace korvan
