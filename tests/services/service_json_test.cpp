// The answers of the search services read within bounds: an answer nested
// too deep or holding too many values is refused before a value is built,
// its heap a small part of its size, and a real answer of the largest kind
// is read whole.
//
// This executable counts every heap allocation (operator new is replaced).
#include "services/service_json.h"

#include <gtest/gtest.h>

#include <string>

#include "services/dataforseo_answer.h"
#include "services/searxng_answer.h"
#include "tests/support/counting_heap.h"

namespace korvan {
namespace {

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ServiceJsonTest, DepthAndValuesAreBoundedOutsideStringsOnly) {
  std::string refused = "x";
  EXPECT_EQ(ParseServiceJson(Nested(64), &refused).size(), 1u);
  EXPECT_EQ(refused, "");
  EXPECT_TRUE(ParseServiceJson(Nested(65), &refused).is_discarded());
  EXPECT_EQ(refused, "答案的 JSON 嵌套超过 64 层，不能使用");
  // Brackets and escaped quotes within a string are no nesting.
  const std::string text = "{\"a\":\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') +
                           "\",\"b\":" + Nested(60) + "}";
  EXPECT_EQ(ParseServiceJson(text, &refused)["a"].get<std::string>().size(), 201u);
  std::string wide = "[0";
  for (std::size_t i = 2; i < kMostServiceJsonValues; ++i) wide += ",0";  // and the array
  EXPECT_EQ(ParseServiceJson(wide + "]", &refused).size(), kMostServiceJsonValues - 1);
  EXPECT_TRUE(ParseServiceJson(wide + ",0]", &refused).is_discarded());
  EXPECT_EQ(refused, "答案的 JSON 多于 500000 个值，不能使用");
  EXPECT_TRUE(ParseServiceJson("{\"a\":", &refused).is_discarded());
  EXPECT_EQ(refused, "");  // not JSON: no bound was passed
}

TEST(ServiceJsonTest, HostileAnswersAreRefusedWithinAFewMiB) {
  const std::string deep = Nested(10000000);  // 20 MB
  std::string wide = "{\"results\":[[]";      // 20 MB of empty arrays
  for (int i = 0; i < 6000000; ++i) wide += ",[]";
  wide += "],\"status_code\":20000}";
  for (const std::string_view body : {std::string_view(deep), std::string_view(wide)}) {
    const std::size_t before = testing::RestartHeapPeak();
    const TSearxngPage page = ReadSearxngAnswer(body, "baidu");
    const TServiceAnswer answer = ReadDataForSeoAnswer(body);
    EXPECT_LE(testing::HeapPeakBytes - before, 1u << 20) << body.size();
    EXPECT_FALSE(page.Read);
    EXPECT_NE(page.Refused, "");
    EXPECT_FALSE(answer.Read);
    EXPECT_EQ(answer.StatusMessage, page.Refused);
  }
}

// DataForSEO's answer of 700 results, each item as full as the service's
// own: every organic rank is read.
TEST(ServiceJsonTest, TheLargestRealAnswerIsReadWhole) {
  nlohmann::json items = nlohmann::json::array();
  for (int rank = 1; rank <= 700; ++rank) {
    nlohmann::json item = {{"type", "organic"},
                           {"rank_group", rank},
                           {"rank_absolute", rank},
                           {"domain", "www.site.test"},
                           {"url", "https://www.site.test/"},
                           {"title", "t"},
                           {"description", "d"},
                           {"breadcrumb", "b"},
                           {"is_image", false},
                           {"is_video", false},
                           {"rating", nullptr}};
    item["links"] = nlohmann::json::array();
    for (int link = 0; link < 40; ++link) {
      item["links"].push_back({{"type", "link_element"}, {"title", "l"}, {"url", "u"}});
    }
    item["rectangle"] = {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}};
    items.push_back(item);
  }
  const nlohmann::json body = {
      {"status_code", 20000},
      {"tasks", {{{"id", "t"}, {"status_code", 20000}, {"result", {{{"items", items}}}}}}}};
  const TServiceAnswer answer = ReadDataForSeoAnswer(body.dump());
  ASSERT_TRUE(answer.Read) << answer.StatusMessage;
  ASSERT_EQ(answer.Tasks.size(), 1u);
  EXPECT_EQ(answer.Tasks[0].Organic.size(), 700u);
}

}  // namespace
}  // namespace korvan
