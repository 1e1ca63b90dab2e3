// The answers of Perplexity and 百度AI搜索 as their published API gives them:
// sources in order, cost, error words, and answers of another shape.
#include "services/answer_reply.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

std::vector<std::string> Urls(const TAnswerReply& reply) {
  std::vector<std::string> urls;
  for (const TAnswerSource& source : reply.Sources) urls.push_back(source.Host + " " + source.Url);
  return urls;
}

TEST(AnswerReplyTest, SourcesInOrderCostAndAnswersOfAnotherShape) {
  const std::string choices =
      R"("choices":[{"index":0,"message":{"role":"assistant","content":"a"}}])";
  TAnswerReply reply = ReadAnswerReply(
      skPerplexity, "{" + choices +
                        R"(,"citations":["https://A.test/1","http://b.test"],"search_results":
      [{"url":"https://c.test"}],"usage":{"cost":{"request_cost":0.005,"total_cost":0.0062}}})");
  EXPECT_TRUE(reply.Read);
  EXPECT_EQ(Urls(reply),
            (std::vector<std::string>{"a.test https://A.test/1", "b.test http://b.test"}));
  EXPECT_DOUBLE_EQ(reply.Cost, 0.0062);
  // Without citations the search results stand in; a cost of no number is none.
  reply = ReadAnswerReply(skPerplexity,
                          "{" + choices +
                              R"(,"search_results":[{"title":"t"},{"url":"https://c.test"}],
      "usage":{"cost":"0.1"}})");
  EXPECT_EQ(Urls(reply), (std::vector<std::string>{" ", "c.test https://c.test"}));
  EXPECT_EQ(reply.Cost, 0);
  reply = ReadAnswerReply(skBaiduAiSearch, "{" + choices +
                                               R"(,"references":[{"id":1,"url":"https://d.test/x",
      "type":"web"}],"citations":["https://e.test"]})");
  EXPECT_EQ(Urls(reply), (std::vector<std::string>{"d.test https://d.test/x"}));
  EXPECT_TRUE(ReadAnswerReply(skBaiduAiSearch, "{" + choices + "}").Sources.empty());

  reply =
      ReadAnswerReply(skBaiduAiSearch, R"({"requestId":"r","code":"RateLimit","message":"qps"})");
  EXPECT_FALSE(reply.Read);
  EXPECT_EQ(reply.Unread, "答案中没有回答（choices）");
  EXPECT_EQ(reply.ServiceWords, "RateLimit：qps");
  reply = ReadAnswerReply(skPerplexity, R"({"error":{"message":"bad key","type":"auth"}})");
  EXPECT_EQ(reply.ServiceWords, "auth：bad key");
  reply = ReadAnswerReply(skBaiduAiSearch, "{" + choices + R"(,"references":{"url":"x"}})");
  EXPECT_FALSE(reply.Read);
  EXPECT_EQ(reply.Unread, "答案的 references 不是来源的列表");
  EXPECT_EQ(ReadAnswerReply(skPerplexity, "<html>busy</html>").Unread, "答案不是 JSON");
  EXPECT_FALSE(ReadAnswerReply(skPerplexity, R"({"choices":[]})").Read);
}

}  // namespace
}  // namespace korvan
