// The rank report: built from a workbook that openpyxl wrote with a known
// history, rendered, and read back with Python's html.parser; written beside
// the workbook only when turned on; the charts' slices and path.
#include "app/rank_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/keyword_workbook.h"
#include "app/rank_sparkline.h"
#include "app/report_html.h"
#include "app/run_notice.h"
#include "app/run_report.h"
#include "app/settings.h"
#include "engines/engine.h"
#include "engines/run_globals.h"
#include "notify/web_hook.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "platform/sys/date_time.h"
#include "tests/support/connection_string.h"
#include "tests/support/python_tool.h"
#include "tests/support/temp_dir.h"

#ifndef KORVAN_REPORT_SCRIPT
#error "KORVAN_REPORT_SCRIPT names the Python helper"
#endif

namespace korvan {
namespace {

using testing::RunPythonTool;

const double kRunDate = *EncodeDate(2026, 12, 8) + *EncodeTime(9, 5, 7);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines the reader printed that start with `prefix`; a chart cell
// reduced to its number of pieces of line.
std::vector<std::string> LinesOf(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (std::string line : lines) {
    if (line.rfind(prefix, 0) != 0) continue;
    const std::size_t svg = line.find("svg:");
    if (svg != std::string::npos) {
      const std::size_t end = line.find('\t', svg);
      const std::string d = line.substr(svg + 4, end - svg - 4);
      line.replace(svg, end - svg, "pieces " + std::to_string(std::count(d.begin(), d.end(), 'M')));
    }
    found.push_back(line);
  }
  return found;
}

class RankReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engines.clear();
    RunDate = kRunDate;
    ReportSettings = TReportSettings();
    book_ = dir_.Path("关键字.xlsx");
    RunPythonTool(KORVAN_REPORT_SCRIPT, "make-history", book_);
    connection_.Open(testing::ConnectionStringFor(book_));
  }
  void TearDown() override { connection_.Close(); }

  testing::TempDir dir_;
  std::string book_;
  WorkbookConnection connection_;
};

