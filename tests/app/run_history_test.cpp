#include "app/run_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cell_details.h"
#include "app/run_log.h"
#include "app/run_report.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "query/definition_tally.h"
#include "tests/support/fake_workbook.h"
#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

using testing::FakeSheet;
using testing::TextSheet;
using Lines = std::vector<std::string>;

constexpr const char* kStart =
    "\xEF\xBB\xBF日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果,网址\r\n";

double Day(const char* text) { return *ParseDateYmd(text); }

// A test workbook whose sheet "broken" cannot be read, as a damaged part.
class DamagedSheetFile : public testing::FakeWorkbookFile {
 public:
  using FakeWorkbookFile::FakeWorkbookFile;
  const SheetCells& Cells(int sheet) override {
    if (SheetName(sheet) == "broken") throw WorkbookError("bad CRC in xl/worksheets/sheet2.xml");
    return FakeWorkbookFile::Cells(sheet);
  }
};

class RunHistoryTest : public ::testing::Test {
 protected:
  // Writes the workbook and brings its history up to date after a run on `day`.
  Lines Write(const std::vector<FakeSheet>& sheets, const char* day, const std::string& folder = "",
              const std::string& name = "book.xls") {
    const std::string book = dir_.Path(folder + name);
    std::filesystem::create_directories(std::filesystem::path(book).parent_path());
    testing::WriteFake(book, sheets);
    WorkbookConnection connection([](const std::string& path) -> std::unique_ptr<WorkbookFile> {
      return std::make_unique<DamagedSheetFile>(testing::ParseFake(testing::ReadBytes(path), path));
    });
    connection.Open("Data Source=" + book);
    Lines lines;
    for (const std::string& line : WriteHistory(connection, Day(day))) {
      lines.push_back(Cp936ToUtf8(line));
    }
    connection.Close();
    return lines;
  }
  std::string History(const std::string& folder = "", const std::string& name = "book-历史.csv") {
    return testing::ReadBytes(dir_.Path(folder + name));
  }
  // The lines after the header, sorted.
  Lines SortedLines(const std::string& folder = "") {
    const std::string text = History(folder);
    EXPECT_EQ(text.rfind(kStart, 0), 0u);
    Lines lines;
    for (std::size_t at = std::string(kStart).size(), end;
         (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
      lines.push_back(text.substr(at, end - at));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  testing::TempDir dir_;
};

const std::vector<std::string> kHeader = {"日期",   "时间",        "搜索引擎",
                                          "手机壳", "手机壳-1-50", "=HYPERLINK(\"http://x\")"};

TEST_F(RunHistoryTest, TheFileMatchesTheWorkbookWhetherWrittenWholeOrBroughtUpToDate) {
  std::vector<FakeSheet> book = {
      TextSheet("shop.com", {kHeader,
                             {"2026/12/11", "08:00:00", "百度", "4", "4,9", "?"},
                             {"2026/12/12", "08:00:00", "百度", "", "3", "-1"}}),
      TextSheet("b.cn", {{"日期", "时间", "搜索引擎", "@词"},
                         {"2026/12/10", "07:00:00", "必应", "1"},
                         {"2026/12/12", "07:00:00", "必应", ""}})};
  EXPECT_EQ(Write(book, "2026/12/12"), Lines{});
  const std::string whole = History();
  // The two columns of one keyword keep a line each; what a spreadsheet
  // would run as a formula is written as text; the newest day goes last.
  EXPECT_EQ(whole,
            std::string(kStart) +
                "2026/12/11,08:00:00,shop.com,百度,手机壳,4,4,找到,\r\n"
                "2026/12/11,08:00:00,shop.com,百度,手机壳,4,\"4,9\",找到,\r\n"
                "2026/12/11,08:00:00,shop.com,百度,\"'=HYPERLINK(\"\"http://x\"\")\",,?,"
                "未找到,\r\n"
                "2026/12/10,07:00:00,b.cn,必应,\"'@词\",1,1,找到,\r\n"
                "2026/12/12,08:00:00,shop.com,百度,手机壳,,,失败,\r\n"
                "2026/12/12,08:00:00,shop.com,百度,手机壳,3,3,找到,\r\n"
                "2026/12/12,08:00:00,shop.com,百度,\"'=HYPERLINK(\"\"http://x\"\")\",\"'-1\","
                "\"'-1\",找到,\r\n"
                "2026/12/12,07:00:00,b.cn,必应,\"'@词\",,,失败,\r\n");

  // Answered by a later execution the same day: the failure is replaced.
  book[0].cells.rows[2][3] = testing::TextCell("2");
  book[1].cells.rows[2][3] = testing::TextCell("5");
  EXPECT_EQ(Write(book, "2026/12/12"), Lines{});
  EXPECT_EQ(History().find("失败"), std::string::npos) << History();
  Write(book, "2026/12/12", "whole/");
  EXPECT_EQ(SortedLines(), SortedLines("whole/"));

  // Two days later, the day between written by an execution that was killed
  // before its history: both days caught up, nothing twice.
  book[0].cells.rows.push_back({testing::TextCell("2026/12/13"), testing::TextCell("08:00:00"),
                                testing::TextCell("百度"), testing::TextCell("7")});
  book[1].cells.rows.push_back({testing::TextCell("2026/12/14"), testing::TextCell("07:00:00"),
                                testing::TextCell("必应"), testing::TextCell("?")});
  EXPECT_EQ(Write(book, "2026/12/14"), Lines{});
  std::filesystem::remove(dir_.Path("whole/book-历史.csv"));
  Write(book, "2026/12/14", "whole/");
  EXPECT_EQ(SortedLines(), SortedLines("whole/"));
  EXPECT_EQ(SortedLines().size(), 12u);
}

TEST_F(RunHistoryTest, ADamagedFileIsSetAsideAndAnUnreadableSheetLeftOut) {
  const std::vector<FakeSheet> book = {
      TextSheet("shop.com",
                {{"日期", "时间", "搜索引擎", "词"}, {"2026/12/12", "08:00:00", "百度", "1"}}),
      TextSheet("broken", {{"日期", "时间", "搜索引擎", "词"}})};
  const std::string line = "2026/12/12,08:00:00,shop.com,百度,词,1,1,找到,\r\n";
  const Lines left_out = {
      "工作表 【broken】 无法读取（bad CRC in xl/worksheets/sheet2.xml），"
      "历史文件中没有它的行..."};
  const std::string sound = std::string(kStart) + line;
  for (const std::string& damaged : {std::string(), std::string("2026/12/11,08:00"),
                                     std::string(kStart) + "2026/12/11,08:00:00,shop.com,百"}) {
    dir_.Write("book-历史.csv", damaged);
    Lines lines = Write(book, "2026/12/12");
    EXPECT_EQ(History(), sound);
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(""))) {
      if (entry.path().filename().string().starts_with("book-历史.损坏-")) {
        aside.push_back(entry.path());
      }
    }
    if (damaged.empty()) {
      EXPECT_EQ(lines, left_out) << "an empty file is only written anew";
      EXPECT_TRUE(aside.empty());
      continue;
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(testing::ReadBytes(aside[0].string()), damaged) << "kept as it was";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("历史文件 【"), 0u) << lines[0];
    EXPECT_NE(lines[0].find("已损坏，已改名为 【" + aside[0].string() + "】"), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], left_out[0]);
    std::filesystem::remove(aside[0]);
  }
}

