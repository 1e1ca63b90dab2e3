#include "services/searxng_answer.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(SearxngAnswerTest, TakesTheEnginesOwnPositionsAndItsUnresponsiveReason) {
  // A result two engines found carries a position for each; another
  // engine's result and an answer are no result of Baidu's.
  const TSearxngPage page = ReadSearxngAnswer(R"({
    "results": [
      {"url": "https://B.test/x", "engine": "bing", "engines": ["bing", "baidu"], "positions": [1, 4]},
      {"url": "https://a.test/", "engine": "baidu", "engines": ["baidu"], "positions": [2]},
      {"url": "https://c.test/", "engine": "bing", "engines": ["bing"], "positions": [2]}],
    "answers": [{"url": "https://d.test/", "engine": "baidu"}],
    "unresponsive_engines": [["sogou", "timeout"], ["baidu", "CAPTCHA"]]})",
                                              "baidu");
  ASSERT_TRUE(page.Read);
  ASSERT_EQ(page.Results.size(), 2u);
  EXPECT_EQ(page.Results[0].Url, "https://a.test/");
  EXPECT_EQ(page.Results[0].Position, 2);
  EXPECT_EQ(page.Results[1].Url, "https://b.test/x");
  EXPECT_EQ(page.Results[1].Position, 4);
  EXPECT_TRUE(page.Listed);
  EXPECT_EQ(page.Unresponsive, "CAPTCHA");

  // What is not SearXNG's JSON, or has fields of other types, reads as
  // nothing and throws nothing.
  EXPECT_FALSE(ReadSearxngAnswer("<html>403 Forbidden</html>", "baidu").Read);
  const TSearxngPage odd = ReadSearxngAnswer(
      R"({"results": [{"url": 5, "engine": ["baidu"], "positions": "1"}, 7,
                      {"url": "https://e.test/", "engine": "baidu", "positions": "1"}],
          "unresponsive_engines": [["baidu"]]})",
      "baidu");
  EXPECT_TRUE(odd.Read);
  EXPECT_TRUE(odd.Results.empty());
  EXPECT_EQ(odd.UnreadPlace, "string");  // a place that is no number is not guessed
  EXPECT_TRUE(odd.Listed);
  // Baidu gave one address at places 2 and 7 of its page.
  const TSearxngPage twice = ReadSearxngAnswer(
      R"({"query": "k", "results": [{"url": "https://a.test/", "engines": ["baidu"],
                                      "positions": [2, 7]}]})",
      "baidu");
  ASSERT_EQ(twice.Results.size(), 2u);
  EXPECT_EQ(twice.Results[1].Position, 7);
  EXPECT_EQ(twice.Query, "k");
  EXPECT_EQ(SearxngPageUrl("http://s.test", "baidu", "a b", 2),
            "http://s.test/search?q=a%20b&format=json&engines=baidu&pageno=2");
}

TEST(SearxngAnswerTest, AnswersTheKeywordWithItsWordsLessSearxngsCommands) {
  EXPECT_TRUE(SearxngAnswersKeyword("手机 价格", "手机　价格 "));  // an ideographic blank
  EXPECT_TRUE(SearxngAnswersKeyword("red shoes", ":en  red shoes"));
  EXPECT_FALSE(SearxngAnswersKeyword("shoes", "red shoes"));
  EXPECT_FALSE(SearxngAnswersKeyword("red shoes", "red shoes 2"));
  EXPECT_FALSE(SearxngAnswersKeyword("", "red"));
}

}  // namespace
}  // namespace korvan