TEST_F(RankReportTest, PageShowsValuesChangesAndOrderAndEscapesWorkbookTexts) {
  TFailTally reasons;  // one failure was counted under no reason
  reasons.Add(frVerification, 2);
  const std::string page =
      RenderReportHtml(BuildRunReport(connection_, kRunDate, 90, FailuresOfRun(3, reasons)));
  const auto read =
      Lines(RunPythonTool(KORVAN_REPORT_SCRIPT, "read-report", dir_.Write("page.html", page)));

  // The workbook's order, the keywords without mode and limit; latest,
  // against the value before, over 7 and 30 days, best, worst, average of
  // the last 90 days (the 2025 row held 1 for "耳机").
  EXPECT_EQ(LinesOf(read, "www.shop.com\t百度\t"),
            (std::vector<std::string>{
                "www.shop.com\t百度\t手机壳\tpieces 2\t8,20\t▼4\t\t\t4\t8\t5.7",
                "www.shop.com\t百度\t蓝牙耳机\tpieces 2\t12\t新进\t\t\t12\t?\t12.0",
                "www.shop.com\t百度\t充电器\tpieces 2\t?\t跌出\t\t\t3\t?\t3.0",
                "www.shop.com\t百度\t数据线\tpieces 2\t2\t▲5\t\t\t2\t7\t4.5",
                "www.shop.com\t百度\t耳机\tpieces 2\t2\t持平\t\t\t2\t2\t2.0",
                "www.shop.com\t百度\ta<b&\"c'\tpieces 1\t1\t新进\t\t\t1\t1\t1.0",
            }));
  // Each keyword's engines side by side, sharing its chart.
  const auto shop = LinesOf(read, "www.shop.com\t");
  ASSERT_EQ(shop.size(), 12u);
  EXPECT_EQ(shop[0].substr(0, shop[0].find("pieces")), "www.shop.com\t百度\t手机壳\t");
  EXPECT_EQ(shop[1], "www.shop.com\tGoogle\t手机壳\tpieces 2\t1\t▲5\t\t\t1\t6\t3.5");
  // The run day's query failed: the last known rank and its day, its change
  // from "?" before it, from "?" 7 days back and from 6 30 days back.
  EXPECT_EQ(LinesOf(read, "www.tea.com\t"),
            (std::vector<std::string>{
                "www.tea.com\t百度\t红茶\tpieces 4\t上次 4，12/07\t新进\t新进\t▲2\t4\t?\t6.3"}));
  // Each site at a glance, by known values (today, 7 / 30 days before).
  // www.tea.com: 4 today (8.0% of clicks), "?" 7 days before, 6 30 days
  // before (6.17%). www.shop.com 百度: 8, 12, ?, 2, 2 and 1 today: 3 in the
  // top 3, 4 in the top 10, (4.33 + 15.7 + 15.7 + 28.5) / 6 = 10.7%.
  const auto glance = LinesOf(read, "glance\t");
  ASSERT_EQ(glance.size(), 4u);
  // (The visibility chart reads as its pieces.)
  EXPECT_EQ(glance[0],
            "glance\twww.shop.com\t百度\t3（0 / 0）\t4（0 / 0）\t1（0 / 0）\t10.7%（0.0% / 0.0%）"
            "\tpieces 2\t0 / 0 / 0\t2026/12/08");
  EXPECT_EQ(glance[2],
            "glance\twww.tea.com\t百度\t0（0 / 0）\t1（0 / 1）\t0（1 / 0）\t8.0%（0.0% / 6.2%）"
            "\tpieces 4\t1 / 0 / 0\t2026/12/08");

  // Largest move first, over 7 days or since the value before: new after "?"
  // (50 + 1 - 12), lost after 30, new without any value (10 + 1 - 1), lost
  // after 3, new after "?" (10 + 1 - 4), up 5, up 5, down 4.
  EXPECT_EQ(LinesOf(read, "movers\t"),
            (std::vector<std::string>{
                "movers\twww.shop.com\t百度\t蓝牙耳机\t12\t新进\t\t",
                "movers\twww.shop.com\tGoogle\t蓝牙耳机\t?\t跌出\t\t",
                "movers\twww.shop.com\t百度\ta<b&\"c'\t1\t新进\t\t",
                "movers\twww.shop.com\t百度\t充电器\t?\t跌出\t\t",
                "movers\twww.tea.com\t百度\t红茶\t上次 4，12/07\t新进\t新进\t▲2",
                "movers\twww.shop.com\t百度\t数据线\t2\t▲5\t\t",
                "movers\twww.shop.com\tGoogle\t手机壳\t1\t▲5\t\t",
                "movers\twww.shop.com\t百度\t手机壳\t8,20\t▼4\t\t",
            }));
  EXPECT_EQ(LinesOf(read, "failure\t"),
            (std::vector<std::string>{
                "failure\t搜索引擎要求验证，请过一段时间再查询，或加大暂停时间：2 处",
                "failure\t其他原因：1 处"}));

  // Markup in sheet, engine, keyword and cell texts reads back as text.
  EXPECT_EQ(LinesOf(read, "<i>&\"x'.com\t"),
            (std::vector<std::string>{"<i>&\"x'.com\t<b>引擎</b>\t手机壳\tpieces 0\t"
                                      "<script>x</script>\t\t\t\t\t\t"}));
  EXPECT_EQ(LinesOf(read, "script"), std::vector<std::string>{});
  EXPECT_EQ(LinesOf(read, "external"), std::vector<std::string>{});
  EXPECT_NE(page.find("&lt;i&gt;&amp;&quot;x&#39;.com"), std::string::npos);
  EXPECT_NE(page.find("a&lt;b&amp;&quot;c&#39;"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST_F(RankReportTest, WrittenBesideTheWorkbookOnlyWhenTurnedOn) {
  EXPECT_EQ(ReportPathFor("/w/关键字.xls"), "/w/关键字.html");
  EXPECT_EQ(ReportPathFor("/w/book"), "/w/book.html");
  EXPECT_EQ(ReportPathFor("/w/book.html"), "/w/book.html.html");  // never the workbook

  const std::string report = dir_.Path("关键字.html");
  ReportSettings.Enabled = false;
  EXPECT_EQ(WriteRunReport(connection_, {}), "");
  EXPECT_FALSE(std::filesystem::exists(report));

  ReportSettings.Enabled = true;
  // The summary names it with its full path.
  EXPECT_EQ(Cp936ToUtf8(WriteRunReport(connection_, {})), "排名报告已写入 【" + report + "】...");
  ASSERT_TRUE(std::filesystem::exists(report));
  EXPECT_GT(std::filesystem::file_size(report), 1000u);
  // Nothing but the workbook, its lock's files and the report beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(""))) {
    EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos);
  }
}

// A sheet of one engine with a row for each of `days` days up to the run day,
// its one keyword holding rank(age).
template <typename Rank>
SheetCells DailySheet(int days, Rank rank) {
  SheetCells cells;
  const auto text = [](std::string t) {
    Cell cell;
    cell.kind = Cell::Kind::Text;
    cell.text = std::move(t);
    return cell;
  };
  cells.rows.push_back({text("日期"), text("时间"), text("搜索引擎"), text("词-1-50")});
  for (int age = days - 1; age >= 0; --age) {
    cells.rows.push_back(
        {text(FormatDateYmd(kRunDate - age)), text("08:00:00"), text("百度"), text(rank(age))});
  }
  return cells;
}

TEST(RankReportSlicesTest, LongPeriodsAreThinnedToTheBestRankOfEachSlice) {
  // 3660 days: slices of 31 days, the newest ending on the run day; the
  // oldest slice holds the 2 days left over.
  const SheetCells cells = DailySheet(3660, [](int age) {
    return age % 31 == 7 ? std::to_string(age / 31 + 1) : age % 2 ? "?" : "";
  });
  TRankReportBuilder builder(kRunDate, 3660, [](const std::string&) { return 10; });
  builder.AddSheet("s", cells);
  const TRankReport report = builder.Build({});
  EXPECT_EQ(report.DaysPerPoint, 31);
  const auto& points = report.Sheets.at(0).Engines.at(0).Lines.at(0).Points;
  ASSERT_EQ(points.size(), 119u);
  EXPECT_EQ(points.back(), 1);
  EXPECT_EQ(points[117], 2);
  EXPECT_EQ(points[1], 118);
  EXPECT_EQ(points[0], kPointNotFound);  // ages 3658 and 3659 only: "" and "?"

  // A short period with few charts keeps a point per day; the chart is cut
  // at a gap, rank 1 is at the top, "?" lies on the band, a lone point is a dot.
  const SheetCells week = DailySheet(7, [](int age) {
    const char* ranks[] = {"1", "?", "", "50", "", "1", "1"};
    return std::string(ranks[age]);
  });
  TRankReportBuilder short_builder(kRunDate, 7, [](const std::string&) { return 10; });
  // The builder keeps what it needs: a workbook may release a sheet's cells
  // as soon as the next one is read.
  SheetCells released = week;
  short_builder.AddSheet("s", released);
  released.rows.clear();
  const TReportLine line = short_builder.Build({}).Sheets.at(0).Engines.at(0).Lines.at(0);
  EXPECT_EQ(line.Points, (std::vector<std::int32_t>{1, 1, kPointGap, 50, kPointGap, -1, 1}));
  EXPECT_EQ(SparklinePath(line.Points, line.Limit), "M1 2l19 0M58 21l0 0M96 28l19-26");
  // Engines sharing a chart keep their "?" apart, each in its lane of the band.
  EXPECT_EQ(SparklinePath(line.Points, line.Limit, 0, 2), "M1 2l19 0M58 21l0 0M96 27l19-25");
  EXPECT_EQ(SparklinePath(line.Points, line.Limit, 1, 2), "M1 2l19 0M58 21l0 0M96 29l19-27");
}

// A sheet of rows {date, engine, cells of keywords "k1" .. "kN"}.
SheetCells Rows(const std::vector<std::string>& keywords,
                const std::vector<std::vector<std::string>>& rows) {
  const auto text = [](std::string t) {
    Cell cell;
    if (!t.empty()) cell.kind = Cell::Kind::Text;
    cell.text = std::move(t);
    return cell;
  };
  SheetCells cells;
  auto& header = cells.rows.emplace_back();
  for (const char* name : {"日期", "时间", "搜索引擎"}) header.push_back(text(name));
  for (const std::string& keyword : keywords) header.push_back(text(keyword));
  for (const auto& row : rows) {
    auto& out = cells.rows.emplace_back();
    out.push_back(text(row[0]));
    out.push_back(text("08:00:00"));
    for (std::size_t i = 1; i < row.size(); ++i) out.push_back(text(row[i]));
  }
  return cells;
}

TEST(AnswerRowsReportTest, CitingSharesGapsAndChangesOfAnswerRows) {
  const std::vector<std::string> keywords = {"k1", "k2", "k3", "k4-1-20"};
  const SheetCells cells = Rows(keywords, {
                                              {"2026/12/07", "谷歌AI", "?", "1", "1", "-"},
                                              {"2026/12/07", "Perplexity", "2", "?", "-", "4"},
                                              {"2026/12/07", "谷歌", "3", "5", "2", "?"},
                                              {"2026/12/08", "谷歌AI", "2", "?", "-", ""},
                                              {"2026/12/08", "Perplexity", "1,3", "?", "-", "4"},
                                              {"2026/12/08", "谷歌", "3", "5", "9", "7"},
                                          });
  TRankReportBuilder builder(
      kRunDate, 30, [](const std::string&) { return 10; }, {{"谷歌AI", "谷歌"}, {"Perplexity", ""}},
      [](const std::string& sheet, const std::string& engine, double day, const std::string& k) {
        const bool asked =
            sheet == "s" && engine == "Perplexity" && k == "k1" && day == DateOnly(kRunDate);
        return std::string(asked ? "1/?/3" : "");
      });
  builder.AddSheet("s", cells);
  TRankReport report = builder.Build({});
  const auto& engines = report.Sheets.at(0).Engines;
  // The answer row right after its engine; the service's row where it was.
  ASSERT_EQ(engines.size(), 3u);
  EXPECT_EQ(engines[0].Name, "Perplexity");
  EXPECT_EQ(engines[1].Name, "谷歌");
  EXPECT_EQ(engines[2].Name, "谷歌AI");
  EXPECT_TRUE(engines[0].Answer && engines[2].Answer && !engines[1].Answer);
  EXPECT_EQ(engines[2].AnswerOf, "谷歌");

  // 谷歌AI today: k1 cited, k2 "?", k3 "-" (not answered, not a failure);
  // over the week 3 of 5 answers cite the site, at places 1, 1, 2.
  const TReportEngine& ai = engines[2];
  EXPECT_EQ(ai.AnswerToday.Cited, 1);
  EXPECT_EQ(ai.AnswerToday.Answered, 2);
  EXPECT_EQ(ai.AnswerToday.NoAnswer, 1);
  EXPECT_EQ(ai.AnswerWeek.Cited, 3);
  EXPECT_EQ(ai.AnswerWeek.Answered, 5);
  EXPECT_EQ(ai.AnswerWeek.NoAnswer, 2);
  EXPECT_DOUBLE_EQ(ai.AnswerWeek.MedianPlace, 1);
  EXPECT_DOUBLE_EQ(engines[0].AnswerMonth.MedianPlace, 3);  // 1, 2, 4, 4
  // "-" is no point of the chart and no rank; the latest failed, "-" known.
  EXPECT_EQ(ai.Lines[2].Points.back(), kPointGap);
  EXPECT_EQ(ai.Lines[2].Best, 1);
  EXPECT_EQ(ai.Lines[2].Known, kPointNoAnswer);
  EXPECT_EQ(ai.Lines[3].Known, kPointNoAnswer);
  EXPECT_EQ(ai.Lines[3].Latest, "");
  EXPECT_EQ(ai.Today.Known, 2);  // the glance of ranks counts no "-"
  EXPECT_EQ((std::vector<TCiteChange>{ai.Lines[0].Cite, ai.Lines[1].Cite, ai.Lines[2].Cite,
                                      ai.Lines[3].Cite}),
            (std::vector<TCiteChange>{ccStarted, ccStopped, ccStopped, ccNone}));
  EXPECT_EQ(engines[0].Lines[0].Asks, "1/?/3");
  EXPECT_EQ(engines[0].AsksCiting, 2);
  EXPECT_EQ(engines[0].Asked, 3);

  // In the top ten but not cited the same day: k2 ("?") and k3 ("-"); k1 is
  // cited, k4's answer failed.
  ASSERT_EQ(report.Uncited.size(), 2u);
  EXPECT_EQ(report.Uncited[0].Keyword + report.Uncited[0].Answer, "k2?");
  EXPECT_EQ(report.Uncited[1].Keyword + report.Uncited[1].Answer, "k3-");
  EXPECT_EQ(report.Uncited[1].Rank, 9);
  for (const TReportMover& mover : report.Movers) EXPECT_EQ(mover.Engine, 1u);

  report.AddressChanges.push_back(
      {"s", "谷歌", "k1", DateOnly(kRunDate) - 2, "https://s/a?x=<1>", "https://s/b"});
  const std::string page = RenderReportHtml(report);
  EXPECT_NE(page.find("<h2>前十名但AI回答未引用</h2>"), std::string::npos);
  EXPECT_NE(page.find("<td>k3</td><td>9</td><td>谷歌AI：没有AI回答</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>1,3（2/3 次引用）</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>无回答</td><td class=\"d\">不再引用</td>"), std::string::npos);
  EXPECT_NE(page.find("上次 无回答，12/07"), std::string::npos);
  EXPECT_EQ(page.find("<td>-</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>60.0%（3/5）</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>https://s/a?x=&lt;1&gt;（12/06）</td><td>https://s/b</td>"),
            std::string::npos);

  // The message names the answers that started or stopped citing the site,
  // and leaves answer rows out of the moves (Perplexity rose a place).
  TRunNoticeFacts facts;
  const std::string text = RunNoticeText(facts, report, 1);
  EXPECT_NE(text.find("s 谷歌AI 「k1」 AI回答开始引用，第 2 位\n"
                      "s 谷歌AI 「k2」 AI回答不再引用（只引用其他来源）\n"
                      "s 谷歌AI 「k3」 AI回答不再引用（没有AI回答）\n"),
            std::string::npos);
  EXPECT_EQ(text.find("Perplexity"), std::string::npos);
}

TEST(AnswerRowsReportTest, CitingChangesComeFirstAndCappedWithinARobotsLimit) {
  std::vector<std::string> keywords;
  std::vector<std::string> before = {"2026/12/07", "谷歌AI"}, after = {"2026/12/08", "谷歌AI"};
  std::vector<std::string> ranks_before = {"2026/12/07", "谷歌"},
                           ranks_after = {"2026/12/08", "谷歌"};
  for (int k = 0; k < 60; ++k) {
    keywords.push_back("很长的关键字名称" + std::to_string(k));
    before.push_back("1");
    after.push_back("?");
    ranks_before.push_back("1");
    ranks_after.push_back("30");
  }
  TRankReportBuilder builder(kRunDate, 30, [](const std::string&) { return 50; },
                             {{"谷歌AI", "谷歌"}});
  builder.AddSheet("www.shop.com", Rows(keywords, {before, ranks_before, after, ranks_after}));
  const std::string text = RunNoticeText({}, builder.Build({}), 5);
  EXPECT_NE(text.find("……另有 50 个AI回答的引用变化，见排名报告。"), std::string::npos);
  const std::string content = nlohmann::json::parse(
      BuildWebHookRequest("https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k", "", text, 0)
          .body)["text"]["content"];
  // 企业微信 takes 2,048 bytes: the ten citing lines are kept, moves are cut.
  EXPECT_LE(content.size(), 2048u);
  EXPECT_NE(content.find("「很长的关键字名称9」 AI回答不再引用"), std::string::npos);
  EXPECT_NE(content.find("行未列出"), std::string::npos);
}

}  // namespace
}  // namespace korvan
