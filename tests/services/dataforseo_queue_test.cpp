// The worker's way through DataForSEO's queue, with the service played by
// a function in place of the HTTP request: posts of at most 100 tasks, ranks
// from organic items only, the keywords whose tasks outlast the queue's
// bound fail for it, answers that are not their task's fail their keyword,
// the tasks a run leaves are collected by the next, and Google's AI
// Overview fills the engine's answer row.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "platform/sys/date_time.h"
#include "platform/sys/file_bytes.h"
#include "query/esc_key_thread.h"
#include "query/fail_reasons.h"
#include "query/query_thread.h"
#include "query/thread_strings.h"
#include "reading/answer_cell.h"
#include "services/dataforseo_answer.h"
#include "services/dataforseo_kept_tasks.h"
#include "services/search_service.h"
#include "services/service_walks.h"
#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

using nlohmann::json;

// The service's id of the n-th task.
std::string IdOf(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "0c4f8e2a-1d3b-4a5c-9e7f-%012d", n);
  return id;
}

// A queue where every task is ready at once (or, while `ready` is false,
// none is), but those of "stuck". The keywords named for a fault get
// answers with it.
class FakeQueue {
 public:
  HttpPostResult Answer(const JsonRequest& request) {
    std::lock_guard lock(mutex_);
    authorizations.insert(request.Authorization);
    urls.push_back(request.Url);
    json tasks = json::array();
    if (request.Url.ends_with("/task_post")) {
      const json posted = json::parse(request.Body);
      post_sizes.push_back(static_cast<int>(posted.size()));
      for (const json& task : posted) {
        this->posted.push_back(task);
        const std::string keyword = task["keyword"];
        const std::string id = keyword == "bad_id"              ? "../task?x"
                               : keyword == "path_id"           ? "../../../../admin/x?y=1"
                               : keyword.starts_with("same_id") ? IdOf(0)
                                                                : IdOf(++count_);
        posts_[id] = task;
        tasks.push_back({{"id", id},
                         {"status_code", 20100},
                         {"status_message", "Task Created."},
                         {"cost", keyword == "negative_cost" ? json(-5.0)
                                  : keyword == "text_cost"   ? json("0.5")
                                                             : json(0.0006)},
                         {"data", {{"tag", task["tag"]}, {"keyword", keyword}}},
                         {"result", nullptr}});
      }
    } else if (request.Url.ends_with("/tasks_ready")) {
      json ready = json::array();
      for (const auto& [id, task] : posts_) {
        // Listed twice: the list is no promise of one entry per task.
        for (int twice = 0; twice < 2 && this->ready && task["keyword"] != "stuck"; ++twice) {
          ready.push_back({{"id", id}, {"se", "baidu"}});
        }
      }
      tasks.push_back({{"id", "r"}, {"status_code", 20000}, {"result", ready}});
    } else {
      tasks.push_back(Got(request.Url.substr(request.Url.rfind('/') + 1),
                          request.Url.find("/task_get/advanced/") != std::string::npos));
    }
    HttpPostResult result;
    result.completed = true;
    result.status = 200;
    result.body =
        json({{"status_code", 20000}, {"status_message", "Ok."}, {"tasks", tasks}}).dump();
    return result;
  }

  std::vector<int> post_sizes;
  std::set<std::string> authorizations;
  std::vector<std::string> urls;
  std::vector<json> posted;  // every task posted
  bool ready = true;

