#include "query/query_thread.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engines/page_signs.h"
#include "engines/run_globals.h"
#include "platform/console/console_input_script.h"
#include "platform/http/http_client.h"
#include "platform/sys/codepage.h"
#include "query/engine_blocks.h"
#include "query/esc_key_thread.h"
#include "query/fail_reasons.h"
#include "query/messages.h"
#include "query/proxy_pool.h"
#include "query/thread_strings.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/result_pages.h"

namespace korvan {
namespace {

using std::chrono::milliseconds;
using testing::HostsWith;
using testing::LoopbackServer;
using testing::Reply;
using Lines = std::vector<std::string>;

const char* kHost = "www.target.com";

std::string Gbk(const std::string& utf8) { return Utf8ToCp936(utf8); }

Lines DrainQueue() {
  Lines lines;
  while (MessageQueue.Count() > 0) {
    std::string line;
    MessageQueue.Take(line);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ResultsOf(const TTheardParam& engine) {
  std::vector<std::string> results;
  for (int i = 0; i < engine.Results->Count(); ++i) results.push_back((*engine.Results)[i]);
  return results;
}

// Pages by request target; anything not listed is a 404. A hook, when set,
// runs before every answer.
class PageServer {
 public:
  using Hook = std::function<void(const std::string& target)>;
  PageServer()
      : server_([this](const std::string& target) {
          Hook hook;
          Reply reply{404, "not here"};
          {
            std::lock_guard<std::mutex> lock(mutex_);
            hook = hook_;
            auto it = pages_.find(target);
            if (it != pages_.end()) reply = it->second;
          }
          if (hook) hook(target);
          return reply;
        }) {}
  void Page(const std::string& target, std::string body) { Set(target, Reply{200, body}); }
  void Fail(const std::string& target, int status) { Set(target, Reply{status, "error"}); }
  void Answer(const std::string& target, Reply reply) { Set(target, std::move(reply)); }
  void Redirect(const std::string& target, const std::string& to) {
    Set(target, Reply{302, "", "text/html", {"Location: " + to}});
  }
  std::string RequestHeader(std::size_t index, const std::string& name) {
    return server_.RequestHeader(index, name);
  }
  void OnRequest(Hook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }
  std::string BaseUrl() const { return server_.BaseUrl(); }
  std::vector<std::string> Requests() { return server_.Requests(); }

 private:
  void Set(const std::string& target, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[target] = std::move(reply);
  }
  std::mutex mutex_;
  std::map<std::string, Reply> pages_;
  Hook hook_;
  LoopbackServer server_;  // last: stopped before the pages go
};

class QueryThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ClearProxyEnvironment();
    HttpGlobalInit();
  }
  void SetUp() override {
    DrainQueue();
    TSeQryThread::BeginRun();
    StopFlag.store(false);
    Engines.clear();
    Engines.reserve(8);  // references to elements stay valid while a test adds engines
  }
  void TearDown() override {
    WaitForWorkers();
    Engines.clear();
  }

  // Adds an engine shaped like a built-in one whose host is the test server.
  TTheardParam& AddEngine(const std::string& name, const std::string& path_template,
                          const std::string& spec, int per_page,
                          std::vector<std::string> keywords) {
    TTheardParam& e = Engines.emplace_back();
    e.Name = Gbk(name);
    e.Host = kHost;
    e.UrlTemplate = server_.BaseUrl() + path_template;
    e.ExtractSpec = Gbk(spec);
    e.PerPage = per_page;
    e.MaxCount = 10;
    e.Timeout = 2000;
    e.PauseTime = 0;
    e.UseXmlHttp = 0;
    e.Done.store(true);
    e.Keywords = std::make_unique<TStringList>();
    e.Results = std::make_unique<TStringList>();
    for (auto& k : keywords) e.Keywords->Add(Gbk(k));
    return e;
  }
  TTheardParam& Baidu(std::vector<std::string> keywords) {
    return AddEngine(
        "百度", "/s?wd=[keyword]&pn=[0,0,10]&rn=10",
        "<table[*]>,<div[*]>|</table>,</div>|<div id=\"content_left\">|<[*]id=\"1\"[*]>|1", 10,
        std::move(keywords));
  }
  TTheardParam& Google(std::vector<std::string> keywords) {
    return AddEngine("谷歌", "/search?q=[keyword]&start=[0,0,10]",
                     "<li class=\"g\"[*]>|</li>|<li class=\"g\"[*]>|..|0", 10, std::move(keywords));
  }
  TTheardParam& So360(std::vector<std::string> keywords) {
    return AddEngine("360So", "/s?q=[keyword]&pn=[0,1,1]",
                     "<li[*]>|</li>|[*]<div id=\"main\">[*]|<li id=\"first\"[*]>|0", 10,
                     std::move(keywords));
  }
  TTheardParam& Taobao(std::vector<std::string> keywords) {
    return AddEngine("淘宝", "/search?q=[keyword]&s=[0,0,40]",
                     "<div[*]>|</div>|[*]<!--结果内容区-->[*]|..|2", 40, std::move(keywords));
  }

  // Starts a worker for every engine and waits until all are done.
  void RunAll() {
    for (size_t i = 0; i < Engines.size(); ++i) TSeQryThread::Create(static_cast<int>(i));
    WaitForWorkers();
  }
  void WaitForWorkers() {
    for (int n = 0; n < 2000; ++n) {
      bool all = true;
      for (auto& e : Engines) all = all && e.Done.load(std::memory_order_acquire);
      if (all) return;
      std::this_thread::sleep_for(milliseconds(5));
    }
    FAIL() << "workers did not finish";
  }

  // The message of `id` for engine `e` with the given trailing arguments.
  static std::string Msg(const TTheardParam& e, int id, std::vector<std::string> rest) {
    std::vector<std::string> a = {e.Name};
    a.insert(a.end(), rest.begin(), rest.end());
    switch (a.size()) {
      case 2:
        return BuildMessage(id, {a[0], a[1]});
      case 3:
        return BuildMessage(id, {a[0], a[1], a[2]});
      case 4:
        return BuildMessage(id, {a[0], a[1], a[2], a[3]});
      default:
        return BuildMessage(id, {a[0], a[1], a[2], a[3], a[4], a[5]});
    }
  }

  PageServer server_;
};

TEST_F(QueryThreadTest, WorkedExampleMessagesInOrder) {
  const std::string kw = "%E6%89%8B%E6%9C%BA";  // 手机
  server_.Page("/s?wd=" + kw + "&pn=0&rn=10", testing::BaiduShapedPage(HostsWith(kHost, {})));
  server_.Page("/s?wd=" + kw + "&pn=10&rn=10",
               testing::BaiduShapedPage(HostsWith(kHost, {3}, 10, 11), 11));
  server_.Page("/s?wd=tv&pn=0&rn=10", testing::BaiduShapedPage(HostsWith(kHost, {})));
  TTheardParam& e = Baidu({"手机-0-20", "tv"});
  e.PauseTime = 30;
  RunAll();

  const std::string k = Gbk("手机");
  const std::string host = kHost;
  Lines expected = {
      Msg(e, msgGettingUrl, {k, "1"}),
      Msg(e, msgGettingPage, {k, "1"}),
      Msg(e, msgNotOnPage, {k, "1", host}),
      Msg(e, msgPause, {"30"}),
      Msg(e, msgGettingUrl, {k, "2"}),
      Msg(e, msgGettingPage, {k, "2"}),
      Msg(e, msgFoundAt, {k, "2", "3", host, "13"}),
      Msg(e, msgFoundStop, {k, "2", host}),
      Msg(e, msgPause, {"30"}),
      Msg(e, msgGettingUrl, {"tv", "1"}),
      Msg(e, msgGettingPage, {"tv", "1"}),
      Msg(e, msgNotOnPage, {"tv", "1", host}),
      Msg(e, msgNotFound, {"tv", "10", host}),
      Gbk(" 【百度】 搜索 【www.target.com】 上的全部关键字查询完毕，所有关键字均查询成功！"),
  };
  EXPECT_EQ(DrainQueue(), expected);
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"13", "?"}));
  EXPECT_EQ(server_.Requests(),
            (std::vector<std::string>{"/s?wd=" + kw + "&pn=0&rn=10", "/s?wd=" + kw + "&pn=10&rn=10",
                                      "/s?wd=tv&pn=0&rn=10"}));
}

