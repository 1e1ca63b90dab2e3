// The answer services' walk, each service played by a function in place of
// the HTTP request, answering as its published API does: Perplexity's chat
// completions with "citations" (or "search_results") and usage.cost,
// 百度AI搜索's with "references" and {"code","message"} error bodies.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/codepage.h"
#include "query/engine_blocks.h"
#include "query/esc_key_thread.h"
#include "query/query_thread.h"
#include "query/thread_strings.h"
#include "services/answer_reply.h"
#include "services/search_service.h"
#include "services/service_walks.h"

namespace korvan {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

constexpr char kKey[] = "pplx-key-never-shown";

// A chat completion citing `urls` in order, costing `cost` when above 0.
json Completion(const Texts& urls, double cost = 0) {
  json answer = {
      {"id", "x"},
      {"model", "sonar"},
      {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", "a"}}}}}},
      {"citations", urls}};
  if (cost > 0) answer["usage"] = {{"total_tokens", 9}, {"cost", {{"total_cost", cost}}}};
  return answer;
}

// One service's answer to a question: the status and the body.
struct TServed {
  long Status = 200;
  std::string Body;
};
using Service = std::function<TServed(const std::string& question)>;

struct TRun {
  Texts Cells;
  std::vector<TCellDetail> Details;
  std::string Lines;  // UTF-8
  std::vector<json> Asked;
  Texts Authorizations;
  Texts Urls;
  TServiceFigures Figures;
  Texts SummaryLines;  // UTF-8
};

TRun RunAnswers(TServiceKind kind, const Service& serve, const Texts& keywords, int asks = 1) {
  TRun run;
  TServiceSetting setting;
  setting.Kind = kind;
  setting.Password = kKey;
  setting.Addresses = {"http://127.0.0.1:9"};
  Engines.clear();
  TTheardParam& engine = Engines.emplace_back();
  engine.Name = "Answers";
  engine.Host = "target.com";
  engine.Asks = asks;
  engine.Service = std::make_shared<TSearchService>(setting, std::chrono::milliseconds(0),
                                                    std::chrono::minutes(1));
  engine.Service->ReplaceSend([&](const JsonRequest& request) {
    const json body = json::parse(request.Body);
    run.Asked.push_back(body);
    run.Authorizations.push_back(request.Authorization);
    run.Urls.push_back(request.Url);
    const TServed served = serve(body["messages"][0]["content"].get<std::string>());
    if (served.Status == 0) return HttpPostResult{false, 0, "", "connection refused"};
    return HttpPostResult{true, served.Status, served.Body, ""};
  });
  engine.Keywords = std::make_unique<TStringList>();
  for (const std::string& keyword : keywords) engine.Keywords->Add(Utf8ToCp936(keyword));
  TSeQryThread::BeginRun();
  BeginServiceRun();
  StopFlag.store(false);
  TSeQryThread::Create(0);
  while (!engine.Done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  for (int i = 0; i < engine.Results->Count(); ++i) run.Cells.push_back((*engine.Results)[i]);
  run.Details = engine.Details;
  for (std::string line; MessageQueue.Take(line), !line.empty();) run.Lines += Cp936ToUtf8(line);
  run.Figures = engine.Service->Figures();
  for (const std::string& line : ServiceSummaryLines(Engines))
    run.SummaryLines.push_back(Cp936ToUtf8(line));
  Engines.clear();
  return run;
}

TEST(AnswerServiceTest, PerplexityCitationsGivePlacesOtherSourcesOrNoneAndTheirCost) {
  const TRun run =
      RunAnswers(skPerplexity,
                 [](const std::string& q) -> TServed {
                   if (q == "红茶") {
                     return {200, Completion({"https://o.net/1", "https://www.target.com/a",
                                              "https://o.net/2", "https://target.com/b"},
                                             0.0062)
                                      .dump()};
                   }
                   if (q == "绿茶") return {200, Completion({"https://o.net/1"}, 0.005).dump()};
                   if (q == "白茶") return {200, Completion({}).dump()};
                   // No citations: the search results stand in, in order.
                   json answer = Completion({});
                   answer.erase("citations");
                   answer["search_results"] = {{{"title", "t"}, {"url", "https://target.com/c"}}};
                   return {200, answer.dump()};
                 },
                 {"红茶", "绿茶", "白茶", "黑茶"});
  EXPECT_EQ(run.Cells, (Texts{"2,4", "?", "-", "1"}));
  EXPECT_EQ(run.Details[0].Address, "https://www.target.com/a");
  EXPECT_EQ(run.Details[3].Address, "https://target.com/c");
  ASSERT_EQ(run.Asked.size(), 4u);
  EXPECT_EQ(run.Urls[0], "http://127.0.0.1:9/chat/completions");
  EXPECT_EQ(run.Asked[0]["model"], "sonar");
  EXPECT_EQ(run.Asked[0]["messages"], json::parse(R"([{"role":"user","content":"红茶"}])"));
  EXPECT_EQ(run.Authorizations[0], std::string("Bearer ") + kKey);
  EXPECT_EQ(run.Figures.Requests, 4);
  EXPECT_EQ(run.Figures.Failures, 0);
  EXPECT_NEAR(run.Figures.Cost, 0.0112, 1e-9);
  EXPECT_EQ(run.SummaryLines, (Texts{"答案服务 【Perplexity】 （Answers）：请求 【4】 次，失败 "
                                     "【0】 次，费用 【$0.0112】 ..."}));
  EXPECT_NE(run.Lines.find("引用了 【target.com】 ，位于所引用的 【4】 个来源中的第 【2,4】 位"),
            std::string::npos);
  EXPECT_NE(run.Lines.find("【绿茶】 的回答引用了 【1】 个来源，其中没有 【target.com】"),
            std::string::npos);
  EXPECT_NE(run.Lines.find("【白茶】 的回答没有引用任何来源"), std::string::npos);
  EXPECT_EQ(run.Lines.find(kKey), std::string::npos);
}

TEST(AnswerServiceTest, ARefusedKeyStopsTheEngineWithOneLineAndNamesNoKey) {
  const TRun run = RunAnswers(
      skBaiduAiSearch,
      [](const std::string&) -> TServed {
        return {401, R"({"requestId":"r1","code":"InvalidAccessKey","message":"bad key"})"};
      },
      {"红茶", "绿茶", "白茶"});
  EXPECT_EQ(run.Cells, (Texts{"", "", ""}));
  EXPECT_EQ(run.Asked.size(), 1u);
  EXPECT_EQ(run.Urls[0], "http://127.0.0.1:9/v2/ai_search/chat/completions");
  EXPECT_EQ(run.Asked[0]["search_source"], "baidu_search_v2");
  EXPECT_EQ(run.Asked[0]["stream"], false);
  const std::string line =
      "答案服务 【百度AI搜索】 拒绝了 【Answers】 的 服务密码（HTTP 401：InvalidAccessKey：bad "
      "key），请改正 配置.ini 中 [Answers] 一节的 服务密码（API key）；本次查询不再使用它...";
  ASSERT_NE(run.Lines.find(line), std::string::npos) << run.Lines;
  EXPECT_EQ(run.Lines.find(line), run.Lines.rfind(line));
  EXPECT_TRUE(EngineBlocks.Stopped("Answers"));
  EXPECT_EQ(EngineBlocks.ServiceRefusal("Answers"), frServiceKey);
  EXPECT_EQ(RunFailures.Count(frServiceKey), 3);
  EXPECT_EQ(run.Lines.find(kKey), std::string::npos);
}

// 429, 5xx, an unreachable service and an answer that cannot be read each
// fail their keyword with a reason; the keywords around them are answered.
TEST(AnswerServiceTest, LimitsErrorsAndUnreadableAnswersFailTheirKeywordOnly) {
  const json references = {{"references",
                            {{{"id", 1}, {"url", "https://o.net/x"}, {"type", "web"}},
                             {{"id", 2}, {"url", "https://m.target.com/y"}, {"type", "web"}}}}};
  const TRun run = RunAnswers(skBaiduAiSearch,
                              [&](const std::string& q) -> TServed {
                                if (q == "限")
                                  return {429, R"({"code":"RateLimit","message":"qps"})"};
                                if (q == "错") return {503, "<html>busy</html>"};
                                if (q == "断") return {0, ""};
                                if (q == "坏")
                                  return {200, R"({"request_id":"r","references":[]})"};
                                if (q == "形") return {200, R"({"choices":[{}],"references":"x"})"};
                                json answer = Completion({});
                                answer.erase("citations");
                                answer.update(references);
                                return {200, answer.dump()};
                              },
                              {"限", "好", "错", "断", "坏", "形", "好"});
  EXPECT_EQ(run.Cells, (Texts{"", "2", "", "", "", "", "2"}));
  EXPECT_EQ(RunFailures.Count(frServiceBusy), 1);
  EXPECT_EQ(RunFailures.Count(frServiceError), 1);
  EXPECT_EQ(RunFailures.Count(frServiceUnreachable), 1);
  EXPECT_EQ(RunFailures.Count(frServiceFailed), 2);
  EXPECT_EQ(run.Figures.Requests, 7);
  EXPECT_EQ(run.Figures.Failures, 5);
  EXPECT_NE(run.Lines.find("原因：搜索服务限制本机的访问频率 【HTTP 429：RateLimit：qps】"),
            std::string::npos);
  EXPECT_NE(run.Lines.find("原因：答案服务出错 【HTTP 503】 ，这次没有回答"), std::string::npos);
  EXPECT_NE(run.Lines.find("【答案中没有回答（choices）】"), std::string::npos);
  EXPECT_NE(run.Lines.find("【答案的 references 不是来源的列表】"), std::string::npos);
  EXPECT_FALSE(EngineBlocks.Stopped("Answers"));
  // The figures line of 百度AI搜索 has no cost: the service reports none.
  EXPECT_EQ(run.SummaryLines,
            (Texts{"答案服务 【百度AI搜索】 （Answers）：请求 【7】 次，失败 【5】 次..."}));
}

// 次数=3: the best place over three answers, each answer's first place kept;
// one failed ask fails the keyword rather than leaving a partial cell.
TEST(AnswerServiceTest, AskedSeveralTimesTheBestPlaceAndEachAnswerIsKept) {
  std::map<std::string, int> asked;
  const TRun run = RunAnswers(
      skPerplexity,
      [&](const std::string& q) -> TServed {
        const int n = ++asked[q];
        if (q == "红茶") {
          const Texts cites[] = {{"https://o.net", "https://target.com/2"},
                                 {"https://o.net"},
                                 {"https://o.net", "https://o.org", "https://target.com/3"}};
          return {200, Completion(cites[n - 1]).dump()};
        }
        if (q == "绿茶") return {200, Completion(n == 2 ? Texts{"https://o.net"} : Texts{}).dump()};
        if (q == "白茶") return {200, Completion({}).dump()};
        return {n == 2 ? 500 : 200, Completion({"https://target.com"}).dump()};
      },
      {"红茶", "绿茶", "白茶", "黑茶"}, 3);
  EXPECT_EQ(run.Cells, (Texts{"2", "?", "-", ""}));
  EXPECT_EQ(run.Details[0].Asks, "2/?/3");
  EXPECT_EQ(run.Details[0].Address, "https://target.com/2");
  EXPECT_EQ(run.Details[1].Asks, "-/?/-");
  EXPECT_EQ(run.Details[3].Asks, "");
  EXPECT_EQ(asked["黑茶"], 2);  // the third ask is not made
  EXPECT_EQ(RunFailures.Count(frServiceError), 1);
  EXPECT_NE(run.Lines.find("的回答（第 【3】 次，共 【3】 次）引用了 【target.com】"),
            std::string::npos);
}

}  // namespace
}  // namespace korvan
