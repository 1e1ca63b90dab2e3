/*
 * Renders a rank report as one self-contained HTML page. The page holds a head with inline style,
 * notes on reading the charts, and a top box with the contents, the biggest movers, uncited
 * top-ten keywords, address changes, failures and warnings. After that, each sheet gets a glance
 * table, an answer-row table and a ranks table with one shared chart per keyword. All report text
 * passes through AppendEscaped, and the chart paths come from SparklinePath. Those paths are
 * placed in SVG boxes SparklineWidth(report.Points) by kSparkHeight, all appended to one growing
 * string.
 */
#include "app/report_html.h"

#include <algorithm>
#include <cstdio>

#include "app/rank_sparkline.h"
#include "platform/sys/date_text.h"
#include "reading/answer_cell.h"

namespace korvan {

namespace {

// The style is appended separately because its svg width rule depends on the report's point count.
constexpr const char* kHead =
    "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n";

// The charts' size and band match rank_sparkline.h.
constexpr const char* kStyle =
    "<style>\n"
    "body{font:14px/1.5 \"Microsoft YaHei\",\"PingFang SC\",\"Noto Sans CJK SC\","
    "\"Noto Sans CJK\",sans-serif;"
    "margin:24px;color:#222;background:#fafafa}\n"
    "h1{font-size:22px;margin:0 0 4px}\n"
    "h2{font-size:18px;margin:28px 0 8px;padding-bottom:4px;border-bottom:2px solid #ddd}\n"
    "h3{font-size:15px;margin:14px 0 6px}\n"
    "small,.note{color:#777;font-weight:normal}\n"
    ".top{display:inline-block;max-width:100%;box-sizing:border-box;background:#fff;"
    "border:1px solid #ddd;padding:4px 16px 12px}\n"
    ".toc a{margin-right:12px;white-space:nowrap}\n"
    ".wide,.top{overflow-x:auto}\n"
    "@media (max-width:600px){body{margin:8px}th,td{padding:2px 6px}}\n"
    ".top h2{border:0;margin:12px 0 6px;font-size:16px}\n"
    "table{border-collapse:collapse;background:#fff;margin-bottom:8px}\n"
    "th,td{padding:2px 10px;border-bottom:1px solid #eee;text-align:left;white-space:nowrap;"
    "vertical-align:middle}\n"
    "th{background:#f0f0f0;font-weight:600}\n"
    // The charts are drawn twice their box's size; the band of "?" below
    // the ranks, the scale on the left and the first and last day below,
    // from the cell's data attributes.
    "svg{display:block;height:64px;background:linear-gradient(#fff 50px,#e8e8e8 50px)}\n"
    "path{fill:none;stroke:#2a6fdb;stroke-width:1.6;stroke-linecap:round;stroke-linejoin:round;"
    "vector-effect:non-scaling-stroke}\n"
    "div.ch{display:grid;grid-template-columns:auto auto;justify-content:start;font-size:10px;"
    "color:#888;line-height:1.2}\n"
    ".ax{display:flex;flex-direction:column;justify-content:space-between;text-align:right;"
    "padding-right:3px;height:48px}\n"
    ".ax::before{content:attr(data-top)}.ax::after{content:attr(data-bottom)}\n"
    ".dt{grid-column:2;display:flex;justify-content:space-between}\n"
    ".dt::before{content:attr(data-first)}.dt::after{content:attr(data-last)}\n"
    // Each engine's colour: its lines and the mark beside its name.
    "td.en{border-left:4px solid #2a6fdb}tr.k td{border-top:1px solid #ccc}\n"
    ".c1{stroke:#e8710a;border-left-color:#e8710a!important}"
    ".c2{stroke:#1a7f37;border-left-color:#1a7f37!important}"
    ".c3{stroke:#9334e6;border-left-color:#9334e6!important}"
    ".c4{stroke:#cf222e;border-left-color:#cf222e!important}"
    ".c5{stroke:#8a6d00;border-left-color:#8a6d00!important}\n"
    ".u{color:#1a7f37;font-weight:600}.d{color:#cf222e;font-weight:600}.s{color:#999}\n"
    // An answer row's line is dashed, in the colour of its place.
    "path.ai{stroke-dasharray:4 3}td.en.ai{border-left-style:dashed}\n"
    "p.note{max-width:1000px}\n";

// Replaces the five characters special to HTML, so the text is fit both for element content and
// for double-quoted attribute values; every other byte, UTF-8 included, is copied unchanged.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

// A table cell holding escaped text.
void AppendCell(std::string& out, std::string_view text, const char* css_class = nullptr) {
  // The class attribute is written only when one is given.
  out += css_class ? std::string("<td class=\"") + css_class + "\">" : std::string("<td>");
  AppendEscaped(out, text);
  out += "</td>";
}

// Only up and down show the number of places, so rcUp with 3 gives "▲3" in class "u". rcNone still
// appends an empty cell to keep the columns aligned.
void AppendChange(std::string& out, TRankChange kind, int moved) {
  const std::string places = std::to_string(moved);
  switch (kind) {
    case rcUp:
      return AppendCell(out, "▲" + places, "u");
    case rcDown:
      return AppendCell(out, "▼" + places, "d");
    case rcNew:
      return AppendCell(out, "新进", "u");
    case rcLost:
      return AppendCell(out, "跌出", "d");
    case rcSame:
      return AppendCell(out, "持平", "s");
    case rcNone:
      return AppendCell(out, "");
  }
}

constexpr const char* kNoAnswer = "无回答";

// Checks the no-answer marker first; a positive rank then prints as its number, the not-found
// marker as "?", and anything else, such as a gap, as empty text.
std::string PointText(std::int32_t point) {
  if (point == kPointNoAnswer) return kNoAnswer;
  return point > 0 ? std::to_string(point) : point == kPointNotFound ? "?" : "";
}

// The latest cell ("-" of an answer row as no answer, with the share of
// asks citing the site when asked several times); when that query failed,
// the last known value and its day.
void AppendLatest(std::string& out, const TReportLine& line, double run_day) {
  // The line's own latest text is shown when it has one, or when no earlier value is known at all
  // (Known is a gap); otherwise the fallback below gives the last known value.
  if (!line.Latest.empty() || line.Known == kPointGap) {
    // A no-answer result with latest text shows the no-answer label rather than that raw text.
    std::string text =
        line.Known == kPointNoAnswer && !line.Latest.empty() ? kNoAnswer : line.Latest;
    const TAskShare share = AskShare(line.Asks);
    // With Citing 2 and Asked 3 the cell reads "（2/3 次引用）"; a share with nothing asked adds no
    // suffix.
    if (share.Asked > 0) {
      text += "（" + std::to_string(share.Citing) + "/" + std::to_string(share.Asked) + " 次引用）";
    }
    return AppendCell(out, text);
  }
  // The known value's day is KnownAge days before the run day. substr(5) drops the formatted
  // date's first five characters, leaving the month and day when the text starts with a four-digit
  // year and a separator.
  const std::string day = FormatDateYmd(run_day - line.KnownAge);
  AppendCell(out, "上次 " + PointText(line.Known) + "，" + day.substr(5), "s");
}

// Appends three cells: the change since the previous result, then the 7-day and 30-day changes. A
// citation that started or stopped takes the place of the first cell's rank change.
void AppendChanges(std::string& out, const TReportLine& line) {
  if (line.Cite == ccStarted) {
    AppendCell(out, "开始引用", "u");
  } else if (line.Cite == ccStopped) {
    AppendCell(out, "不再引用", "d");
  } else {
    AppendChange(out, line.Change, line.Places);
  }
  AppendChange(out, line.Week.Kind, line.Week.Places);
  AppendChange(out, line.Month.Kind, line.Month.Places);
}

// The colour class of the engine at `index` of its sheet: its lines in the
// charts and the mark beside its name.
std::string EngineClass(std::size_t index) { return "c" + std::to_string(index % 6); }

// A line of a chart: its class (its colour) and its "d".
struct TChartPath {
  // Empty gives a path with no class, drawn in the style's default stroke colour.
  std::string Class;
  std::string D;
};

// A chart cell spanning `rows` rows: the paths in a box twice its size, the
// scale (`top` and `bottom`) on the left and the period's first and last day
// below.
void AppendChart(std::string& out, const std::vector<TChartPath>& paths, const std::string& top,
                 const std::string& bottom, const TRankReport& report, std::size_t rows = 1) {
  out += "<td";
  // The cell spans several rows only in the ranks table, where one chart serves every engine row
  // of a keyword.
  if (rows > 1) out += " rowspan=\"" + std::to_string(rows) + "\"";
  // top and bottom go into attributes unescaped; the callers here pass only numbers and percent
  // texts. preserveAspectRatio="none" stretches the box to the CSS size, and the non-scaling
  // stroke keeps the line width steady.
  out += "><div class=\"ch\"><div class=\"ax\" data-top=\"" + top + "\" data-bottom=\"" + bottom +
         "\"></div><svg viewBox=\"0 0 " + std::to_string(SparklineWidth(report.Points)) + " " +
         std::to_string(kSparkHeight) + "\" preserveAspectRatio=\"none\">";
  // Paths are drawn in order, so a later engine's line lies over an earlier one where they meet.
  for (const TChartPath& path : paths) {
    out += path.Class.empty() ? "<path d=\"" : "<path class=\"" + path.Class + "\" d=\"";
    out += path.D + "\"/>";
  }
  // The first day is RunDate - Days + 1, so Days 30 covers the run day and the 29 days before it.
  out += "</svg><div class=\"dt\" data-first=\"" +
         FormatDateYmd(report.RunDate - report.Days + 1).substr(5) + "\" data-last=\"" +
         FormatDateYmd(report.RunDate).substr(5) + "\"></div></div></td>";
}

// The colour class of sheet's engine `index`, dashed for an answer row.
std::string EngineClass(const TReportSheet& sheet, std::size_t index) {
  // The " ai" class makes both the chart line and the name's colour mark dashed, through the
  // style's path.ai and td.en.ai rules.
  return EngineClass(index) + (sheet.Engines[index].Answer ? " ai" : "");
}

// An engine's name with the mark of its colour.
void AppendEngineName(std::string& out, const TReportSheet& sheet, std::size_t index) {
  // The left border of this cell is the engine's colour mark; index 0 gets "c0", which has no rule
  // of its own and keeps the default blue.
  out += "<td class=\"en " + EngineClass(sheet, index) + "\">";
  AppendEscaped(out, sheet.Engines[index].Name);
  out += "</td>";
}

// The rows of one keyword: its name and the chart of every engine's ranks
// spanning them, then a row per engine with its values.
void AppendKeyword(std::string& out, const TReportSheet& sheet, std::size_t keyword,
                   const TRankReport& report) {
  // Requires every engine of the sheet to hold a line at index `keyword`.
  const std::size_t engines = sheet.Engines.size();
  int bottom = 1;
  // One bottom for all engines puts every line of the shared chart on the same scale. With limits
  // 50 and 100 and a point at 120, all lines use 120, and SparklinePath cannot widen it further.
  for (const TReportEngine& engine : sheet.Engines) {
    const TReportLine& line = engine.Lines[keyword];
    bottom = std::max(bottom, SparklineBottom(line.Points, line.Limit));
  }
  std::vector<TChartPath> paths;
  for (std::size_t e = 0; e < engines; ++e) {
    // Engine e draws its "?" in lane e of the band, so not-found marks of different engines do not
    // overlap.
    paths.push_back({e == 0 && !sheet.Engines[e].Answer ? "" : EngineClass(sheet, e),
                     SparklinePath(sheet.Engines[e].Lines[keyword].Points, bottom,
                                   static_cast<int>(e), static_cast<int>(engines))});
  }
  for (std::size_t e = 0; e < engines; ++e) {
    const TReportLine& line = sheet.Engines[e].Lines[keyword];
    // The first engine row opens the keyword's group (class "k" draws the top border). It also
    // holds the keyword name, taken from engine 0's line, and the chart spanning all the engine
    // rows.
    if (e == 0) {
      out += "<tr class=\"k\"><td rowspan=\"" + std::to_string(engines) + "\">";
      AppendEscaped(out, line.Name);
      out += "</td>";
      // The scale's top label is always rank 1, matching kPlotTop in the chart.
      AppendChart(out, paths, "1", std::to_string(bottom), report, engines);
    } else {
      out += "<tr>";
    }
    AppendEngineName(out, sheet, e);
    AppendLatest(out, line, report.RunDate);
    AppendChanges(out, line);
    AppendCell(out, PointText(line.Best));
    AppendCell(out, PointText(line.Worst));
    // An average that is not positive leaves the cell empty; otherwise it is shown with one
    // decimal.
    char average[16] = "";
    if (line.Average > 0) std::snprintf(average, sizeof average, "%.1f", line.Average);
    AppendCell(out, average);
    out += "</tr>\n";
  }
}

// The keywords in an engine's top ten that its AI answer does not cite.
void AppendUncited(std::string& out, const TRankReport& report) {
  // The whole section is left out when the report has no engine answers, but it shows a note when
  // there are answers and no gaps.
  if (!report.HasEngineAnswers) return;
  out += "<h2>前十名但AI回答未引用</h2>\n";
  if (report.Uncited.empty()) {
    out += "<p class=\"note\">没有这样的关键字。</p>\n";
    return;
  }
  out +=
      "<table class=\"uncited\"><thead><tr><th>工作表</th><th>搜索引擎</th><th>关键字</th>"
      "<th>名次</th><th>AI回答</th></tr></thead><tbody>\n";
  for (const TUncitedTopTen& gap : report.Uncited) {
    out += "<tr>";
    AppendCell(out, report.Sheets[gap.Sheet].Name);
    AppendCell(out, gap.Engine);
    AppendCell(out, gap.Keyword);
    AppendCell(out, std::to_string(gap.Rank));
    // An answer of "-" means there was no AI answer; any other value means the answer cited only
    // other sources.
    AppendCell(out, gap.AnswerRow + (gap.Answer == "-" ? "：没有AI回答" : "：只引用其他来源"));
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";
}

// The keywords whose ranking address is not that of the latest earlier day
// that had one.
void AppendAddressChanges(std::string& out, const TRankReport& report) {
  // Unlike the uncited section, this one leaves no note when empty.
  if (report.AddressChanges.empty()) return;
  out +=
      "<h2>排名网址有变化的关键字</h2>\n<table class=\"addresses\"><thead><tr><th>工作表</th>"
      "<th>搜索引擎</th><th>关键字</th><th>之前的网址（日期）</th><th>今天的网址</th></tr></thead>"
      "<tbody>\n";
  for (const TReportAddressChange& change : report.AddressChanges) {
    out += "<tr>";
    for (const std::string* text : {&change.Site, &change.Engine, &change.Keyword}) {
      AppendCell(out, *text);
    }
    // The earlier address is followed by its day in parentheses, shortened to month and day as in
    // AppendLatest.
    AppendCell(out, change.BeforeAddress + "（" + FormatDateYmd(change.BeforeDay).substr(5) + "）");
    AppendCell(out, change.Address);
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";
}

// Writes the top box's sections in a fixed order: contents, movers, uncited top-ten, address
// changes, failures, then warnings.
void AppendTop(std::string& out, const TRankReport& report) {
  out += "<div class=\"top\">\n<h2>目录</h2>\n<p class=\"toc\">";
  for (std::size_t s = 0; s < report.Sheets.size(); ++s) {
    // The anchors "#s0", "#s1" and so on match the ids AppendSheets gives each sheet heading.
    out += "<a href=\"#s" + std::to_string(s) + "\">";
    AppendEscaped(out, report.Sheets[s].Name);
    out += "</a> ";
  }
  out += "</p>\n<h2>变化最大的关键字</h2>\n";
  if (report.Movers.empty()) {
    out += "<p class=\"note\">没有名次变化。</p>\n";
  } else {
    out +=
        "<table class=\"movers\"><thead><tr><th>工作表</th><th>搜索引擎</th><th>关键字</th>"
        "<th>最新</th><th>较上次</th><th>7天</th><th>30天</th></tr></thead><tbody>\n";
    for (const TReportMover& mover : report.Movers) {
      const TReportSheet& sheet = report.Sheets[mover.Sheet];
      const TReportEngine& engine = sheet.Engines[mover.Engine];
      // A mover holds indexes into sheets, engines and lines, which must all be in range.
      const TReportLine& line = engine.Lines[mover.Line];
      out += "<tr>";
      AppendCell(out, sheet.Name);
      AppendCell(out, engine.Name);
      AppendCell(out, line.Name);
      AppendLatest(out, line, report.RunDate);
      AppendChanges(out, line);
      out += "</tr>\n";
    }
    out += "</tbody></table>\n";
  }
  AppendUncited(out, report);
  AppendAddressChanges(out, report);
  out += "<h2>本次运行的失败</h2>\n";
  // Each failure is listed as its reason followed by its count of places.
  if (report.Failures.empty()) {
    out += "<p class=\"note\">查询全部成功。</p>\n";
  } else {
    out += "<ul class=\"failures\">\n";
    for (const TReportFailure& failure : report.Failures) {
      out += "<li>";
      AppendEscaped(out, failure.Reason);
      out += "：<strong>" + std::to_string(failure.Count) + "</strong> 处</li>\n";
    }
    out += "</ul>\n";
  }
  // Warnings get their own list, and only when there are any.
  if (!report.Warnings.empty()) {
    out += "<ul class=\"failures\">\n";
    for (const std::string& warning : report.Warnings) {
      out += "<li>";
      AppendEscaped(out, warning);
      out += "</li>\n";
    }
    out += "</ul>\n";
  }
  out += "</div>\n";
}

// One decimal and a literal percent sign, so 12.34 gives "12.3%".
std::string Percent(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", value);
  return text;
}

// "today (7 days before / 30 days before)" of one count.
std::string Then(int today, int week, int month) {
  // 3, 5 and 2 give "3（5 / 2）".
  return std::to_string(today) + "（" + std::to_string(week) + " / " + std::to_string(month) + "）";
}

// A table of the sheet's answer rows (`answers`) or of its other rows, one
// row each: the name with its mark, then what `cells` appends.
template <typename Cells>
void AppendEngineTable(std::string& out, const TReportSheet& sheet, bool answers,
                       std::string_view head, Cells cells) {
  // The head must open the div, table and tbody that are closed below. Each row gets its name cell
  // and then whatever `cells` appends, which has to match the head's remaining columns.
  out += head;
  for (std::size_t e = 0; e < sheet.Engines.size(); ++e) {
    if (sheet.Engines[e].Answer != answers) continue;
    out += "<tr>";
    AppendEngineName(out, sheet, e);
    cells(sheet.Engines[e]);
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

// Each engine's keywords of the sheet at a glance.
void AppendGlance(std::string& out, const TReportSheet& sheet, const TRankReport& report) {
  const std::string_view head =
      "<div class=\"wide\"><table class=\"glance\"><thead><tr><th>搜索引擎</th>"
      "<th>前3名</th><th>前10名</th><th>未找到</th><th>可见度</th><th>可见度走势</th>"
      "<th>7天内 升/降/平</th><th>最新一行</th></tr></thead><tbody>\n";
  // This table covers only the rows that are not answer rows; AppendAnswerGlance covers the rest.
  AppendEngineTable(out, sheet, false, head, [&](const TReportEngine& engine) {
    AppendCell(out, Then(engine.Today.Top3, engine.Week.Top3, engine.Month.Top3));
    AppendCell(out, Then(engine.Today.Top10, engine.Week.Top10, engine.Month.Top10));
    AppendCell(out, Then(engine.Today.NotFound, engine.Week.NotFound, engine.Month.NotFound));
    AppendCell(out, Percent(engine.Today.Visibility) + "（" + Percent(engine.Week.Visibility) +
                        " / " + Percent(engine.Month.Visibility) + "）");
    // The score drawn as the rank charts are: high at the top.
    std::vector<std::int32_t> points;
    for (double v : engine.Visibility) {
      // A score v becomes a rank-like point 1 + int(29 - v), so 28.5 maps to 1 at the top, 11.0 to
      // 19, and 0 to 30, the bottom at limit 30. A negative score means no value and leaves a gap.
      points.push_back(v < 0 ? kPointGap : 1 + static_cast<std::int32_t>(28.5 - v + 0.5));
    }
    AppendChart(out, {{"", SparklinePath(points, 30)}}, "28.5%", "0%", report);
    AppendCell(out, std::to_string(engine.Up) + " / " + std::to_string(engine.Down) + " / " +
                        std::to_string(engine.Same));
    AppendCell(out, engine.LatestDate);
  });
}

// "40.0%（2/5）": the answers citing the site among those citing any
// source; empty when there were none.
std::string CitedShare(const TAnswerGlance& glance) {
  // Returning early when nothing was answered avoids dividing by zero.
  if (glance.Answered == 0) return {};
  return Percent(100.0 * glance.Cited / glance.Answered) + "（" + std::to_string(glance.Cited) +
         "/" + std::to_string(glance.Answered) + "）";
}

// A median place that is not positive means no citation was placed, so the cell is left empty.
std::string PlaceText(double place) {
  if (place <= 0) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", place);
  return text;
}

// The sheet's answer rows at a glance: how often they cite the site, and
// where.
void AppendAnswerGlance(std::string& out, const TReportSheet& sheet) {
  // Sheets with no answer rows get no answer table at all.
  if (std::none_of(sheet.Engines.begin(), sheet.Engines.end(),
                   [](const TReportEngine& e) { return e.Answer; })) {
    return;
  }
  const std::string_view head =
      "<div class=\"wide\"><table class=\"answers\"><thead><tr><th>AI回答</th><th>来自</th>"
      "<th>最新一天 引用/有来源</th><th>无回答</th><th>引用率 7天</th><th>引用率 30天</th>"
      "<th>引用时位置中位数 7天 / 30天</th><th>多次提问中引用</th></tr></thead><tbody>\n";
  AppendEngineTable(out, sheet, true, head, [&out](const TReportEngine& engine) {
    // An answer row with no stated source is labelled with the generic answer service name.
    AppendCell(out, engine.AnswerOf.empty() ? "回答服务" : engine.AnswerOf);
    AppendCell(out, std::to_string(engine.AnswerToday.Cited) + " / " +
                        std::to_string(engine.AnswerToday.Answered));
    AppendCell(out, std::to_string(engine.AnswerToday.NoAnswer));
    AppendCell(out, CitedShare(engine.AnswerWeek));
    AppendCell(out, CitedShare(engine.AnswerMonth));
    AppendCell(out, PlaceText(engine.AnswerWeek.MedianPlace) + " / " +
                        PlaceText(engine.AnswerMonth.MedianPlace));
    // The ask tally is shown only when the row was asked at least once.
    AppendCell(out, engine.Asked > 0
                        ? std::to_string(engine.AsksCiting) + "/" + std::to_string(engine.Asked)
                        : std::string());
  });
}

void AppendSheets(std::string& out, const TRankReport& report) {
  // Each heading's id "s" plus the sheet index is the target of the contents links.
  for (std::size_t s = 0; s < report.Sheets.size(); ++s) {
    const TReportSheet& sheet = report.Sheets[s];
    out += "<h2 id=\"s" + std::to_string(s) + "\">";
    AppendEscaped(out, sheet.Name);
    out += "</h2>\n";
    AppendGlance(out, sheet, report);
    AppendAnswerGlance(out, sheet);
    // Skipping sheets with no engines also keeps front() below from being called on an empty
    // vector.
    if (sheet.Engines.empty()) continue;
    out +=
        "<div class=\"wide\"><table class=\"ranks\"><thead><tr><th>关键字</th><th>走势</th>"
        "<th>搜索引擎</th><th>最新</th><th>较上次</th><th>7天</th><th>30天</th><th>最佳</th>"
        "<th>最差</th><th>平均</th></tr></thead><tbody>\n";
    // The keyword count comes from the first engine; AppendKeyword indexes every other engine's
    // lines with the same index.
    for (std::size_t k = 0; k < sheet.Engines.front().Lines.size(); ++k) {
      AppendKeyword(out, sheet, k, report);
    }
    out += "</tbody></table></div>\n";
  }
}

}  // namespace

// A public wrapper that returns the escaped text as a new string.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

// Builds the head and notes, then the top box, then the sheets; the page is complete and closed
// when returned.
std::string RenderReportHtml(const TRankReport& report) {
  const std::string date = FormatDateYmd(report.RunDate);
  std::string out = kHead;
  out += "<title>排名报告 " + date + "</title>\n";
  // The style block is left open so the width rule can follow it. The narrow-screen rule comes
  // after that width rule, so on small screens it wins.
  out += kStyle;
  // Every chart of the page has the same number of points.
  out += "svg{width:" + std::to_string(2 * SparklineWidth(report.Points)) +
         "px}\n@media (max-width:600px){svg{width:120px}}\n</style></head><body>\n";
  out += "<h1>排名报告</h1>\n<p class=\"note\">运行日期 " + date + "。走势为近 " +
         std::to_string(report.Days) + " 天里每天的第一个名次";
  // The note on taking the best rank of several days per point appears only when a point covers
  // more than one day.
  if (report.DaysPerPoint > 1) {
    out += "（每点取 " + std::to_string(report.DaysPerPoint) + " 天中最好的名次）";
  }
  out +=
      "：第 1 名在上，灰带为“?”（限定名次内没有找到），空缺为查询失败或没有记录。"
      "最新一次查询失败时，“最新”给出上次已知的名次及其日期；“较上次”与它之前已知的结果相比，"
      "“7天”“30天”与 7 天、30 "
      "天前（或更早）最近的已知结果相比。最佳、最差与平均名次取自走势的时段。"
      "每个网站开头的表按已知名次统计：今天（7天前 / 30天前）在前3名、前10名和未找到的关键字数，"
      "以及可见度，即按各名次的点击率（SISTRIX 2020 年对 8000 万关键字的统计：第 1 名 28.5%、"
      "第 2 名 15.7%、第 3 名 11.0%、第 4 名 8.0%、第 10 名 2.5%，第 5 至 9 名取其间的直线，"
      "10 名以后计 0）所得点击份额的平均。</p>\n";
  // The note on answer rows appears only when at least one sheet has an answer row.
  const bool answers =
      std::any_of(report.Sheets.begin(), report.Sheets.end(), [](const TReportSheet& sheet) {
        return std::any_of(sheet.Engines.begin(), sheet.Engines.end(),
                           [](const TReportEngine& e) { return e.Answer; });
      });
  if (answers) {
    out +=
        "<p "
        "class=\"note\">"
        "AI回答的行（虚线）紧跟在它的搜索引擎之后：名次是网站在回答所引用来源中的位置，"
        "“?”为回答只引用了其他来源，“无回答”为没有AI回答或回答没有引用任何来源（不计入名次和走势，"
        "也不是查询失败）。引用率为引用网站的回答占引用了来源的回答的比例；多次提问时，“最新”后注明"
        "几次回答中引用了网站。</p>\n";
  }
  AppendTop(out, report);
  AppendSheets(out, report);
  out += "</body></html>\n";
  return out;
}

}  // namespace korvan