TEST_F(QueryThreadTest, CollectsRanksOnEveryPageUpToTheLimit) {
  server_.Page("/search?q=k&start=0", testing::GoogleShapedPage(HostsWith(kHost, {2, 9})));
  server_.Page("/search?q=k&start=10", testing::GoogleShapedPage(HostsWith(kHost, {}, 10, 11)));
  server_.Page("/search?q=k&start=20", testing::GoogleShapedPage(HostsWith(kHost, {5}, 10, 21)));
  server_.Page("/search?q=none&start=0", testing::GoogleShapedPage(HostsWith(kHost, {})));
  server_.Page("/search?q=none&start=10", testing::GoogleShapedPage(HostsWith(kHost, {}, 10, 11)));
  TTheardParam& e = Google({"k-1-30", "none-1-15", "zero-0-0"});
  RunAll();

  Lines lines = DrainQueue();
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"2,9,25", "?", "?"}));
  // Limit 15 is looked through as two pages and shown as 20; limit 0 makes
  // no request and shows 0.
  EXPECT_NE(std::find(lines.begin(), lines.end(), Msg(e, msgNotFound, {"none", "20", kHost})),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Msg(e, msgNotFound, {"zero", "0", kHost})),
            lines.end());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Msg(e, msgGettingUrl, {"zero", "1"})), 0);
  EXPECT_EQ(server_.Requests().size(), 5u);
  EXPECT_EQ(lines.back(), Gbk(" 【谷歌】 搜索 【www.target.com】 "
                              "上的全部关键字查询完毕，所有关键字均查询成功！"));
}

TEST_F(QueryThreadTest, StopsAtTheFirstHitOnEachShape) {
  server_.Page("/s?q=k&pn=1", testing::So360ShapedPage(HostsWith(kHost, {4, 6})));
  server_.Page("/search?q=k&s=0", testing::TaobaoShapedPage(HostsWith(kHost, {7, 8}, 40)));
  TTheardParam& so = So360({"k-0-30"});
  TTheardParam& tb = Taobao({"k-0-120"});
  RunAll();
  EXPECT_EQ(ResultsOf(so), std::vector<std::string>{"4"});
  EXPECT_EQ(ResultsOf(tb), std::vector<std::string>{"7"});
  EXPECT_EQ(server_.Requests().size(), 2u);  // one page each
  Lines lines = DrainQueue();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Msg(tb, msgFoundStop, {"k", "1", kHost})),
            lines.end());
}

TEST_F(QueryThreadTest, FetchFailureKeepsEarlierRanksAndCountsAsFailedOnlyWhenEmpty) {
  server_.Page("/s?wd=a&pn=0&rn=10", testing::BaiduShapedPage(HostsWith(kHost, {4})));
  server_.Fail("/s?wd=a&pn=10&rn=10", 500);
  server_.Fail("/s?wd=b&pn=0&rn=10", 404);
  server_.Page("/s?wd=c&pn=0&rn=10", testing::BaiduShapedPage(HostsWith(kHost, {1})));
  TTheardParam& e = Baidu({"a-1-30", "b", "c"});
  RunAll();
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"4", "", "1"}));
  Lines lines = DrainQueue();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Msg(e, msgFetchFailed, {"a", "2"})), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Msg(e, msgFetchFailed, {"b", "1"})), lines.end());
  // Page 3 of "a" is not asked for after the failure on page 2.
  EXPECT_EQ(server_.Requests().size(), 4u);
  EXPECT_EQ(lines.back(), Gbk(" 【百度】 搜索 【www.target.com】 "
                              "上的全部关键字查询完毕，总计 【1】 个关键字查询失败！"));
}

// Only a page the engine marks as one without results is "?"; a list from
// which nothing could be read is a failure that names the engine.
TEST_F(QueryThreadTest, APageThatIsNoResultPageFailsTheKeyword) {
  server_.Page("/s?wd=a&pn=0&rn=10", testing::BlockedPage());
  server_.Page("/s?wd=b&pn=0&rn=10", testing::BaiduShapedPage({}));  // the list, nothing read
  // The engine's page of a search without results, with or without the list;
  // "c" looks through two pages, but there is no second one to ask for.
  server_.Page("/s?wd=c&pn=0&rn=10",
               "<div id=\"content_none\"><p>抱歉没有找到与“c”相关的网页</p></div>");
  server_.Page("/s?wd=d&pn=0&rn=10",
               "<div id=\"content_left\"></div><p>抱歉没有找到与“d”相关的网页</p>");
  TTheardParam& e = Baidu({"a", "b", "c-1-20", "d"});
  ASSERT_TRUE(AddPageSign(e.Signs, Gbk("无结果页面 = 抱歉没有找到与")));
  RunAll();
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"", "", "?", "?"}));
  Lines lines = DrainQueue();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Msg(e, msgFetchFailed, {"a", "1"})), lines.end());
  const auto failed_b = std::find(lines.begin(), lines.end(), Msg(e, msgFetchFailed, {"b", "1"}));
  ASSERT_NE(failed_b, lines.end());
  EXPECT_EQ(failed_b[1], Gbk("原因：页面中有结果列表但读不出任何结果，搜索引擎可能改了页面，"
                             "需要更新搜索引擎定义..."));
  EXPECT_NE(std::find(lines.begin(), lines.end(), Msg(e, msgNotFound, {"c", "20", kHost})),
            lines.end());
  EXPECT_EQ(server_.Requests().size(), 4u);
  EXPECT_EQ(RunFailures.Count(frNothingRead), 1);
  EXPECT_EQ(RunFailures.Count(frNoResultList), 1);
  EXPECT_EQ(EngineBlocks.UnreadableEngines(), std::vector<std::string>{e.Name});

  // An unusable extraction spec fails every keyword instead of writing "?".
  Engines.clear();
  server_.Page("/search?q=a&start=0", testing::GoogleShapedPage(HostsWith(kHost, {1})));
  TTheardParam& g = Google({"a"});
  g.ExtractSpec = "<li class=\"g\"[*]>|</li>|<li class=\"g\"[*]>|0";
  RunAll();
  EXPECT_EQ(ResultsOf(g), std::vector<std::string>{""});
  EXPECT_EQ(DrainQueue().back(), Gbk(" 【谷歌】 搜索 【www.target.com】 "
                                     "上的全部关键字查询完毕，总计 【1】 个关键字查询失败！"));
}

