#include "workbook/companion_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

TEST(CompanionFilesTest, TwoWorkbooksOfOneStemNeverShareAndNeitherSwitches) {
  testing::TempDir dir;
  const std::string xls = dir.Write("关键字.xls", "");
  const std::string xlsx = dir.Path("关键字.xlsx");
  // Alone, and beside files that are not workbooks of its stem, a workbook
  // keeps the names its files always had.
  dir.Write("关键字.html", "");
  dir.Write("关键字.xls.old", "");
  dir.Write("关键字-历史.csv", "");
  dir.Write("关键字.xls.bak", "");
  EXPECT_EQ(CompanionPath(xls, kHistorySuffix), dir.Path("关键字-历史.csv"));
  EXPECT_EQ(CompanionStem(dir.Path("sub/book")), "book");

  // A second workbook of the stem takes its whole name; the one korvan
  // saved before keeps the stem, whichever sorts first.
  dir.Write("关键字.xlsx", "");
  EXPECT_EQ(CompanionStem(xls), "关键字");
  EXPECT_EQ(CompanionPath(xlsx, kHistorySuffix), dir.Path("关键字.xlsx-历史.csv"));
  std::filesystem::rename(dir.Path("关键字.xls.bak"), dir.Path("关键字.xlsx.bak"));
  EXPECT_EQ(CompanionStem(xls), "关键字.xls");
  EXPECT_EQ(CompanionStem(xlsx), "关键字");
  // Both saved before (or neither): the first by name keeps the stem.
  dir.Write("关键字.xls.bak", "");
  EXPECT_EQ(CompanionStem(xls), "关键字");
  EXPECT_EQ(CompanionStem(xlsx), "关键字.xlsx");

  // Once a workbook's files bear its whole name it keeps them: when the
  // other goes, and however the backups lie.
  dir.Write("关键字.xlsx.2026-12.log", "");
  std::filesystem::remove(dir.Path("关键字.xls.bak"));
  EXPECT_EQ(CompanionStem(xls), "关键字");
  EXPECT_EQ(CompanionStem(xlsx), "关键字.xlsx");
  std::filesystem::remove(xls);
  EXPECT_EQ(CompanionPath(xlsx, ".html"), dir.Path("关键字.xlsx.html"));
}

}  // namespace
}  // namespace korvan