const std::vector<std::string> kWordHeader = {"日期", "时间", "搜索引擎", "词"};

TEST_F(RunHistoryTest, ALineIsNeitherLostForWantOfARowNorDoubled) {
  // The 12-09 results went to a copy beside the workbook (an office suite
  // opened it during the run): the history was written from the workbook
  // in memory. The next day's workbook lacks them; the history keeps them
  // and says where they are.
  Write({TextSheet("shop.com", {kWordHeader,
                                {"2026/12/08", "08:00:00", "百度", "1"},
                                {"2026/12/09", "08:00:00", "百度", "2"}})},
        "2026/12/09");
  const std::string copy = dir_.Write("book.korvan-20261209-0800.xls", "");
  EXPECT_EQ(Write({TextSheet("shop.com", {kWordHeader,
                                          {"2026/12/08", "08:00:00", "百度", "1"},
                                          {"2026/12/10", "08:00:00", "百度", "3"}})},
                  "2026/12/10"),
            Lines{"历史文件 【" + dir_.Path("book-历史.csv") +
                  "】 保留了Excel文件中没有的 【2026/12/09】 的结果；Excel文件没有写入时结果保存在"
                  "副本 【" +
                  copy + "】 中，需要时请把其中的行复制到Excel文件..."});
  EXPECT_EQ(History(), std::string(kStart) +
                           "2026/12/08,08:00:00,shop.com,百度,词,1,1,找到,\r\n"
                           "2026/12/09,08:00:00,shop.com,百度,词,2,2,找到,\r\n"
                           "2026/12/10,08:00:00,shop.com,百度,词,3,3,找到,\r\n");

  // Runs dated 12-09, 12-08 (the clock went back), then 12-09 again, an
  // older korvan having appended a second 12-09 row that failed: the
  // keyword once a day, with its answer.
  std::vector<FakeSheet> book = {
      TextSheet("shop.com", {kWordHeader, {"2026/12/09", "08:00:00", "百度", "2"}})};
  Write(book, "2026/12/09", "clock/");
  book[0].cells.rows.push_back({testing::TextCell("2026/12/08"), testing::TextCell("07:00:00"),
                                testing::TextCell("百度"), testing::TextCell("4")});
  EXPECT_EQ(Write(book, "2026/12/08", "clock/"), Lines{});
  book[0].cells.rows.push_back(
      {testing::TextCell("2026/12/09"), testing::TextCell("09:00:00"), testing::TextCell("百度")});
  EXPECT_EQ(Write(book, "2026/12/09", "clock/"), Lines{});
  EXPECT_EQ(History("clock/"), std::string(kStart) +
                                   "2026/12/08,07:00:00,shop.com,百度,词,4,4,找到,\r\n"
                                   "2026/12/09,08:00:00,shop.com,百度,词,2,2,找到,\r\n");

  // Sorted by 网站 in a spreadsheet and saved: the last day of each site is
  // rewritten once, the older lines stay in the user's order.
  book = {TextSheet("b.cn", {kWordHeader,
                             {"2026/12/01", "08:00:00", "百度", "1"},
                             {"2026/12/02", "08:00:00", "百度", "2"}}),
          TextSheet("a.cn", {kWordHeader,
                             {"2026/12/01", "08:00:00", "百度", "3"},
                             {"2026/12/02", "08:00:00", "百度", "4"}})};
  Write(book, "2026/12/02", "sorted/");
  const std::string a1 = "2026/12/01,08:00:00,a.cn,百度,词,3,3,找到,\r\n";
  const std::string a2 = "2026/12/02,08:00:00,a.cn,百度,词,4,4,找到,\r\n";
  const std::string b1 = "2026/12/01,08:00:00,b.cn,百度,词,1,1,找到,\r\n";
  const std::string b2 = "2026/12/02,08:00:00,b.cn,百度,词,2,2,找到,\r\n";
  dir_.Write("sorted/book-历史.csv", std::string(kStart) + a1 + a2 + b1 + b2);
  EXPECT_EQ(Write(book, "2026/12/02", "sorted/"), Lines{});
  EXPECT_EQ(History("sorted/"), std::string(kStart) + a1 + b1 + b2 + a2);
}

