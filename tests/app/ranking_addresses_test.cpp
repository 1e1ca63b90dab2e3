#include "app/ranking_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/date_text.h"
#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

constexpr const char* kStart =
    "\xEF\xBB\xBF日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果,网址\r\n";

// The changes as "site|engine|keyword|before day|before|now" lines.
std::vector<std::string> Changes(const std::string& path, const char* day) {
  std::vector<std::string> shown;
  for (const TAddressChange& change : RankingAddressChanges(path, *ParseDateYmd(day) + 0.4)) {
    shown.push_back(change.Site + "|" + change.Engine + "|" + change.Keyword + "|" +
                    FormatDateYmd(change.BeforeDay) + "|" + change.BeforeAddress + "|" +
                    change.Address);
  }
  return shown;
}

TEST(RankingAddressesTest, AnAddressChangedSinceTheLastDayThatHadOne) {
  testing::TempDir dir;
  const std::string path =
      dir.Write("book-历史.csv",
                std::string(kStart) +
                    // a line of before the column; the previous day without an address
                    "2026/12/08,08:00:00,a.cn,百度,词,1,1,找到\r\n"
                    "2026/12/09,08:00:00,a.cn,百度,词,1,1,找到,https://a.cn/old\r\n"
                    "2026/12/10,08:00:00,a.cn,百度,词,1,1,找到,https://a.cn/x\r\n"
                    "2026/12/11,08:00:00,a.cn,百度,词,,,失败,\r\n"
                    // unchanged; the other engine changed; a guarded keyword in two lines
                    "2026/12/11,08:00:00,a.cn,谷歌,词,2,2,找到,https://a.cn/g\r\n"
                    "2026/12/11,08:00:00,a.cn,谷歌,\"'=词\n二\",3,3,找到,https://a.cn/1\r\n"
                    "2026/12/11,08:00:00,a.cn,百度AI,词,1,1,找到,https://a.cn/ai\r\n"
                    // the run's day, sorted by 网站 in a spreadsheet: b.cn first
                    "2026/12/12,08:00:00,b.cn,百度,词,4,4,找到,https://b.cn/new\r\n"
                    "2026/12/12,08:00:00,a.cn,百度,词,2,2,找到,https://a.cn/y\r\n"
                    "2026/12/12,08:00:00,a.cn,谷歌,词,2,2,找到,https://a.cn/g\r\n"
                    "2026/12/12,08:00:00,a.cn,谷歌,\"'=词\n二\",3,3,找到,\"https://a.cn/2,3\"\r\n"
                    // the first of a keyword's two columns counts
                    "2026/12/12,08:00:00,a.cn,百度AI,词,,?,未找到,\r\n"
                    "2026/12/12,08:00:00,a.cn,百度AI,词,1,1,找到,https://a.cn/ai2\r\n"
                    "2026/12/12,08:00:00,a.cn,百度AI,词,1,1,找到,https://a.cn/ai\r\n"
                    // an earlier day after them, and a later day: neither is the run's
                    "2026/12/05,08:00:00,b.cn,百度,词,4,4,找到,https://b.cn/old\r\n"
                    "2026/12/13,08:00:00,a.cn,谷歌,词,2,2,找到,https://a.cn/later\r\n");
  EXPECT_EQ(
      Changes(path, "2026/12/12"),
      (std::vector<std::string>{"b.cn|百度|词|2026/12/05|https://b.cn/old|https://b.cn/new",
                                "a.cn|百度|词|2026/12/10|https://a.cn/x|https://a.cn/y",
                                "a.cn|谷歌|=词\n二|2026/12/11|https://a.cn/1|https://a.cn/2,3",
                                "a.cn|百度AI|词|2026/12/11|https://a.cn/ai|https://a.cn/ai2"}));
  EXPECT_EQ(
      Changes(path, "2026/12/13"),
      (std::vector<std::string>{"a.cn|谷歌|词|2026/12/12|https://a.cn/g|https://a.cn/later"}));
  EXPECT_TRUE(Changes(path, "2026/12/14").empty());

  // A file of before the column, and no file, tell of no change.
  const std::string old =
      dir.Write("old.csv",
                "\xEF\xBB\xBF日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果\r\n"
                "2026/12/11,08:00:00,a.cn,百度,词,1,1,找到,https://a.cn/x\r\n"
                "2026/12/12,08:00:00,a.cn,百度,词,1,1,找到,https://a.cn/y\r\n");
  EXPECT_TRUE(Changes(old, "2026/12/12").empty());
  EXPECT_TRUE(Changes(dir.Path("none.csv"), "2026/12/12").empty());
}

}  // namespace
}  // namespace korvan