 private:
  json Got(const std::string& id, bool advanced) {
    const auto found = posts_.find(id);
    if (found == posts_.end()) {
      return {{"id", id}, {"status_code", 40401}, {"status_message", "Task Not Found."}};
    }
    const std::string keyword = found->second["keyword"];
    json data = {{"tag", found->second["tag"]}, {"keyword", keyword}};
    if (keyword == "failing") return {{"id", id}, {"status_code", 40501}, {"data", data}};
    if (!ready || keyword == "stuck") {
      return {{"id", id}, {"status_code", 40602}, {"data", data}};
    }
    // An AI Overview, in the advanced result of a task that asked for it,
    // citing addresses and a domain alone.
    json items = json::array();
    if (advanced && found->second.value("load_async_ai_overview", false) && keyword != "plain") {
      json refs = json::array();
      const std::string domains[] = {"o.net", "www.target.com", "o.org", "www.target.com"};
      for (int d = 0; d < 4; ++d) {
        if (d % 2 == 1 && keyword != "cited") continue;  // the site
        refs.push_back({{"domain", domains[d]}});
        if (d < 3) refs.back()["url"] = "https://" + domains[d] + "/Guide";
      }
      items.push_back({{"type", "ai_overview"}, {"references", refs}});
    }
    posts_.erase(found);
    // An ad naming the site before the organic results, which come last
    // first; the site at organic ranks 3 and 12.
    items.push_back({{"type", "paid"}, {"rank_group", 1}, {"domain", "www.target.com"}});
    for (int rank = 20; rank >= 1; --rank) {
      const bool target = rank == 3 || rank == 12;
      for (int copy = 0; copy < (target && keyword == "twice" ? 2 : 1); ++copy) {
        items.push_back({{"type", "organic"},
                         {"rank_group", rank == 3 && keyword == "wrap" ? 4294967299u : rank},
                         {"domain", target ? "www.target.com" : "other.net"},
                         {"url", (target ? "https://www.Target.com/R" : "https://o.net/") +
                                     std::to_string(rank)}});
      }
    }
    json result = {{{"keyword", keyword == "other_result" ? "blue" : keyword}, {"items", items}}};
    if (keyword == "null_result") result = nullptr;
    if (keyword == "empty_result") result = json::array();
    if (keyword == "other_tag") data["tag"] = "77";
    if (keyword == "other_keyword") data["keyword"] = "blue";
    return {{"id", keyword == "other_id" ? IdOf(555) : id},
            {"status_code", 20000},
            {"data", data},
            {"result", result}};
  }

  std::mutex mutex_;
  std::map<std::string, json> posts_;  // by task id, until collected
  int count_ = 0;
};

// The engine "百度手机" on DataForSEO's Baidu through `queue`, with
// `keywords`; on its Google with the answer row "百度手机AI" when `ai`.
TTheardParam& ServiceEngine(FakeQueue& queue, const std::vector<std::string>& keywords,
                            std::chrono::milliseconds bound = std::chrono::milliseconds(300),
                            bool ai = false) {
  TServiceSetting setting;
  setting.Kind = skDataForSeo;
  setting.Addresses = {"http://dfs.test"};
  setting.Login = "team";
  setting.Password = "secret";
  setting.EngineCode = ai ? "google" : "baidu";
  setting.QueueBound = bound;
  setting.PollInterval = std::chrono::milliseconds(10);
  Engines.clear();
  Engines.reserve(2);  // the answer row leaves the engine where it is
  TTheardParam& engine = Engines.emplace_back();
  engine.Name = Utf8ToCp936("百度手机");
  engine.Host = "www.target.com";
  engine.PerPage = 10;
  engine.MaxCount = 20;
  engine.RunDate = *EncodeDate(2026, 12, 13) + 0.5;
  engine.Done.store(true);
  engine.Service = std::make_shared<TSearchService>(setting, std::chrono::milliseconds(0),
                                                    std::chrono::minutes(1));
  engine.Service->ReplaceSend([&queue](const JsonRequest& r) { return queue.Answer(r); });
  engine.Keywords = std::make_unique<TStringList>();
  engine.Results = std::make_unique<TStringList>();
  for (const std::string& keyword : keywords) engine.Keywords->Add(keyword);
  if (ai) {
    TTheardParam& row = Engines.emplace_back();
    row.AnswerOf = 0;
    row.Keywords = std::make_unique<TStringList>(*engine.Keywords);
    row.Results = std::make_unique<TStringList>();
    engine.AnswerRow = 1;
  }
  return engine;
}

