#include "app/run_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "tests/support/fake_workbook.h"
#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

using testing::FakeSheet;
using testing::TextSheet;
using Lines = std::vector<std::string>;

constexpr const char* kStart = "\xEF\xBB\xBF日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果\r\n";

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
  Lines Write(const std::vector<FakeSheet>& sheets, const char* day,
              const std::string& folder = "") {
    const std::string book = dir_.Path(folder + "book.xls");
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
  std::string History(const std::string& folder = "") {
    return testing::ReadBytes(dir_.Path(folder + "book-历史.csv"));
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
                "2026/12/11,08:00:00,shop.com,百度,手机壳,4,4,找到\r\n"
                "2026/12/11,08:00:00,shop.com,百度,手机壳,4,\"4,9\",找到\r\n"
                "2026/12/11,08:00:00,shop.com,百度,\"'=HYPERLINK(\"\"http://x\"\")\",,?,"
                "未找到\r\n"
                "2026/12/10,07:00:00,b.cn,必应,\"'@词\",1,1,找到\r\n"
                "2026/12/12,08:00:00,shop.com,百度,手机壳,,,失败\r\n"
                "2026/12/12,08:00:00,shop.com,百度,手机壳,3,3,找到\r\n"
                "2026/12/12,08:00:00,shop.com,百度,\"'=HYPERLINK(\"\"http://x\"\")\",\"'-1\","
                "\"'-1\",找到\r\n"
                "2026/12/12,07:00:00,b.cn,必应,\"'@词\",,,失败\r\n");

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
  const std::string line = "2026/12/12,08:00:00,shop.com,百度,词,1,1,找到\r\n";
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

}  // namespace
}  // namespace korvan