TEST_F(RunHistoryTest, ALineBreakInAKeywordIsReadAsWrittenAndFewCopiesAreSetAside) {
  // A keyword header of two lines (Alt+Enter in the cell).
  std::vector<FakeSheet> book = {TextSheet("shop.com", {{"日期", "时间", "搜索引擎", "手机\n壳"},
                                                        {"2026/12/12", "08:00:00", "百度", "1"}})};
  const std::string line = "2026/12/12,08:00:00,shop.com,百度,\"手机\n壳\",1,1,找到,\r\n";
  EXPECT_EQ(Write(book, "2026/12/12"), Lines{});
  EXPECT_EQ(Write(book, "2026/12/12"), Lines{});
  book[0].cells.rows.push_back({testing::TextCell("2026/12/13"), testing::TextCell("08:00:00"),
                                testing::TextCell("百度"), testing::TextCell("2")});
  EXPECT_EQ(Write(book, "2026/12/13"), Lines{});
  EXPECT_EQ(History(), std::string(kStart) + line +
                           "2026/12/13,08:00:00,shop.com,百度,\"手机\n壳\",2,2,找到,\r\n");

  // A file found damaged at every run: the first copy set aside and the two
  // latest are kept.
  for (int run = 0; run < 5; ++run) {
    dir_.Write("book-历史.csv", "damaged " + std::to_string(run));
    EXPECT_EQ(Write(book, "2026/12/13").size(), 1u);
  }
  Lines aside;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(""))) {
    if (entry.path().filename().string().starts_with("book-历史.损坏-")) {
      aside.push_back(testing::ReadBytes(entry.path().string()));
    }
  }
  std::sort(aside.begin(), aside.end());
  EXPECT_EQ(aside, (Lines{"damaged 0", "damaged 3", "damaged 4"}));
}

