// The search of several texts in the blocks of a walk: on random tag soups
// full of unclosed elements, highlight tags and their pieces, and two-byte
// characters, it finds in every block what the literal search finds (the
// block copied, the tags removed by EraseAll in turn, each text looked for);
// and on blocks that run to the end of a page it reads about two pages
// however many blocks and texts there are.
#include "text/block_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/html_blocks.h"
#include "text/string_helpers.h"

namespace korvan {
namespace {

std::vector<int> LiteralSearch(std::string_view block, const std::vector<std::string>& texts,
                               bool whole_highlights) {
  const char* const tags[] = {"</b>", "</em>", "</strong>", "<b>", "<em>", "<strong>"};
  std::string text(block);
  for (int t = 0; t < (whole_highlights ? 6 : 3); ++t) EraseAll(text, tags[t]);
  std::vector<int> found;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (!texts[k].empty() && text.find(texts[k]) != std::string::npos) {
      found.push_back(static_cast<int>(k));
    }
  }
  return found;
}

TEST(BlockSearchTest, FindsWhatTheLiteralSearchFindsOnRandomSoups) {
  const char* const tokens[] = {
      "<li>",      "<li id=1>", "</li>", "<div id=s>", "</b>", "</em>", "<b>",   "<em>", "<strong>",
      "</strong>", "<",         "</",    "em>",        "b>",   "rong>", "<st",   "a",    "b",
      "ab",        ".c",        "\xB0",  "\xB0<",      "x ",   "<<",    "</div>"};
  const char* const pool[] = {"ab", "a.c", "b<",     "ab.c", "b",   "<b",
                              "",   "ab",  "\xB0<b", "bab",  "/b>", "em>b"};
  const char* const specs[][3] = {{"<li[*]>", "</li>", "[*]<div id=s>[*]"},
                                  {"<li[*]>,<div[*]>", "</li>,</div>", "<div id=s>"}};
  std::mt19937 rng(20261213);
  std::uniform_int_distribution<std::size_t> token(0, std::size(tokens) - 1);
  std::uniform_int_distribution<std::size_t> from_pool(0, std::size(pool) - 1);
  std::uniform_int_distribution<int> length(0, 60), depth_of(-1, 1), coin(0, 1), count(1, 5);
  int found = 0, tails = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string page;
    for (int i = length(rng); i > 0; --i) page += tokens[token(rng)];
    std::vector<std::string> texts;
    for (int i = count(rng); i > 0; --i) texts.emplace_back(pool[from_pool(rng)]);
    const bool whole = coin(rng) == 1;
    const auto& spec = specs[coin(rng)];
    TBlockSearch search(texts, whole);
    WalkBlocks(page, spec[0], spec[1], spec[2], "", depth_of(rng), [&](const TBlockView& block) {
      if (coin(rng) == 0) return true;  // a block the caller passes over
      const std::vector<int>& in = search.In(block);
      EXPECT_EQ(in, LiteralSearch(block.Text, texts, whole)) << page << " | " << block.Text;
      found += !in.empty();
      tails += block.RunsToEnd && !in.empty();
      return true;
    });
    if (HasFailure()) break;
  }
  EXPECT_GT(found, 1000);  // the soups must reach the texts
  EXPECT_GT(tails, 300);
}

TEST(BlockSearchTest, BlocksThatRunToTheEndCostAboutTwoReadingsOfThePage) {
  // Never-closed tables with a highlighted address line each: every block
  // runs to the end of the page and holds a hundred hosts further down.
  std::string page = "<div id=\"content_left\">";
  std::vector<std::string> hosts;
  for (int n = 1; page.size() < (1u << 20); ++n) {
    const std::string site = "site" + std::to_string(n);
    page += "<table id=\"" + std::to_string(n) + "\"><tr><td><h3><a><em>t</em></a></h3>www.<b>" +
            site + "</b>.com ";
    if (n % 50 == 0 && hosts.size() < 100) hosts.push_back("www." + site + ".com");
  }
  TBlockSearch search(hosts, true);
  std::size_t blocks = 0, bytes = 0;
  WalkBlocks(page, "<table[*]>", "</table>", "<div id=\"content_left\">", "", 1,
             [&](const TBlockView& block) {
               EXPECT_TRUE(block.RunsToEnd);
               const std::vector<int>& in = search.In(block);
               EXPECT_EQ(in, LiteralSearch(block.Text, hosts, true)) << "block " << blocks;
               EXPECT_EQ(in.size(), 100u);
               ++blocks;
               bytes += block.Text.size();
               return true;
             });
  EXPECT_GT(blocks, 60u);
  EXPECT_GT(bytes, 60 * page.size() / 2);  // what a search of each block would read
  EXPECT_LE(search.BytesRead(), 2 * page.size() + 64 * blocks);
}

}  // namespace
}  // namespace korvan