// A page the definition reads nothing from is decided by the signs of every
// engine before the reason guesses.
TEST_F(QueryThreadTest, APageNoDefinitionKnowsGetsTheReasonOfEveryEngine) {
  // Results in a markup the definition does not know.
  std::string changed = "<html><body><div id=\"results-new\">";
  for (const char* host : {"www.a.com", "www.b.org", "www.target.com"}) {
    changed += "<div class=\"card\"><a href=\"https://" + std::string(host) +
               "/\"><div role=\"heading\">t</div></a><p>snippet</p></div>";
  }
  server_.Page("/s?wd=a&pn=0&rn=10", changed + "</div></body></html>");
  // A verification page no sign of the engine names.
  server_.Page("/s?wd=b&pn=0&rn=10",
               "<html><body><div id=\"wrap\"><form action=\"/check\" class=\"puzzle\">"
               "<div class=\"slide-验证\">拖动滑块</div></form></div></body></html>");
  // A page without results in words the engine's block does not hold.
  server_.Page("/s?wd=c&pn=0&rn=10", "<html><body><p>未找到相关结果</p></body></html>");
  // Neither: the reason still guesses.
  server_.Page("/s?wd=d&pn=0&rn=10", "<html><body><p>hello</p></body></html>");
  // Sogou's anti-spider page of 2026; a Turnstile widget; a page with only
  // the script of a captcha service, which a sign of every engine names.
  server_.Page("/s?wd=e&pn=0&rn=10", testing::SogouAntispiderPage());
  server_.Page("/s?wd=f&pn=0&rn=10",
               "<html><head><script src=\"https://challenges.cloudflare.com/turnstile/v0/api.js\">"
               "</script></head><body><form action=\"/s\" method=\"post\"><div class=\"cf-"
               "turnstile\" data-sitekey=\"x\"></div></form></body></html>");
  const std::string tencent =
      "<script src=\"https://turing.captcha.qcloud.com/TCaptcha.js\"></script>";
  server_.Page("/s?wd=g&pn=0&rn=10", "<html><head>" + tencent + "</head><body></body></html>");
  // Results about captchas are no verification page.
  server_.Page("/s?wd=h&pn=0&rn=10",
               testing::BaiduShapedPage({"<div class=\"g-recaptcha\">" + tencent + "</div>",
                                         "www.target.com", "www.a.com"}));
  // Answers between the verification pages: no three refusals in a row.
  TTheardParam& e = Baidu({"a", "b", "c", "d", "e", "h", "f", "c", "g"});
  CommonSigns = TPageSigns();
  for (const char* sign : {"无结果页面=未找到相关结果", "验证页面=captcha.qcloud.com/"}) {
    ASSERT_TRUE(AddPageSign(CommonSigns, Gbk(sign)));
  }
  RunAll();
  CommonSigns = TPageSigns();
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"", "", "?", "", "", "2", "", "?", ""}));
  const Lines lines = DrainQueue();
  const auto reason_of = [&](const std::string& keyword) {
    const auto failed =
        std::find(lines.begin(), lines.end(), Msg(e, msgFetchFailed, {keyword, "1"}));
    return failed == lines.end() ? std::string("(no failure)") : failed[1];
  };
  EXPECT_EQ(reason_of("a"), Gbk("原因：页面中有搜索结果，但搜索引擎定义一个也读不出来：搜索引擎改了"
                                "页面，需要更新搜索引擎定义..."));
  EXPECT_EQ(reason_of("b"),
            Gbk("原因：搜索引擎转到了验证页面 【127.0.0.1】 ，要求证明访问者不是机器人..."));
  EXPECT_EQ(reason_of("c"), "(no failure)");
  EXPECT_EQ(reason_of("d"),
            Gbk("原因：页面中没有结果列表，可能是验证页面，也可能是搜索引擎改了页面，"
                "需要更新搜索引擎定义..."));
  for (const char* keyword : {"e", "f", "g"}) {
    EXPECT_EQ(reason_of(keyword), reason_of("b")) << keyword;
  }
  EXPECT_EQ(RunFailures.Count(frPageChanged), 1);
  EXPECT_EQ(RunFailures.Count(frVerification), 4);
  EXPECT_EQ(EngineBlocks.UnreadableEngines(), std::vector<std::string>{e.Name});
}

