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

void PrintRunSummary(const TFailTally& reasons, const TRunSummary& run) {
  PrintLine("");
  if (!run.idle_reasons.empty()) {
    PrintLine(Cp936Text("本次没有查询任何关键字..."));
    for (const std::string& line : run.idle_reasons) PrintLine(line);
  } else {
    const bool some_unasked = !run.unasked_sheets.empty();
    PrintLine(run.fail_count == 0
                  ? Cp936Text(some_unasked ? "查询的关键字都已成功，但下面的工作表没有查询..."
                                           : "查询全部成功...")
                  : Cp936Text("共有 【") + std::to_string(run.fail_count) +
                        Cp936Text("】 处关键字查询失败..."));
    for (const std::string& line : run.unasked_sheets) PrintLine(line);
  }
  for (int r = frNone + 1; r < kFailReasonCount; ++r) {
    const auto reason = static_cast<TFailReason>(r);
    if (reasons.Count(reason) > 0) PrintLine(ReasonSummaryLine(reason, reasons.Count(reason)));
  }
  if (!run.stopped_engines.empty()) {
    PrintLine(Cp936Text("本次查询中被停止的搜索引擎") +
              WrapArgument(JoinedNames(run.stopped_engines)) +
              Cp936Text("，请过一段时间再选择失败重查..."));
  }
  if (run.network_down) {
    PrintLine(
        Cp936Text("网络不通：所有搜索引擎都无法连接，请检查网络连接和代理设置，再选择失败重查..."));
  } else if (!run.unreachable_engines.empty()) {
    PrintLine(Cp936Text("因无法连接而停止的搜索引擎") +
              WrapArgument(JoinedNames(run.unreachable_engines)) +
              Cp936Text("，请检查网络连接和代理设置，再选择失败重查..."));
  }
  if (!run.unreadable_engines.empty()) {
    PrintLine(Cp936Text("读不出结果的搜索引擎") +
              WrapArgument(JoinedNames(run.unreadable_engines)) +
              Cp936Text("，它们的页面已经改变，请更新运行参数中它们的定义..."));
  }
  for (const std::string& line : run.stale_definitions) {
    PrintLine(line);
  }
  if (!run.paced_browser_engines.empty()) {
    PrintLine(Cp936Text("使用浏览器的搜索引擎") +
              WrapArgument(JoinedNames(run.paced_browser_engines)) +
              Cp936Text("遇到了验证页面，请在 配置.ini 中它的一节把 暂停时间 "
                        "加大到几十秒（如 暂停时间=30000），像人一样慢慢查询..."));
  }
  for (const auto& [engine, figures] : run.proxies) {
    for (const TProxyFigures& proxy : figures) {
      std::string line = Cp936Text("代理") + WrapArgument(proxy.Address) + Cp936Text("（") +
                         engine + Cp936Text("）：请求") +
                         WrapArgument(std::to_string(proxy.Requests)) + Cp936Text("次，被拒绝") +
                         WrapArgument(std::to_string(proxy.Refusals)) +
                         Cp936Text("次，无法连接或没有正常应答") +
                         WrapArgument(std::to_string(proxy.Failures)) + Cp936Text("次");
      if (proxy.SetAside) {
        line += Cp936Text("，已停用到本次查询结束");
      } else if (proxy.Resting) {
        line += Cp936Text("，正在休息");
      }
      PrintLine(line + "...");
    }
  }
  for (const std::string& line : run.service_lines) PrintLine(line);
  PrintLine("");
  PrintLine(Cp936Text("查询完成，共计耗时 【") + std::to_string(run.elapsed_ms) +
            Cp936Text("】 毫秒..."));
  if (!run.report_line.empty()) PrintLine(run.report_line);
  PrintLine("");
}

}  // namespace korvan