TEST_F(RunHistoryTest, AFileWithoutTheAddressColumnIsExtendedOnceAndKeepsEveryLine) {
  // A user's file of before: sorted by 网站, a day the workbook lacks (kept),
  // a keyword in two lines; the workbook holds 12-11 and the run's 12-12.
  const std::string old_start = "\xEF\xBB\xBF日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果\r\n";
  dir_.Write("book-历史.csv", old_start +
                                  "2026/12/10,08:00:00,a.cn,百度,词,5,5,找到\r\n"
                                  "2026/12/11,08:00:00,a.cn,百度,\"词\n二\",,?,未找到\r\n"
                                  "2026/12/09,08:00:00,b.cn,百度,词,7,7,找到\n");
  const std::vector<FakeSheet> book = {
      TextSheet("a.cn", {{"日期", "时间", "搜索引擎", "词\n二"},
                         {"2026/12/11", "08:00:00", "百度", "?"},
                         {"2026/12/12", "08:00:00", "百度", "-"}})};
  EXPECT_EQ(Write(book, "2026/12/12"), Lines{});
  const std::string extended = std::string(kStart) +
                               "2026/12/10,08:00:00,a.cn,百度,词,5,5,找到,\r\n"
                               "2026/12/09,08:00:00,b.cn,百度,词,7,7,找到,\r\n"
                               "2026/12/11,08:00:00,a.cn,百度,\"词\n二\",,?,未找到,\r\n"
                               "2026/12/12,08:00:00,a.cn,百度,\"词\n二\",,\"'-\",未找到,\r\n";
  EXPECT_EQ(History(), extended);
  // Once: the next write finds the new header and changes nothing.
  EXPECT_EQ(Write(book, "2026/12/12"), Lines{});
  EXPECT_EQ(History(), extended);
}