TEST_F(QueryThreadTest, NoUrlEndsTheWorkerAndFailsEveryKeyword) {
  TTheardParam& e = Baidu({"a", "b", "c"});
  e.UrlTemplate = server_.BaseUrl() + "/s?wd=[keyword]";
  RunAll();
  Lines expected = {Msg(e, msgGettingUrl, {"a", "1"}), Msg(e, msgNoUrl, {"a", "1"}),
                    Gbk(" 【百度】 搜索 【www.target.com】 "
                        "上的全部关键字查询完毕，总计 【3】 个关键字查询失败！")};
  EXPECT_EQ(DrainQueue(), expected);
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(QueryThreadTest, EnginesWithoutPagesOrKeywordsMakeNoRequest) {
  TTheardParam& bad = Google({"", "a", "b"});
  bad.PerPage = 0;
  So360({});
  RunAll();
  Lines lines = DrainQueue();
  Lines bad_lines, none_lines;
  for (auto& l : lines) {
    (l.find(bad.Name) != std::string::npos ? bad_lines : none_lines).push_back(l);
  }
  EXPECT_EQ(bad_lines, (Lines{Msg(bad, msgNoUrl, {"a", "1"}),
                              Gbk(" 【谷歌】 搜索 【www.target.com】 "
                                  "上的全部关键字查询完毕，总计 【3】 个关键字查询失败！")}));
  EXPECT_EQ(none_lines, Lines{Gbk(" 【360So】 搜索 【www.target.com】 "
                                  "上的全部关键字查询完毕，所有关键字均查询成功！")});
  EXPECT_TRUE(server_.Requests().empty());
}

// Esc arrives while engine A fetches the second page of its second keyword;
// both workers stop at their next boundary.
TEST_F(QueryThreadTest, EscStopsEveryWorkerOfTheSheet) {
  ScriptedKeyInput keys;
  ConsoleInput.store(&keys);
  for (const char* k : {"a", "b", "c"}) {
    for (int pn : {0, 10}) {
      server_.Page(
          std::string("/s?wd=") + k + "&pn=" + std::to_string(pn) + "&rn=10",
          testing::BaiduShapedPage(HostsWith(kHost, {pn == 10 ? 2 : 0}, 10, pn + 1), pn + 1));
    }
  }
  for (int i = 0; i < 40; ++i) {
    server_.Page("/search?q=g" + std::to_string(i) + "&start=0",
                 testing::GoogleShapedPage(HostsWith(kHost, {1})));
  }
  server_.OnRequest([&](const std::string& target) {
    if (target != "/s?wd=b&pn=10&rn=10") return;
    keys.Push('X');
    keys.Push(kKeyEscape);
    for (int i = 0; i < 400 && !StopFlag.load(); ++i) std::this_thread::sleep_for(milliseconds(5));
  });
  TTheardParam& a = Baidu({"a-1-20", "b-1-20", "c-1-20"});
  a.PauseTime = 10;
  std::vector<std::string> google_keywords;
  for (int i = 0; i < 40; ++i) google_keywords.push_back("g" + std::to_string(i));
  TTheardParam& g = Google(google_keywords);
  g.PauseTime = 20;

  for (size_t i = 0; i < Engines.size(); ++i) TSeQryThread::Create(static_cast<int>(i));
  TEscKeyThread::Create();
  WaitForWorkers();
  TEscKeyThread::WaitUntilNoneRunning();
  ConsoleInput.store(nullptr);
  EXPECT_TRUE(StopFlag.load());

  // "b" was being fetched: its page is still analysed; "c" is never asked.
  EXPECT_EQ(ResultsOf(a), (std::vector<std::string>{"12", "12", ""}));
  std::vector<std::string> requests = server_.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/s?wd=c&pn=0&rn=10"), 0);
  std::vector<std::string> google_results = ResultsOf(g);
  int unanswered = static_cast<int>(std::count(google_results.begin(), google_results.end(), ""));
  EXPECT_GT(unanswered, 0);

  Lines lines = DrainQueue();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Msg(a, msgFoundAt, {"b", "2", "2", kHost, "12"})),
            lines.end());
  const std::string stopped = Gbk("上的关键字查询中断，");
  Lines summaries;
  for (auto& l : lines) {
    if (l.find(stopped) != std::string::npos) summaries.push_back(l);
  }
  Lines expected = {Msg(a, msgInterrupted, {kHost}) + SummaryFailed(1),
                    Msg(g, msgInterrupted, {kHost}) + SummaryFailed(unanswered)};
  std::sort(summaries.begin(), summaries.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(summaries, expected);
}

// A proxy that cannot be reached is named as the proxy, not as the engine,
// and without its credentials.
TEST_F(QueryThreadTest, AnUnreachableProxyIsNamed) {
  int closed_port = 0;
  close(testing::ListenOnLoopback(1, closed_port));
  const std::string proxy = "127.0.0.1:" + std::to_string(closed_port);
  setenv("http_proxy", ("http://user:s3cret@" + proxy).c_str(), 1);
  TTheardParam& e = Baidu({"a"});
  RunAll();
  testing::ClearProxyEnvironment();
  EXPECT_EQ(ResultsOf(e), std::vector<std::string>{""});
  const Lines lines = DrainQueue();
  const auto failed = std::find(lines.begin(), lines.end(), Msg(e, msgFetchFailed, {"a", "1"}));
  ASSERT_NE(failed, lines.end());
  EXPECT_EQ(failed[1],
            Gbk("原因：无法连接代理服务器 【" + proxy +
                "】 ，请检查代理设置（配置.ini 中的 代理，或 http_proxy、https_proxy）..."));
  EXPECT_EQ(RunFailures.Count(frProxy), 1);
}

// A response that sets more cookies than libcurl takes from one response
// keeps the jar: its excess cookies are dropped, the jar is not.
TEST_F(QueryThreadTest, AResponseWithManyCookiesKeepsTheJar) {
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back("Set-Cookie: n" + std::to_string(i) + "=v; Path=/");
  server_.Answer("/s?wd=a&pn=0&rn=10",
                 Reply{200, testing::BaiduShapedPage(HostsWith(kHost, {})), "text/html", many});
  for (const char* k : {"b", "c"}) {
    server_.Page(std::string("/s?wd=") + k + "&pn=0&rn=10",
                 testing::BaiduShapedPage(HostsWith(kHost, {})));
  }
  Baidu({"a", "b", "c"});
  RunAll();
  ASSERT_EQ(server_.Requests().size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    const std::string sent = server_.RequestHeader(i, "Cookie");
    EXPECT_NE(sent.find("n0=v"), std::string::npos) << i << ": " << sent;
    EXPECT_NE(sent.find("n30=v"), std::string::npos) << i << ": " << sent;
  }
}

TEST_F(QueryThreadTest, EachEngineSendsBackItsOwnCookiesWithABrowsersHeaders) {
  server_.Answer("/s?wd=a&pn=0&rn=10",
                 Reply{200,
                       testing::BaiduShapedPage(HostsWith(kHost, {})),
                       "text/html",
                       {"Set-Cookie: sid=A1; Path=/", "Set-Cookie: h=2; Path=/; HttpOnly",
                        "Set-Cookie: elsewhere=3; Path=/other", "Set-Cookie: gone=4; Max-Age=0"}});
  server_.Page("/s?wd=b&pn=0&rn=10", testing::BaiduShapedPage(HostsWith(kHost, {})));
  server_.Page("/search?q=a&start=0", testing::GoogleShapedPage(HostsWith(kHost, {})));
  TTheardParam& baidu = Baidu({"a", "b"});
  RunAll();
  // The next run: the same engine record again (its cookies last for the
  // program execution), and another engine on the same host.
  TSeQryThread::BeginRun();
  baidu.Keywords->Clear();
  baidu.Keywords->Add("b");
  Google({"a"});
  RunAll();

  const std::vector<std::string> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  auto cookie_of = [&](std::size_t i) { return server_.RequestHeader(i, "Cookie"); };
  EXPECT_EQ(cookie_of(0), "");
  EXPECT_EQ(cookie_of(1), "sid=A1; h=2");
  for (std::size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(cookie_of(i), requests[i] == "/s?wd=b&pn=0&rn=10" ? "sid=A1; h=2" : "") << i;
  }
  EXPECT_EQ(server_.RequestHeader(0, "Accept-Language"), "zh-CN,zh;q=0.9,en;q=0.8");
  EXPECT_NE(server_.RequestHeader(0, "User-Agent").find("Chrome/"), std::string::npos);
  EXPECT_NE(server_.RequestHeader(0, "Accept-Encoding").find("gzip"), std::string::npos);
  EXPECT_EQ(server_.RequestHeader(0, "Accept").rfind("text/html,", 0), 0u);
}