// Runs the engine's worker to its end; the lines it posted, in UTF-8.
std::string RunWorker(TTheardParam& engine) {
  TSeQryThread::BeginRun();
  BeginServiceRun();
  StopFlag.store(false);
  TSeQryThread::Create(0);
  while (!engine.Done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string lines;
  std::string line;
  while (MessageQueue.Take(line), !line.empty()) lines += Cp936ToUtf8(line) + "\n";
  return lines;
}

TEST(DataForSeoQueueTest, PostsAHundredAtATimeReadsOrganicRanksAndBoundsTheWait) {
  FakeQueue queue;
  std::vector<std::string> keywords;
  for (int i = 0; i < 249; ++i) keywords.push_back("kw" + std::to_string(i) + "-1-20");
  keywords.push_back("stuck");
  keywords.push_back("first-0-20");  // stop at the first hit: its page only
  TTheardParam& engine = ServiceEngine(queue, keywords);
  const std::string lines = RunWorker(engine);

  EXPECT_EQ(queue.post_sizes, (std::vector<int>{100, 100, 51}));
  EXPECT_EQ(queue.authorizations, std::set<std::string>{"Basic dGVhbTpzZWNyZXQ="});
  EXPECT_EQ((*engine.Results)[0], "3,12");
  EXPECT_EQ((*engine.Results)[248], "3,12");
  EXPECT_EQ((*engine.Results)[249], "");
  EXPECT_EQ((*engine.Results)[250], "3");
  EXPECT_EQ(RunFailures.Count(frServiceQueueTime), 1);
  const TServiceFigures figures = engine.Service->Figures();
  EXPECT_EQ(figures.Tasks, 251);
  EXPECT_EQ(figures.Failures, 1);
  EXPECT_NEAR(figures.Cost, 251 * 0.0006, 1e-9);
  EXPECT_NE(lines.find("没有完成 【百度手机】 的 【1】 个任务"), std::string::npos);
  Engines.clear();
}

TEST(DataForSeoQueueTest, AnAnswerThatIsNotTheTasksFailsItsKeywordWithTheReason) {
  FakeQueue queue;
  const std::vector<std::string> faults = {
      "other_id", "other_tag", "other_keyword", "other_result", "null_result", "empty_result",
      "wrap",     "same_id_a", "same_id_b",     "bad_id",       "twice",       "plain"};
  TTheardParam& engine = ServiceEngine(queue, faults);
  const std::string lines = RunWorker(engine);

  // One rank a place, however often the answer lists it.
  EXPECT_EQ((*engine.Results)[10], "3,12");
  EXPECT_EQ((*engine.Results)[11], "3,12");
  for (int i = 0; i < 10; ++i) EXPECT_EQ((*engine.Results)[i], "") << faults[i];
  EXPECT_EQ(RunFailures.Count(frServiceFailed), 10);
  for (const std::string& reason :
       {"回答的是另一个任务 " + IdOf(555), std::string("回答的是另一行的任务（tag 77）"),
        std::string("回答的是另一个关键字 blue"), std::string("结果是另一个关键字的 blue"),
        std::string("任务完成（Ok.）却没有结果"), std::string("rank_group 4294967299 不是名次"),
        "两个任务得到了同一个编号 " + IdOf(0),
        std::string("任务编号 ../task?x 不是 DataForSEO 的编号")}) {
    EXPECT_NE(lines.find("原因：搜索服务没能完成这次查询 【" + reason), std::string::npos)
        << reason;
  }
  // An id not of the service's shape never reaches an address.
  for (const std::string& url : queue.urls) EXPECT_EQ(url.find("task?x"), std::string::npos);
  Engines.clear();
}

// A task id that would lead a request to another path of the API fails its
// keyword at once, without waiting out the queue's bound of 45 minutes.
TEST(DataForSeoQueueTest, AnIdOfAnotherPathFailsItsKeywordAtOnce) {
  FakeQueue queue;
  TTheardParam& engine = ServiceEngine(queue, {"path_id", "plain"}, std::chrono::minutes(45));
  const auto start = std::chrono::steady_clock::now();
  const std::string lines = RunWorker(engine);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ((*engine.Results)[0], "");
  EXPECT_EQ((*engine.Results)[1], "3,12");
  EXPECT_NE(lines.find("原因：搜索服务没能完成这次查询 【任务编号 ../../../../admin/x?y=1 "
                       "不是 DataForSEO 的编号】"),
            std::string::npos)
      << lines;
  for (const std::string& url : queue.urls) EXPECT_EQ(url.find("admin"), std::string::npos);
  Engines.clear();
}

// A cost that is no non-negative number is left out of the sum, with a
// line naming the engine.
TEST(DataForSeoQueueTest, ACostThatIsNoNonNegativeNumberIsLeftOut) {
  FakeQueue queue;
  TTheardParam& engine = ServiceEngine(queue, {"negative_cost", "plain", "text_cost"});
  const std::string lines = RunWorker(engine);
  EXPECT_NEAR(engine.Service->Figures().Cost, 0.0006, 1e-12);
  EXPECT_EQ(engine.Service->Figures().Tasks, 3);
  EXPECT_NE(lines.find("搜索服务 【DataForSEO】 答复的 【2】 个 【百度手机】 任务的费用不是非负数"
                       "（如 【-5.0】 ），没有计入费用；请在 DataForSEO 的账户中核对实际费用..."),
            std::string::npos)
      << lines;
  EXPECT_EQ((*engine.Results)[0], "3,12");
  Engines.clear();
}

TEST(DataForSeoQueueTest, PaidTasksOutliveTheRunAndTheNextRunCollectsThemWithoutPosting) {
  testing::TempDir dir;
  const std::string workbook = dir.Write("关键字.xls", "");
  const std::string path = dir.Path("关键字-DataForSEO任务.json");
  FakeQueue queue;
  queue.ready = false;
  TTheardParam* engine =
      &ServiceEngine(queue, {"kw0", "kw1", "kw2"}, std::chrono::milliseconds(50));
  EXPECT_TRUE(KeptDataForSeoTasks.Open(path, workbook, LocalNow(), engine->RunDate).empty());
  std::string lines = RunWorker(*engine);
  EXPECT_EQ(RunFailures.Count(frServiceQueueTime), 3);
  EXPECT_NE(lines.find("已提交的 【3】 个 【百度手机】 任务的编号保存在 【" + path +
                       "】 中，下次查询时直接收取，不再重复付费"),
            std::string::npos);
  EXPECT_TRUE(KeptDataForSeoTasks.ForgetSettled().empty());
  const std::optional<std::string> written = ReadFileBytes(path, 1 << 20);
  ASSERT_TRUE(written);
  json kept = json::parse(*written);
  ASSERT_EQ(kept["tasks"].size(), 3u);
  EXPECT_EQ(kept["tasks"][1]["id"], IdOf(2));
  EXPECT_EQ(kept["tasks"][1]["keyword"], "kw1");
  EXPECT_EQ(kept["tasks"][1]["engine"], "百度手机");
  EXPECT_EQ(kept["tasks"][1]["location"], "China");
  EXPECT_EQ(kept["tasks"][1]["depth"], 20);
  EXPECT_EQ(kept["tasks"][1]["day"], "2026/12/13");
  EXPECT_EQ(kept["tasks"][1]["ai_overview"], false);

  // The next run of the day: a task the service no longer knows is posted
  // again, one of another day or older than the service keeps is dropped,
  // an id of another shape fails its keyword.
  const auto add = [&kept](const std::string& id, const std::string& keyword,
                           const std::string& day, double posted) {
    json task = kept["tasks"][0];
    task["id"] = id;
    task["keyword"] = keyword;
    task["day"] = day;
    task["posted"] = FormatDateYmd(posted) + " " + FormatTimeHms(posted);
    task.erase("ai_overview");  // as files of earlier versions
    kept["tasks"].push_back(task);
  };
  add(IdOf(404), "kw3", "2026/12/13", LocalNow());
  add("../x", "kw4", "2026/12/13", LocalNow());
  add(IdOf(405), "kw5", "2026/12/12", LocalNow() - 1);
  add(IdOf(406), "kw6", "2026/12/13", LocalNow() - 31);
  dir.Write("关键字-DataForSEO任务.json", kept.dump());
  queue.ready = true;
  engine = &ServiceEngine(queue, {"kw0", "kw1", "kw2", "kw3", "kw4", "kw5", "kw6"});
  lines.clear();
  for (const std::string& line :
       KeptDataForSeoTasks.Open(path, workbook, LocalNow(), engine->RunDate)) {
    lines += Cp936ToUtf8(line) + "\n";
  }
  lines += RunWorker(*engine);
  EXPECT_EQ(queue.post_sizes, (std::vector<int>{3, 3}));  // kw3, kw5, kw6
  for (int i : {0, 1, 2, 3, 5, 6}) EXPECT_EQ((*engine->Results)[i], "3,12") << i;
  EXPECT_EQ((*engine->Results)[4], "");
  for (const std::string& url : queue.urls) EXPECT_EQ(url.find("../x"), std::string::npos);
  const std::string file = "DataForSEO 任务文件 【" + path + "】 中有 【1】 个任务";
  for (const std::string& said :
       {file + "提交已超过 【30】 天，DataForSEO 不再保留其结果，已从文件中删除...",
        file + "是为 【2026/12/12】 提交的，它们的排名不能写入今天的行，已从文件中删除...",
        std::string("正在收取上次提交到搜索服务 【DataForSEO】 的 【百度手机】 的 【5】 个任务"),
        std::string("已找不到上次提交的 【1】 个 【百度手机】 任务"),
        std::string("原因：搜索服务没能完成这次查询 【任务编号 ../x 不是 DataForSEO 的编号】")}) {
    EXPECT_NE(lines.find(said), std::string::npos) << said << "\n" << lines;
  }
  // Once the workbook holds the answers, nothing is left to keep.
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(KeptDataForSeoTasks.ForgetSettled().empty());
  EXPECT_FALSE(std::filesystem::exists(path));

  // A file that cannot be read is set aside, never written over.
  dir.Write("关键字-DataForSEO任务.json", "{\"tasks\": [");
  const std::vector<std::string> aside =
      KeptDataForSeoTasks.Open(path, workbook, LocalNow(), engine->RunDate);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(
      Cp936ToUtf8(aside[0]).find("无法读取，已改名为 【" + dir.Path("关键字-DataForSEO任务.损坏-")),
      std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
  KeptDataForSeoTasks.Open("", "", LocalNow(), engine->RunDate);
  Engines.clear();
}

// With an answer row, tasks ask for the AI Overview, are kept as such and
// are collected from the advanced result: the row's cell is the site's
// places among its sources, "?" for others only, "-" without an overview,
// empty for a failed task; the organic row keeps its ranks and address.
TEST(DataForSeoQueueTest, TheAiOverviewFillsTheAnswerRow) {
  testing::TempDir dir;
  FakeQueue queue;
  TTheardParam& engine = ServiceEngine(queue, {"cited", "elsewhere", "plain", "failing"},
                                       std::chrono::milliseconds(300), true);
  KeptDataForSeoTasks.Open(dir.Path("t.json"), dir.Write("k.xls", ""), LocalNow(), engine.RunDate);
  const std::string lines = RunWorker(engine);
  EXPECT_EQ(json::parse(*ReadFileBytes(dir.Path("t.json"), 1 << 20))["tasks"][0]["ai_overview"],
            true);
  KeptDataForSeoTasks.Open("", "", LocalNow(), engine.RunDate);
  EXPECT_EQ(queue.posted[0]["load_async_ai_overview"], true);
  for (const std::string& url : queue.urls) EXPECT_EQ(url.find("/regular/"), std::string::npos);
  const std::vector<std::string> cells = {"2,4", "?", "-", ""};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ((*Engines[1].Results)[i], cells[i]) << i;
    EXPECT_EQ(engine.Details[i].Address, i < 3 ? "https://www.Target.com/R3" : "") << i;
  }
  EXPECT_EQ(Engines[1].Details[0].Address, "https://www.target.com/Guide");
  EXPECT_NE(lines.find(" 【www.target.com】 是第 【2,4】 个引用来源（共 【4】 个）..."),
            std::string::npos);
  Engines.clear();
}

// An overview whose own list of references is empty cites what its
// paragraphs cite, in their order, each address once: never "-" for an
// overview that names its sources only there.
TEST(DataForSeoAnswerTest, AnOverviewCitesItsParagraphsReferencesWhenItListsNoneOfItsOwn) {
  const json ref_a = {{"type", "ai_overview_reference"}, {"url", "https://a.org/x"}};
  const json ref_b = {{"type", "ai_overview_reference"}, {"domain", "www.target.com"}};
  const json overview = {{"type", "ai_overview"},
                         {"references", json::array()},
                         {"items",
                          {{{"type", "ai_overview_element"}, {"references", {ref_a, ref_b}}},
                           {{"type", "ai_overview_element"}, {"references", {ref_a}}}}}};
  const json body = {{"status_code", 20000},
                     {"tasks",
                      {{{"id", "x"},
                        {"status_code", 20000},
                        {"result", {{{"keyword", "k"}, {"items", {overview}}}}}}}}};
  const TServiceAnswer answer = ReadDataForSeoAnswer(body.dump());
  ASSERT_EQ(answer.Tasks.size(), 1u);
  const TTaskAnswer& task = answer.Tasks[0];
  EXPECT_TRUE(task.AiOverviewShown);
  ASSERT_EQ(task.AiSources.size(), 2u);
  EXPECT_EQ(AnswerCell(task.AiSources, "www.target.com").Text, "2");
  EXPECT_EQ(AnswerCell(task.AiSources, "a.org").Address, "https://a.org/x");
}

}  // namespace
}  // namespace korvan