TEST_F(RunHistoryTest, AnAddressAndEachAskAreKeptWhileTheCellIsTheSame) {
  const double day = Day("2026/12/12");
  const auto note = [day](const char* engine, const char* column, TCellDetail detail) {
    NoteCellDetail("shop.com", Cp936Text(engine), day, Cp936Text(column), detail);
  };
  std::vector<FakeSheet> book = {
      TextSheet("Shop.com", {{"日期", "时间", "搜索引擎", "甲", "乙", "丙-1-20"},
                             {"2026/12/12", "08:00:00", "百度", "3", "", "1"},
                             {"2026/12/12", "08:00:00", "百度AI", "2", "1", "-"}})};
  ForgetCellDetails();
  note("百度", "甲", {"https://shop.com/a", ""});
  note("百度", "丙-1-20", {"https://shop.com/c?q=1,2", ""});
  note("百度AI", "甲", {"https://www.shop.com/x", "2/?/3"});
  note("百度AI", "乙", {"https://shop.com/y", "1/1"});
  note("百度AI", "丙-1-20", {"", "-/-/-"});
  EXPECT_EQ(Write(book, "2026/12/12"), Lines{});
  const std::string first =
      std::string(kStart) +
      "2026/12/12,08:00:00,Shop.com,百度,甲,3,3,找到,https://shop.com/a\r\n"
      "2026/12/12,08:00:00,Shop.com,百度,乙,,,失败,\r\n"
      "2026/12/12,08:00:00,Shop.com,百度,丙,1,1,找到,\"https://shop.com/c?q=1,2\"\r\n"
      "2026/12/12,08:00:00,Shop.com,百度AI,甲,2,2/?/3,找到,https://www.shop.com/x\r\n"
      "2026/12/12,08:00:00,Shop.com,百度AI,乙,1,\"'1/1\",找到,https://shop.com/y\r\n"
      "2026/12/12,08:00:00,Shop.com,百度AI,丙,,\"'-/-/-\",未找到,\r\n";
  EXPECT_EQ(History(), first);

  // A later execution the same day asks the failed keyword again and finds
  // 乙; 甲 of 百度 changed in the workbook by hand (no note): its address
  // is dropped, every other line keeps what the file held.
  ForgetCellDetails();
  note("百度", "乙", {"https://shop.com/b", ""});
  book[0].cells.rows[1][3] = testing::TextCell("4");
  book[0].cells.rows[1][4] = testing::TextCell("6");
  EXPECT_EQ(Write(book, "2026/12/12"), Lines{});
  std::string again = first;
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"甲,3,3,找到,https://shop.com/a", "甲,4,4,找到,"},
        {"乙,,,失败,", "乙,6,6,找到,https://shop.com/b"}}) {
    again.replace(again.find(from), from.size(), to);
  }
  EXPECT_EQ(History(), again);

  // The next day appends its lines and leaves the day before as it is (a
  // link to the file sees them: the file was not replaced).
  ForgetCellDetails();
  std::filesystem::create_hard_link(dir_.Path("book-历史.csv"), dir_.Path("link.csv"));
  book[0].cells.rows.push_back({testing::TextCell("2026/12/13"), testing::TextCell("08:00:00"),
                                testing::TextCell("百度AI"), testing::TextCell("?")});
  EXPECT_EQ(Write(book, "2026/12/13"), Lines{});
  EXPECT_EQ(History(), again +
                           "2026/12/13,08:00:00,Shop.com,百度AI,甲,,?,未找到,\r\n"
                           "2026/12/13,08:00:00,Shop.com,百度AI,乙,,,失败,\r\n"
                           "2026/12/13,08:00:00,Shop.com,百度AI,丙,,,失败,\r\n");
  EXPECT_EQ(History("", "link.csv"), History());
}

TEST_F(RunHistoryTest, TwoWorkbooksOfOneStemKeepTheirOwnFiles) {
  const auto sheet = [](const char* site, const char* answer) {
    return std::vector<FakeSheet>{
        TextSheet(site, {kWordHeader, {"2026/12/12", "08:00:00", "百度", answer}})};
  };
  Write(sheet("a.cn", "1"), "2026/12/12");
  dir_.Write("book.xls.bak", "");  // korvan saved it before
  Write(sheet("b.cn", "2"), "2026/12/12", "", "book.xlsx");
  Write(sheet("a.cn", "3"), "2026/12/12");
  EXPECT_EQ(History(), std::string(kStart) + "2026/12/12,08:00:00,a.cn,百度,词,3,3,找到,\r\n");
  EXPECT_EQ(History("", "book.xlsx-历史.csv"),
            std::string(kStart) + "2026/12/12,08:00:00,b.cn,百度,词,2,2,找到,\r\n");
  const std::string xls = dir_.Path("book.xls");
  const std::string xlsx = dir_.Path("book.xlsx");
  EXPECT_EQ(ReportPathFor(xls), dir_.Path("book.html"));
  EXPECT_EQ(ReportPathFor(xlsx), dir_.Path("book.xlsx.html"));
  EXPECT_EQ(RunLogPath(xls, Day("2026/12/12")), dir_.Path("book.2026-12.log"));
  EXPECT_EQ(RunLogPath(xlsx, Day("2026/12/12")), dir_.Path("book.xlsx.2026-12.log"));
  EXPECT_EQ(DefinitionCheckFolderFor(xls), dir_.Path("定义检查"));
  EXPECT_EQ(DefinitionCheckFolderFor(xlsx), dir_.Path("book.xlsx-定义检查"));
}

}  // namespace
}  // namespace korvan