// A competitor's sheet on the same keywords: its pages come from memory,
// without a request and without a pause; a failed page is asked again, and
// a new run asks for everything again.
TEST_F(QueryThreadTest, OneRequestPerResultPageAndRun) {
  testing::Items first_page = HostsWith(kHost, {2});
  first_page.push_back("http://rival.cn/");  // an eleventh result
  server_.Page("/s?wd=a&pn=0&rn=10", testing::BaiduShapedPage(first_page));
  server_.Page("/s?wd=a&pn=10&rn=10",
               testing::BaiduShapedPage(HostsWith("rival.cn", {4}, 10, 11), 11));
  server_.Fail("/s?wd=b&pn=0&rn=10", 500);
  TTheardParam& e = Baidu({"b", "a-1-20"});
  e.PauseTime = 20;
  RunAll();
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"", "2"}));
  Lines lines = DrainQueue();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Msg(e, msgPause, {"20"})), 2);

  e.Host = "rival.cn";  // the next sheet
  RunAll();
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"", "11,14"}));
  lines = DrainQueue();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Msg(e, msgPause, {"20"})), 1);  // after "b"
  EXPECT_NE(std::find(lines.begin(), lines.end(), Msg(e, msgGettingPage, {"a", "2"})), lines.end());
  const std::vector<std::string> once = {"/s?wd=b&pn=0&rn=10", "/s?wd=a&pn=0&rn=10",
                                         "/s?wd=a&pn=10&rn=10", "/s?wd=b&pn=0&rn=10"};
  EXPECT_EQ(server_.Requests(), once);

  TSeQryThread::BeginRun();
  RunAll();
  EXPECT_EQ(server_.Requests().size(), 7u);
}

// Right after message 6 the worker says why, in words a user can act on.
TEST_F(QueryThreadTest, EveryFailedPageSaysWhy) {
  testing::StalledListener stalled;
  const int closed_port = [] {
    int port = 0;
    close(testing::ListenOnLoopback(1, port));
    return port;
  }();
  const std::string base = server_.BaseUrl();
  auto target = [](const std::string& k) { return "/s?wd=" + k + "&pn=0&rn=10"; };
  server_.Fail(target("s403"), 403);
  server_.Fail(target("s500"), 500);
  server_.Fail(target("s429"), 429);
  server_.Page(target("nolist"), testing::BlockedPage());
  server_.Redirect(target("sorry"), base + "/sorry/index?continue=x");
  server_.Page("/sorry/index?continue=x", "<p>unusual traffic</p>");
  server_.Page(target("empty"), "");
  server_.Page(target("title"), "<html><title>百度安全验证</title></html>");
  server_.Page(target("big"), std::string(kMaxBodyBytes + 1, 'x'));
  server_.Redirect(target("dns"), "http://no-such-host.invalid/s");
  server_.Redirect(target("closed"), "http://127.0.0.1:" + std::to_string(closed_port) + "/s");
  server_.Redirect(target("stalled"), stalled.Url("/s"));
  // A captcha of a host no sign names, and the page that asks for scripts.
  server_.Redirect(target("captcha"),
                   "http://127.0.0.2:" + std::to_string(closed_port) + "/check/Captcha?from=s");
  server_.Page(target("script"),
               "<noscript><meta content=\"0;url=/httpservice/retry/enablejs\"></noscript>"
               "<div id=\"content_left\"></div>");
  // No three refusals or unreachable hosts in a row: the answers between them
  // start the count again.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"s403", "原因：HTTP状态 【403】 ，搜索引擎拒绝本机访问..."},
      {"s429", "原因：HTTP状态 【429】 ，搜索引擎限制本机的访问频率..."},
      {"s500", "原因：HTTP状态 【500】 ..."},
      {"sorry", "原因：搜索引擎转到了验证页面 【127.0.0.1】 ，要求证明访问者不是机器人..."},
      {"title", "原因：搜索引擎转到了验证页面 【127.0.0.1】 ，要求证明访问者不是机器人..."},
      {"nolist",
       "原因：页面中没有结果列表，可能是验证页面，也可能是搜索引擎改了页面，需要更新搜索引擎定义.."
       "."},
      {"dns", "原因：无法解析地址 【no-such-host.invalid】 ，请检查网络连接和DNS设置..."},
      {"closed", "原因：无法连接到 【127.0.0.1】 ，请检查网络连接..."},
      {"empty", "原因：搜索引擎返回了空白页面..."},
      {"stalled", "原因：超过预设时间 【1000】 毫秒仍未连上服务器..."},
      {"captcha", "原因：搜索引擎转到了验证页面 【127.0.0.2】 ，要求证明访问者不是机器人..."},
      {"big", "原因：页面超过 【32】 MiB的大小上限..."},
      {"script",
       "原因：搜索引擎给出了要求运行脚本、没有结果的页面 【127.0.0.1】 ，这是它对待被怀疑是机器人的"
       "访问者的做法（不用浏览器时总是如此）..."},
  };

  std::vector<std::string> keywords;
  for (const auto& c : cases) keywords.push_back(c.first);
  TTheardParam& e = Baidu(keywords);
  e.Timeout = 1000;
  // The signs as the parameter page gives them.
  for (const char* sign : {"验证网址=/sorry/", "验证页面=<title>百度安全验证</title>",
                           "脚本页面=/httpservice/retry/enablejs"}) {
    ASSERT_TRUE(AddPageSign(e.Signs, Gbk(sign))) << sign;
  }
  RunAll();

  Lines lines = DrainQueue();
  for (const auto& [keyword, reason] : cases) {
    auto failed = std::find(lines.begin(), lines.end(), Msg(e, msgFetchFailed, {keyword, "1"}));
    ASSERT_NE(failed, lines.end()) << keyword;
    ASSERT_NE(failed + 1, lines.end());
    EXPECT_EQ(failed[1], Gbk(reason)) << keyword;
  }
  EXPECT_FALSE(EngineBlocks.Stopped(e.Name));
  EXPECT_EQ(RunFailures.Count(frVerification), 3);
  EXPECT_EQ(RunFailures.Count(frConnectTime), 1);
  EXPECT_EQ(RunFailures.Count(frEngineStopped), 0);
}

