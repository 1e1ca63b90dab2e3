// The walk through SearXNG's instances, each played by a function in place
// of the HTTP request: an answer is checked before a rank or "?" is written.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/codepage.h"
#include "query/esc_key_thread.h"
#include "query/query_thread.h"
#include "query/thread_strings.h"
#include "services/search_service.h"
#include "services/service_walks.h"

namespace korvan {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

// Baidu's results `first` to `first + count - 1` of `q`, www.target.com at `site`.
json Page(const std::string& q, int first, int count, std::set<int> site = {}) {
  json results = json::array();
  for (int rank = first; rank < first + count; ++rank) {
    results.push_back({{"url", (site.count(rank) ? "https://www.target.com/P" : "https://o.net/") +
                                   std::to_string(rank)},
                       {"title", q + std::to_string(rank)},
                       {"engines", {"baidu"}},
                       {"positions", {rank - first + 1}}});
  }
  return {{"query", q}, {"results", results}};
}

// (instance, keyword, page) -> the instance's answer.
using Instances = std::function<json(const std::string&, const std::string&, int)>;

// Baidu through SearXNG at `addresses`; with one instance or one keyword in
// a fixed order. Gives the cells, then the lines (UTF-8), in `asked`
// "instance keyword page" of each request and in `noted` each keyword's
// address.
Texts RunSearxng(const Texts& addresses, const Instances& instances, const Texts& keywords,
                 std::string& lines, Texts& asked, Texts* noted = nullptr) {
  TServiceSetting setting;
  setting.Addresses = addresses;
  setting.EngineCode = "baidu";
  Engines.clear();
  TTheardParam& engine = Engines.emplace_back();
  engine.Host = "www.target.com";
  engine.MaxCount = 10;
  engine.Service = std::make_shared<TSearchService>(setting, std::chrono::milliseconds(0),
                                                    std::chrono::minutes(1));
  engine.Service->ReplaceSend([&](const JsonRequest& request) {
    const std::string& url = request.Url;  // I/search?q=K&format=json&engines=baidu&pageno=N
    const std::size_t q = url.find("?q=") + 3;
    const std::string instance = url.substr(0, url.find("/search")),
                      keyword = url.substr(q, url.find('&', q) - q),
                      page = url.substr(url.rfind('=') + 1);
    asked.push_back(instance + " " + keyword + " " + page);  // one lane
    return HttpPostResult{true, 200, instances(instance, keyword, std::stoi(page)).dump(), ""};
  });
  engine.Keywords = std::make_unique<TStringList>();
  for (const std::string& keyword : keywords) engine.Keywords->Add(keyword);
  TSeQryThread::BeginRun();
  BeginServiceRun();
  StopFlag.store(false);
  TSeQryThread::Create(0);
  while (!engine.Done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Texts cells;
  for (int i = 0; i < engine.Results->Count(); ++i) cells.push_back((*engine.Results)[i]);
  for (const TCellDetail& detail : engine.Details) {
    if (noted) noted->push_back(detail.Address);
  }
  for (std::string line; MessageQueue.Take(line), !line.empty();) lines += Cp936ToUtf8(line);
  Engines.clear();
  return cells;
}

TEST(SearxngWorkerTest, APageWithoutTheEnginesResultsIsNeverTheEnd) {
  // b.test has Baidu disabled: SearXNG leaves it out of its answers.
  const Instances one_enabled = [](const std::string& instance, const std::string& q, int page) {
    if (instance == "http://b.test" || (q == "gone" && page == 2)) return Page(q, 1, 0);
    return q == "short" && page == 2 ? Page(q, 11, 3) : Page(q, page * 10 - 9, 10, {14});
  };
  std::string lines;
  Texts asked;
  EXPECT_EQ(
      RunSearxng({"http://a.test", "http://b.test"}, one_enabled, {"late-0-20"}, lines, asked),
      Texts{"14"});
  EXPECT_EQ(asked, (Texts{"http://a.test late 1", "http://b.test late 2", "http://a.test late 2"}));
  asked.clear();
  // A page of 3 is the last; an empty one fails the keyword, for choice 2.
  EXPECT_EQ(RunSearxng({"http://a.test"}, one_enabled, {"short-1-30", "gone-1-30"}, lines, asked),
            (Texts{"?", ""}));
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_NE(lines.find("原因：搜索服务没能完成这次查询 【第2页没有 baidu 的任何结果"),
            std::string::npos);
  EXPECT_NE(lines.find("总计 【1】 个关键字查询失败！"), std::string::npos);
}

TEST(SearxngWorkerTest, ARepeatedFirstPageFailsAsTheEnginesOwnWalkDoes) {
  // r.test answers every page with page 1; g.test each page with its own.
  const Instances repeating = [](const std::string& instance, const std::string& q, int page) {
    return instance == "http://r.test" ? Page(q, 1, 10, {3}) : Page(q, page * 10 - 9, 10, {3, 14});
  };
  std::string lines;
  Texts asked;
  Texts noted;  // the address of the site's first result, none for a failed keyword
  EXPECT_EQ(RunSearxng({"http://r.test"}, repeating, {"k-1-30"}, lines, asked, &noted), Texts{""});
  EXPECT_NE(
      lines.find(Cp936ToUtf8(ReasonLine(frPageRepeated, "")) + "（搜索服务 【http://r.test】 ）"),
      std::string::npos);
  // Page 2 goes to r.test, which rests; g.test gives it.
  EXPECT_EQ(
      RunSearxng({"http://g.test", "http://r.test"}, repeating, {"k-1-20"}, lines, asked, &noted),
      Texts{"3,14"});
  EXPECT_EQ(noted, (Texts{"", "https://www.target.com/P3"}));
}

TEST(SearxngWorkerTest, AnswersAreCheckedAgainstTheKeywordAndTheirPlaces) {
  const Instances odd = [](const std::string&, const std::string& q, int) {
    json page = Page(q, 1, 5, {2, 3, 4, 5});
    if (q == "asked") page["query"] = "another";
    if (q == "wrap") page["results"][2]["positions"] = {4294967299u};
    if (q == "twice") page["results"][1]["positions"] = {3};  // two results at 3
    if (q == "twice") page["results"][4]["positions"] = {4};  // and at 4
    return page;
  };
  std::string lines;
  Texts asked;
  EXPECT_EQ(RunSearxng({"http://s.test"}, odd, {"asked", "wrap", "twice"}, lines, asked),
            (Texts{"", "", "3,4"}));
  EXPECT_NE(lines.find("答案的 query 是另一个关键字“another”"), std::string::npos);
  EXPECT_NE(lines.find("位置 4294967299 不是合理的正整数"), std::string::npos);
}

}  // namespace
}  // namespace korvan
