#include "app/ranking_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/date_text.h"
#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kStart =
    "\xEF\xBB\xBF日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果,网址\r\n";

// The changes as "site|engine|keyword|before day|before|now" lines.
Lines Changes(const std::string& path, const char* day) {
  Lines shown;
  for (const TAddressChange& change : RankingAddressChanges(path, *ParseDateYmd(day) + 0.4)) {
    shown.push_back(change.Site + "|" + change.Engine + "|" + change.Keyword + "|" +
                    FormatDateYmd(change.BeforeDay) + "|" + change.BeforeAddress + "|" +
                    change.Address);
  }
  return shown;
}

std::string Joined(const Lines& lines) {
  std::string text = kStart;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(RankingAddressesTest, AnAddressChangedSinceTheLastDayThatHadOne) {
  const Lines older = {"2026/12/01,08:00:00,b.cn,百度,词,4,4,找到,https://b.cn/old",
                       // a line of before the column; the day before the run's without one
                       "2026/12/08,08:00:00,a.cn,百度,词,1,1,找到",
                       "2026/12/09,08:00:00,a.cn,百度,词,1,1,找到,https://a.cn/old",
                       "2026/12/10,08:00:00,a.cn,百度,词,1,1,找到,https://a.cn/x"};
  const Lines newer = {"2026/12/11,08:00:00,a.cn,百度,词,,,失败,",
                       // unchanged; a guarded keyword in two lines; an answer row
                       "2026/12/11,08:00:00,a.cn,谷歌,词,2,2,找到,https://a.cn/g",
                       "2026/12/11,08:00:00,a.cn,谷歌,\"'=词\n二\",3,3,找到,https://a.cn/1",
                       "2026/12/11,08:00:00,a.cn,百度AI,词,1,1,找到,https://a.cn/ai",
                       "2026/12/12,08:00:00,b.cn,百度,词,4,4,找到,https://b.cn/new",
                       "2026/12/12,08:00:00,a.cn,百度,词,2,2,找到,https://a.cn/y",
                       "2026/12/12,08:00:00,a.cn,谷歌,词,2,2,找到,https://a.cn/g",
                       "2026/12/12,08:00:00,a.cn,谷歌,\"'=词\n二\",3,3,找到,\"https://a.cn/2,3\"",
                       // the first address of a keyword's two columns counts
                       "2026/12/12,08:00:00,a.cn,百度AI,词,,?,未找到,",
                       "2026/12/12,08:00:00,a.cn,百度AI,词,1,1,找到,https://a.cn/ai2",
                       "2026/12/12,08:00:00,a.cn,百度AI,词,1,1,找到,https://a.cn/ai",
                       "2026/12/13,08:00:00,a.cn,谷歌,词,2,2,找到,https://a.cn/later"};
  Lines in_order = older;
  in_order.insert(in_order.end(), newer.begin(), newer.end());
  // Sorted by 网站 in a spreadsheet, then brought up to date by a run: the
  // older lines in the user's order, the newest days after them.
  Lines sorted = {older[1], older[2], older[3], older[0]};
  sorted.insert(sorted.end(), newer.begin(), newer.end());

  testing::TempDir dir;
  const Lines run_day = {"b.cn|百度|词|2026/12/01|https://b.cn/old|https://b.cn/new",
                         "a.cn|百度|词|2026/12/10|https://a.cn/x|https://a.cn/y",
                         "a.cn|谷歌|=词\n二|2026/12/11|https://a.cn/1|https://a.cn/2,3",
                         "a.cn|百度AI|词|2026/12/11|https://a.cn/ai|https://a.cn/ai2"};
  for (const Lines& lines : {in_order, sorted}) {
    const std::string path = dir.Write("book-历史.csv", Joined(lines));
    EXPECT_EQ(Changes(path, "2026/12/12"), run_day);
    EXPECT_EQ(Changes(path, "2026/12/13"),
              Lines{"a.cn|谷歌|词|2026/12/12|https://a.cn/g|https://a.cn/later"});
    EXPECT_EQ(Changes(path, "2026/12/14"), Lines{});
  }

  // A file of before the column, and no file, tell of no change.
  const std::string old =
      dir.Write("old.csv",
                "\xEF\xBB\xBF日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果\r\n"
                "2026/12/11,08:00:00,a.cn,百度,词,1,1,找到,https://a.cn/x\r\n"
                "2026/12/12,08:00:00,a.cn,百度,词,1,1,找到,https://a.cn/y\r\n");
  EXPECT_EQ(Changes(old, "2026/12/12"), Lines{});
  EXPECT_EQ(Changes(dir.Path("none.csv"), "2026/12/12"), Lines{});
}

}  // namespace
}  // namespace korvan