// Google's page for a client it suspects asks for scripts and holds no
// result: a refusal that names the engine's host, counted with the others
// that stop the engine. Its results pages and its page of a search without
// results carry the same refresh for browsers without scripts: they are
// read as results, as a page the definition no longer reads, and as "?".
TEST_F(QueryThreadTest, GooglesPageThatAsksForScriptsIsARefusal) {
  const std::string refresh =
      "<noscript><meta content=\"0;url=/httpservice/retry/enablejs?sei=x\" "
      "http-equiv=\"refresh\"></noscript>";
  std::string changed = "<html><body>" + refresh + "<div id=\"rso\">";
  for (const char* host : {"www.a.com", "www.b.org", "www.target.com"}) {
    changed += "<div class=\"mjjyud\"><a href=\"https://" + std::string(host) +
               "/\"><h3>t</h3></a><p>snippet</p></div>";
  }
  std::string found = testing::GoogleShapedPage(HostsWith(kHost, {2}));
  found.insert(found.find("<body>") + 6, refresh);
  server_.Page("/search?q=wall&start=0", testing::ScriptRequiredPage());
  server_.Page("/search?q=none&start=0",
               "<html><body>" + refresh +
                   "<p>Your search - <b>none</b> - did not match any documents.</p></body></html>");
  server_.Page("/search?q=changed&start=0", changed + "</div></body></html>");
  server_.Page("/search?q=found&start=0", found);
  for (const char* k : {"w1", "w2", "w3", "after"}) {
    server_.Page(std::string("/search?q=") + k + "&start=0", testing::ScriptRequiredPage());
  }
  TTheardParam& g = Google({"wall", "none", "changed", "found", "w1", "w2", "w3", "after"});
  for (const char* sign :
       {"脚本页面=/httpservice/retry/enablejs", "无结果页面=did not match any documents"}) {
    ASSERT_TRUE(AddPageSign(g.Signs, Gbk(sign))) << sign;
  }
  RunAll();

  EXPECT_EQ(ResultsOf(g), (std::vector<std::string>{"", "?", "", "2", "", "", "", ""}));
  const Lines lines = DrainQueue();
  const auto failed = std::find(lines.begin(), lines.end(), Msg(g, msgFetchFailed, {"wall", "1"}));
  ASSERT_NE(failed, lines.end());
  EXPECT_EQ(failed[1], Gbk("原因：搜索引擎给出了要求运行脚本、没有结果的页面 【127.0.0.1】 ，这是它"
                           "对待被怀疑是机器人的访问者的做法（不用浏览器时总是如此）..."));
  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                Gbk("搜索引擎 【谷歌】 连续 【3】 次拒绝访问或要求验证，本次查询不再使用它...")),
      lines.end());
  EXPECT_EQ(RunFailures.Count(frScriptPage), 4);
  EXPECT_EQ(RunFailures.Count(frPageChanged), 1);
  EXPECT_EQ(RunFailures.Count(frEngineStopped), 1);
  EXPECT_EQ(server_.Requests().size(), 7u);  // "after" is never asked
}

// Three refusals in a row stop the engine for the run; any other answer in
// between starts the count again.
TEST_F(QueryThreadTest, ThreeRefusalsInARowStopTheEngine) {
  for (const char* k : {"v1", "v2", "v3", "v4", "v5", "after"}) {
    server_.Redirect(std::string("/s?wd=") + k + "&pn=0&rn=10",
                     server_.BaseUrl() + "/sorry/index?q=" + k);
  }
  server_.Page("/s?wd=good&pn=0&rn=10", testing::BaiduShapedPage(HostsWith(kHost, {3})));
  TTheardParam& e = Baidu({"v1", "v2", "good", "v3", "v4", "v5", "after"});
  ASSERT_TRUE(AddPageSign(e.Signs, Gbk("验证网址=/sorry/")));
  RunAll();

  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"", "", "3", "", "", "", ""}));
  const std::vector<std::string> requests = server_.Requests();
  EXPECT_EQ(requests.size(), 11u);  // "after" is never asked
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/s?wd=after&pn=0&rn=10"), 0);
  Lines lines = DrainQueue();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2],
            Gbk("搜索引擎 【百度】 连续 【3】 次拒绝访问或要求验证，本次查询不再使用它..."));
  EXPECT_EQ(lines.back(), Msg(e, msgAllDone, {kHost}) + SummaryFailed(6));
  EXPECT_TRUE(EngineBlocks.Stopped(e.Name));
  EXPECT_EQ(RunFailures.Count(frVerification), 5);
  EXPECT_EQ(RunFailures.Count(frEngineStopped), 1);
}

// Without network an engine stops after three unreachable requests in a row,
// told apart from one that refuses this client.
TEST_F(QueryThreadTest, AnEngineTheNetworkDoesNotReachStopsAfterThreeTries) {
  for (const char* k : {"n1", "n2", "n3", "n4"}) {
    server_.Redirect(std::string("/s?wd=") + k + "&pn=0&rn=10", "http://no-such-host.invalid/s");
  }
  TTheardParam& e = Baidu({"n1", "n2", "n3", "n4"});
  RunAll();
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(server_.Requests().size(), 3u);
  Lines lines = DrainQueue();
  EXPECT_NE(
      std::find(
          lines.begin(), lines.end(),
          Gbk("搜索引擎 【百度】 连续 【3】 次无法连接，网络可能不通，本次查询不再使用它...")),
      lines.end());
  EXPECT_EQ(EngineBlocks.UnreachableEngines(), std::vector<std::string>{e.Name});
  EXPECT_EQ(RunFailures.Count(frResolve), 3);
  EXPECT_EQ(RunFailures.Count(frEngineUnreachable), 1);
  EXPECT_EQ(RunFailures.Count(frEngineStopped), 0);
}

// An engine that answers page 1 when page 2 is asked for: the ranks of page
// 1 stay, and the keyword that had none fails instead of reading ranks 11-20.
TEST_F(QueryThreadTest, PageOneGivenForPageTwoIsAFailure) {
  // The same results, their links tracked otherwise on each answer.
  auto page_one = [](const std::vector<int>& at, const std::string& tracking) {
    std::string page = testing::BaiduShapedPage(HostsWith(kHost, at));
    for (std::size_t p = page.find("http://r"); p != std::string::npos;
         p = page.find("http://r", p + 1)) {
      page.insert(p + 8, "/?t=" + tracking);
    }
    return page;
  };
  server_.Page("/s?wd=r&pn=0&rn=10", page_one({3}, "a"));
  server_.Page("/s?wd=r&pn=10&rn=10", page_one({3}, "b"));
  server_.Page("/s?wd=s&pn=0&rn=10", page_one({}, "c"));
  server_.Page("/s?wd=s&pn=10&rn=10", page_one({}, "d"));
  TTheardParam& e = Baidu({"r-1-20", "s-1-20"});
  RunAll();
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"3", ""}));
  Lines lines = DrainQueue();
  for (const char* keyword : {"r", "s"}) {
    const auto failed =
        std::find(lines.begin(), lines.end(), Msg(e, msgFetchFailed, {keyword, "2"}));
    ASSERT_NE(failed, lines.end()) << keyword;
    EXPECT_EQ(failed[1], Gbk("原因：搜索引擎没有给出这一页，给出的又是第1页的结果，"
                             "这是它对待被当作机器人的访问者的做法..."));
  }
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), Msg(e, msgFoundAt, {"r", "2", "3", kHost, "13"})), 0);
  EXPECT_EQ(RunFailures.Count(frPageRepeated), 1);
}

