#include "app/run_notice.h"

#include <algorithm>

namespace korvan {

namespace {

struct Move {
  const TReportSheet* sheet;
  const TReportEngine* engine;
  const TReportLine* line;
};

std::string MoveText(const Move& move) {
  const TReportLine& line = *move.line;
  const std::string rank = line.Known > 0 ? std::to_string(line.Known) : "?";
  std::string change;
  switch (line.Change) {
    case rcUp:
      change = "↑" + std::to_string(line.Places) + "，现为第 " + rank + " 名";
      break;
    case rcDown:
      change = "↓" + std::to_string(line.Places) + "，现为第 " + rank + " 名";
      break;
    case rcNew:
      change = "新进结果，第 " + rank + " 名";
      break;
    case rcLost:
      change = "跌出结果";
      break;
    default:
      break;
  }
  return move.sheet->Name + " " + move.engine->Name + " 「" + line.Name + "」 " + change;
}

// "AI回答开始引用，第 2 位" or "AI回答不再引用（只引用其他来源）".
std::string CiteText(const Move& move) {
  const TReportLine& line = *move.line;
  const std::string change =
      line.Cite == ccStarted
          ? "AI回答开始引用，第 " + std::to_string(line.Known) + " 位"
          : std::string("AI回答不再引用") +
                (line.Known == kPointNoAnswer ? "（没有AI回答）" : "（只引用其他来源）");
  return move.sheet->Name + " " + move.engine->Name + " 「" + line.Name + "」 " + change;
}

// The answer rows' lines that started citing the site, then those that
// stopped, each in the workbook's order, at most kMaxNoticeCites.
void AppendCites(std::string& text, const TRankReport& report) {
  std::vector<Move> cites;
  for (const TCiteChange kind : {ccStarted, ccStopped}) {
    for (const TReportSheet& sheet : report.Sheets) {
      for (const TReportEngine& engine : sheet.Engines) {
        for (const TReportLine& line : engine.Lines) {
          if (engine.Answer && line.Cite == kind) cites.push_back({&sheet, &engine, &line});
        }
      }
    }
  }
  for (std::size_t i = 0; i < cites.size() && i < kMaxNoticeCites; ++i) {
    text += CiteText(cites[i]) + "\n";
  }
  if (cites.size() > kMaxNoticeCites) {
    text += "……另有 " + std::to_string(cites.size() - kMaxNoticeCites) +
            " 个AI回答的引用变化，见排名报告。\n";
  }
}

}  // namespace

std::string RunNoticeSubject(const TRunNoticeFacts& facts) {
  std::string outcome = facts.Failed == 0
                            ? std::string(facts.Missed ? "有关键字没有查询" : "全部成功")
                            : std::to_string(facts.Failed) + " 个失败";
  if (!facts.SavedCopy.empty()) outcome += "，结果只在副本中";
  return "korvan " + facts.RunDate + " 排名查询：" + std::to_string(facts.Queried) + " 个关键字，" +
         outcome;
}

std::string RunNoticeText(const TRunNoticeFacts& facts, const TRankReport& report, int threshold) {
  std::string text;
  if (!facts.SavedCopy.empty()) {
    text += "工作簿没有写入，本次结果只保存在副本：" + facts.SavedCopy + "\n";
  }
  if (facts.Missed && facts.UnaskedSections.empty()) text += "有关键字没有查询，原因见运行日志。\n";
  if (!facts.UnaskedSections.empty()) text += "有关键字没有查询，配置.ini 中这些节无法使用：\n";
  for (const std::string& line : facts.UnaskedSections) text += line + "\n";
  for (const TReportFailure& failure : facts.Failures) {
    text += "  " + std::to_string(failure.Count) + " 个：" + failure.Reason + "\n";
  }
  if (!facts.StoppedEngines.empty()) {
    text += "被停止的搜索引擎：";
    for (std::size_t i = 0; i < facts.StoppedEngines.size(); ++i) {
      text += (i > 0 ? "、" : "") + facts.StoppedEngines[i];
    }
    text += "\n";
  }

  for (const auto* lines : {&facts.StaleDefinitions, &facts.ServiceLines}) {
    for (const std::string& line : *lines) text += line + "\n";
  }

  // Before the moves: a robot's message cut to its limit loses the last
  // lines, and this one says where everything is.
  if (!facts.ReportPath.empty()) text += "排名报告：" + facts.ReportPath + "\n";
  AppendCites(text, report);

  std::vector<Move> moves;
  for (const TReportSheet& sheet : report.Sheets) {
    for (const TReportEngine& engine : sheet.Engines) {
      if (engine.Answer) continue;  // their citing is told above
      for (const TReportLine& line : engine.Lines) {
        const bool moved =
            (line.Change == rcUp || line.Change == rcDown) && line.Places >= threshold;
        if (moved || line.Change == rcNew || line.Change == rcLost) {
          moves.push_back({&sheet, &engine, &line});
        }
      }
    }
  }
  std::stable_sort(moves.begin(), moves.end(),
                   [](const Move& a, const Move& b) { return a.line->Weight > b.line->Weight; });
  if (moves.empty()) {
    text += "没有变动 " + std::to_string(threshold) + " 名以上的关键字。\n";
  } else {
    text += "排名变动 " + std::to_string(threshold) + " 名以上、新进或跌出结果的关键字：\n";
    for (std::size_t i = 0; i < moves.size() && i < kMaxNoticeMoves; ++i) {
      text += MoveText(moves[i]) + "\n";
    }
    if (moves.size() > kMaxNoticeMoves) {
      text += "……另有 " + std::to_string(moves.size() - kMaxNoticeMoves) + " 个，见排名报告。\n";
    }
  }
  return text;
}

}  // namespace korvan
