#include "query/definition_tally.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys/codepage.h"
#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

// Two disagreeing pages name the engine; one page alone does not. The first
// disagreeing page is the one to keep.
TEST(DefinitionCheckTest, NamesAnEngineAfterTwoDisagreeingPages) {
  DefinitionChecks.Clear();
  EXPECT_TRUE(DefinitionChecks.Note("Stale", true));
  EXPECT_FALSE(DefinitionChecks.Note("Stale", false));
  EXPECT_FALSE(DefinitionChecks.Note("Stale", true));
  EXPECT_TRUE(DefinitionChecks.Note("Once", true));
  EXPECT_FALSE(DefinitionChecks.Note("Fits", false));
  const auto named = DefinitionChecks.StaleEngines();
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].first, "Stale");
  EXPECT_EQ(named[0].second.pages, 3);
  EXPECT_EQ(named[0].second.disagreeing, 2);
  EXPECT_EQ(Cp936ToUtf8(StaleDefinitionLine("360So", 12, 9)),
            "搜索引擎 【360So】 的定义可能已经过时： 【12】 页中有 【9】 "
            "页与通用读取不符，请更新运行参数...");
  DefinitionChecks.Clear();
  EXPECT_TRUE(DefinitionChecks.StaleEngines().empty());
}

TEST(DefinitionCheckTest, KeepsThePageBesideTheWorkbookAndRemovesOldOnes) {
  testing::TempDir dir;
  const std::string folder = DefinitionCheckFolderFor(dir.Path("关键字.xls"));
  EXPECT_EQ(folder, dir.Path("定义检查"));
  std::filesystem::create_directories(folder);
  const std::string old_page = folder + "/old.html";
  std::ofstream(old_page) << "x";
  std::filesystem::last_write_time(
      old_page, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 31));
  const std::string recent_page = folder + "/recent.html";
  std::ofstream(recent_page) << "x";
  SetDefinitionCheckFolder(folder);
  EXPECT_FALSE(std::filesystem::exists(old_page));
  EXPECT_TRUE(std::filesystem::exists(recent_page));

  KeepDisagreeingPage(Utf8ToCp936("百度"), Utf8ToCp936("手机"), 1, "<html>page</html>",
                      {"www.a.com", ""}, {{2, 4}, {}}, 5);
  std::string html, text;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string name = entry.path().filename().string();
    if (name.rfind("百度-", 0) == 0 && entry.path().extension() == ".html") html = bytes;
    if (name.rfind("百度-", 0) == 0 && entry.path().extension() == ".txt") text = bytes;
  }
  EXPECT_EQ(html, "<html>page</html>");
  EXPECT_NE(text.find("关键字：手机\r\n"), std::string::npos);
  EXPECT_NE(text.find("定义读到的结果块：5\r\n"), std::string::npos);
  EXPECT_NE(text.find("1. www.a.com  →  定义的第 3 块\r\n"), std::string::npos);
  EXPECT_NE(text.find("2. （网址不明）  →  定义未读到\r\n"), std::string::npos);

  // A name no file may carry is kept with its marks replaced.
  KeepDisagreeingPage("a/b:c", "k", 2, "p", {}, {}, 0);
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    kept = kept || (name.rfind("a_b_c-", 0) == 0 && name.size() > 7 &&
                    name.compare(name.size() - 7, 7, "-2.html") == 0);
  }
  EXPECT_TRUE(kept);
  SetDefinitionCheckFolder("");
}

TEST(DefinitionCheckTest, EachEngineKeepsFiveOfItsOwnPages) {
  testing::TempDir dir;
  const std::string folder = dir.Path("定义检查");
  SetDefinitionCheckFolder(folder);
  const auto pages_of = [&](const std::string& engine) {
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      const char first = name.size() > engine.size() + 1 ? name[engine.size() + 1] : 0;
      const bool stamp = first >= '0' && first <= '9';
      pages += name.rfind(engine + "-", 0) == 0 && stamp && entry.path().extension() == ".html";
    }
    return pages;
  };
  for (int page = 1; page <= 5; ++page) {
    KeepDisagreeingPage(Utf8ToCp936("百度-上海"), "k", page, "p", {}, {}, 0);
  }
  for (int page = 1; page <= 7; ++page) {
    KeepDisagreeingPage(Utf8ToCp936("百度"), "k", page, "p", {}, {}, 0);
  }
  EXPECT_EQ(pages_of("百度-上海"), 5);
  EXPECT_EQ(pages_of("百度"), 5);
  SetDefinitionCheckFolder("");
}

}  // namespace
}  // namespace korvan