// A worker fetches through the client it is given: here one that answers
// every page from memory, the second keyword's with a captcha redirect.
TEST_F(QueryThreadTest, AWorkerFetchesThroughItsOwnClient) {
  class MemoryClient final : public HttpClient {
   public:
    HttpResponse Get(const std::string& url, const HttpLimits&, HttpCookieJar*) override {
      std::lock_guard<std::mutex> lock(mutex_);
      urls_.push_back(url);
      HttpResponse response;
      response.completed = true;
      response.status = 200;
      response.final_url = url;
      response.content_type = "text/html";
      if (url.find("wd=b") != std::string::npos) {
        response.redirects = {"http://guard.example/check/verify?r=1"};
        response.final_url = response.redirects.back();
      }
      response.body = testing::BaiduShapedPage(HostsWith(kHost, {4}));
      return response;
    }
    std::vector<std::string> Urls() {
      std::lock_guard<std::mutex> lock(mutex_);
      return urls_;
    }

   private:
    std::mutex mutex_;
    std::vector<std::string> urls_;
  } client;
  TTheardParam& e = Baidu({"a", "b"});
  TSeQryThread::Create(0, client);
  WaitForWorkers();
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"4", ""}));
  EXPECT_EQ(client.Urls().size(), 2u);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(RunFailures.Count(frVerification), 1);
}

// A pool of two proxies: the requests take turns, each proxy no more often
// than once per pause; a refused page is asked again at once through the
// other proxy while the refusing one rests; credentials reach the proxy and
// never a line.
TEST_F(QueryThreadTest, RequestsTakeTurnsThroughThePoolAndARefusedPageGoesThroughAnother) {
  PageServer a;
  PageServer b;
  std::mutex mutex;
  std::map<std::string, std::vector<TProxyPool::Clock::time_point>> times;  // by proxy
  for (auto [proxy, name] : {std::pair{&a, "a"}, {&b, "b"}}) {
    proxy->OnRequest([&mutex, &times, name = std::string(name)](const std::string&) {
      std::lock_guard lock(mutex);
      times[name].push_back(TProxyPool::Clock::now());
    });
    for (const char* k : {"k1", "k2", "k3", "k4"}) {
      proxy->Page(server_.BaseUrl() + "/s?wd=" + k + "&pn=0&rn=10",
                  testing::BaiduShapedPage(HostsWith(kHost, {name == std::string("a") ? 1 : 2})));
    }
  }
  a.Fail(server_.BaseUrl() + "/s?wd=k3&pn=0&rn=10", 403);
  TTheardParam& e = Baidu({"k1", "k2", "k3", "k4"});
  e.PauseTime = 150;
  const auto address = [](const PageServer& s) { return s.BaseUrl().substr(7); };  // "http://"
  std::vector<TProxy> proxies(2);
  proxies[0] = *ParseProxySetting("http://us%65r:p4ss@" + address(a), true).Proxies.begin();
  proxies[1] = *ParseProxySetting(address(b), true).Proxies.begin();
  e.Proxies = std::make_shared<TProxyPool>(proxies, milliseconds(150), std::chrono::minutes(30));
  RunAll();

  // k1 through a, k2 through b, k3 refused by a and answered by b, k4
  // through b while a rests; the engine's own server is never asked.
  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"1", "2", "2", "2"}));
  EXPECT_EQ(a.Requests().size(), 2u);
  EXPECT_EQ(b.Requests().size(), 3u);
  EXPECT_TRUE(server_.Requests().empty());
  ASSERT_EQ(times["b"].size(), 3u);
  // k3 went through b at once after a refused it: more than the engine's
  // share of the pause (75 ms) after k2 is allowed, but k4 waits out b's.
  EXPECT_GE(times["b"][2] - times["b"][1], milliseconds(150));
  EXPECT_GE(times["a"][1] - times["a"][0], milliseconds(150));
  EXPECT_EQ(a.RequestHeader(0, "proxy-authorization"), "Basic dXNlcjpwNHNz");  // user:p4ss
  EXPECT_EQ(b.RequestHeader(0, "proxy-authorization"), "");

  const Lines lines = DrainQueue();
  const std::string refused =
      ReasonLine(frRefused, "403") + Gbk("（经代理 【") + address(a) + Gbk("】 ）");
  EXPECT_NE(std::find(lines.begin(), lines.end(), refused), lines.end());
  for (const std::string& line : lines) EXPECT_EQ(line.find("p4ss"), std::string::npos) << line;
  EXPECT_EQ(RunFailures.Count(frRefused), 0);  // the page was answered in the end
  const auto figures = e.Proxies->Figures(TProxyPool::Clock::now());
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].Refusals, 1);
  EXPECT_TRUE(figures[0].Resting);
  EXPECT_FALSE(figures[1].Resting);
}

// A proxy that cannot be reached is set aside after three tries; once every
// proxy left rests, three refusals in a row stop the engine as without a
// pool.
TEST_F(QueryThreadTest, AnUnreachableProxyIsSetAsideAndARestingPoolStopsTheEngine) {
  std::string closed;
  {
    LoopbackServer gone([](const std::string&) { return Reply{200, ""}; });
    closed = gone.BaseUrl().substr(7);
  }
  PageServer refusing;
  for (const char* k : {"k1", "k2", "k3", "k4", "k5", "k6", "k7"}) {
    refusing.Fail(server_.BaseUrl() + "/s?wd=" + k + "&pn=0&rn=10", 403);
  }
  TTheardParam& e = Baidu({"k1", "k2", "k3", "k4", "k5", "k6", "k7"});
  const TProxySetting setting =
      ParseProxySetting(closed + ", bad entry, " + refusing.BaseUrl().substr(7), true);
  EXPECT_EQ(setting.Malformed, std::vector<std::string>{"bad entry"});
  e.Proxies =
      std::make_shared<TProxyPool>(setting.Proxies, milliseconds(0), std::chrono::minutes(30));
  RunAll();

  // k1: closed, then refused; k2, k3: closed (set aside after k3); k4-k6
  // refused while every proxy left rests: the engine stops before k7.
  EXPECT_EQ(ResultsOf(e), std::vector<std::string>(7, ""));
  EXPECT_EQ(refusing.Requests().size(), 4u);
  const Lines lines = DrainQueue();
  const auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(
      has(Gbk("代理 【") + closed + Gbk("】 无法连接或没有正常应答，本次查询不再使用它...")));
  EXPECT_TRUE(has(ReasonLine(frProxy, closed) + Gbk("（经代理 【") + closed + Gbk("】 ）")));
  EXPECT_TRUE(has(Gbk("搜索引擎 【百度】 连续 【3】 次拒绝访问或要求验证，本次查询不再使用它...")));
  EXPECT_TRUE(EngineBlocks.Stopped(e.Name));
  EXPECT_EQ(RunFailures.Count(frEngineStopped), 1);
  const auto figures = e.Proxies->Figures(TProxyPool::Clock::now());
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_TRUE(figures[0].SetAside);
  EXPECT_EQ(figures[0].Failures, 3);
  EXPECT_EQ(figures[1].Refusals, 4);
}

// Proxies that hang, answer something that is not HTTP or reset the
// connection fail as one that cannot be reached: the page goes on through
// the next proxy and each is set aside after three. A password of any
// characters, written as it is, reaches its proxy.
TEST_F(QueryThreadTest, BrokenProxiesAreSetAsideAndAPasswordOfAnyCharactersWorks) {
  testing::SilentListener hang;
  std::vector<std::string> broken = {hang.Url("").substr(7)};  // after "http://"
  std::atomic<bool> stop{false};
  std::vector<std::thread> odd;  // answers garbage; resets
  for (int reset : {0, 1}) {
    int port = 0;
    odd.emplace_back([fd = testing::ListenOnLoopback(8, port), reset, &stop] {
      for (pollfd p{fd, POLLIN, 0}; !stop.load(); p.revents = 0) {
        if (poll(&p, 1, 50) <= 0) continue;
        const int c = accept(fd, nullptr, nullptr);
        char request[4096];
        if (recv(c, request, sizeof request, 0) > 0 && !reset) send(c, "SSH-2.0-x\r\n\r\n", 13, 0);
        linger l{reset, 0};
        setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(c);
      }
      close(fd);
    });
    broken.push_back("127.0.0.1:" + std::to_string(port));
  }
  PageServer good;
  for (const char* k : {"k1", "k2", "k3", "k4"}) {
    good.Page(server_.BaseUrl() + "/s?wd=" + k + "&pn=0&rn=10",
              testing::BaiduShapedPage(HostsWith(kHost, {2})));
  }
  TTheardParam& e = Baidu({"k1", "k2", "k3", "k4"});
  e.Proxies = std::make_shared<TProxyPool>(
      ParseProxySetting(broken[0] + ", http://" + broken[1] + "," + broken[2] +
                            ", http://u:p,a/s#s?w@rd@" + good.BaseUrl().substr(7),
                        true)
          .Proxies,
      milliseconds(0), std::chrono::minutes(30));
  RunAll();
  stop = true;
  for (std::thread& t : odd) t.join();

  EXPECT_EQ(ResultsOf(e), std::vector<std::string>(4, "2"));
  EXPECT_EQ(good.RequestHeader(0, "proxy-authorization"), "Basic dTpwLGEvcyNzP3dAcmQ=");
  const Lines lines = DrainQueue();
  const auto figures = e.Proxies->Figures(TProxyPool::Clock::now());
  ASSERT_EQ(figures.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    const std::string reason = ThroughProxy(ReasonLine(frProxyFailed, broken[i]), broken[i]);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), reason), 3) << i;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ProxySetAsideLine(broken[i])), 1) << i;
    EXPECT_TRUE(figures[i].SetAside && figures[i].Failures == 3) << i;
  }
  EXPECT_EQ(RunFailures.Count(frProxyFailed), 0);  // every page was answered in the end
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// The AI answer on a keyword's first page fills the engine's answer row
// beside its ranks; the organic row notes the real target of the site's
// first result. A failed page leaves the answer's cell empty.
TEST_F(QueryThreadTest, TheAiAnswerOnPageOneFillsTheAnswerRow) {
  const std::string overview =
      "<div class=\"o\"><h1>AI Overview</h1><div><a href=\"https://a.org/x\">a</a>"
      "<a href=\"https://www.google.com/search?q=t\">t</a></div>"
      "<a href=\"https://www.target.com/cited\">c</a></div>";
  const std::string results =
      "<html><body><ol><li class=\"g\"><h3><a href=\"http://one.net/\">1</a></h3></li>"
      "<li class=\"g\"><h3><a href=\"http://two.net/\">2</a></h3></li>"
      "<li class=\"g\"><h3><a href=\"/url?q=https://www.target.com/land&amp;sa=U\">3</a></h3>"
      "<cite>www.target.com</cite></li></ol></body></html>";
  server_.Page("/search?q=cited&start=0", overview + results);
  server_.Page("/search?q=other&start=0",
               "<div><h1>AI Overview</h1><a href=\"https://a.org/\">a</a></div>" +
                   testing::GoogleShapedPage(HostsWith(kHost, {})));
  server_.Page("/search?q=none&start=0", testing::GoogleShapedPage(HostsWith(kHost, {4})));
  server_.Fail("/search?q=failed&start=0", 500);
  TTheardParam& e = Google({"cited", "other", "none", "failed"});
  for (const char* sign : {"AI回答块=>ai overview</h1>", "AI回答非来源=://www.google."}) {
    ASSERT_TRUE(AddPageSign(e.Signs, Gbk(sign))) << sign;
  }
  TTheardParam& row = Engines.emplace_back();
  row.Name = Gbk("谷歌AI");
  row.Keywords = std::make_unique<TStringList>();
  row.Results = std::make_unique<TStringList>();
  for (int i = 0; i < e.Keywords->Count(); ++i) row.Keywords->Add((*e.Keywords)[i]);
  row.AnswerOf = 0;
  row.Done.store(true);
  e.AnswerRow = 1;
  TSeQryThread::Create(0);
  WaitForWorkers();

  EXPECT_EQ(ResultsOf(e), (std::vector<std::string>{"3", "?", "4", ""}));
  EXPECT_EQ(ResultsOf(row), (std::vector<std::string>{"2", "?", "-", ""}));
  ASSERT_EQ(e.Details.size(), 4u);
  EXPECT_EQ(e.Details[0].Address, "https://www.target.com/land");
  EXPECT_EQ(e.Details[2].Address, "");  // the block's link gives no target
  ASSERT_EQ(row.Details.size(), 4u);
  EXPECT_EQ(row.Details[0].Address, "https://www.target.com/cited");
  const Lines lines = DrainQueue();
  for (const char* line :
       {"在 【谷歌】 搜索关键词 【cited】 的AI回答所引用的来源中第 【2】 位找到 【www.target.com】 "
        "...",
        " 【谷歌】 搜索关键词 【other】 的AI回答只引用了其他来源，未引用 【www.target.com】 ...",
        " 【谷歌】 搜索关键词 【none】 的第1页没有AI回答..."}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), Gbk(line)), lines.end()) << line;
  }
  EXPECT_EQ(RunFailures.Count(frHttpStatus), 1);  // the engine's, none for its answer row
}

}  // namespace
}  // namespace korvan
