// The worker's way through DataForSEO's queue, with the service played by
// a function in place of the HTTP request: posts of at most 100 tasks, ranks
// from organic items only, and the keywords whose tasks outlast the queue's
// bound fail for it.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/codepage.h"
#include "query/esc_key_thread.h"
#include "query/fail_reasons.h"
#include "query/query_thread.h"
#include "query/search_service.h"
#include "query/thread_strings.h"

namespace korvan {
namespace {

using nlohmann::json;

// A queue where every task is ready at once, but those of "stuck".
class FakeQueue {
 public:
  HttpPostResult Answer(const JsonRequest& request) {
    std::lock_guard lock(mutex_);
    authorizations.insert(request.Authorization);
    json tasks = json::array();
    if (request.Url.ends_with("/task_post")) {
      const json posted = json::parse(request.Body);
      post_sizes.push_back(static_cast<int>(posted.size()));
      for (const json& task : posted) {
        const std::string id = "id-" + task["tag"].get<std::string>();
        keywords_[id] = task["keyword"];
        tasks.push_back({{"id", id},
                         {"status_code", 20100},
                         {"status_message", "Task Created."},
                         {"cost", 0.0006},
                         {"data", {{"tag", task["tag"]}}},
                         {"result", nullptr}});
      }
    } else if (request.Url.ends_with("/tasks_ready")) {
      json ready = json::array();
      for (const auto& [id, keyword] : keywords_) {
        // Listed twice: the list is no promise of one entry per task.
        for (int twice = 0; twice < 2 && keyword != "stuck"; ++twice) {
          ready.push_back({{"id", id}, {"se", "baidu"}});
        }
      }
      tasks.push_back({{"id", "r"}, {"status_code", 20000}, {"result", ready}});
    } else {
      const std::string id = request.Url.substr(request.Url.rfind('/') + 1);
      const std::string keyword = keywords_.at(id);
      if (keyword == "stuck") {
        tasks.push_back({{"id", id}, {"status_code", 40602}, {"status_message", "Task In Queue."}});
      } else {
        keywords_.erase(id);
        // An ad naming the site before the organic results, which come
        // last first; the site at organic ranks 3 and 12.
        json items = {{{"type", "paid"}, {"rank_group", 1}, {"domain", "www.target.com"}}};
        for (int rank = 20; rank >= 1; --rank) {
          const bool target = rank == 3 || rank == 12;
          items.push_back({{"type", "organic"},
                           {"rank_group", rank},
                           {"rank_absolute", rank + 1},
                           {"domain", target ? "www.target.com" : "other.net"},
                           {"url", "http://www.baidu.com/link?url=" + std::to_string(rank)}});
        }
        tasks.push_back({{"id", id}, {"status_code", 20000}, {"result", {{{"items", items}}}}});
      }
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

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> keywords_;  // by task id, until collected
};

TEST(DataForSeoQueueTest, PostsAHundredAtATimeReadsOrganicRanksAndBoundsTheWait) {
  FakeQueue queue;
  TServiceSetting setting;
  setting.Kind = skDataForSeo;
  setting.Addresses = {"http://dfs.test"};
  setting.Login = "team";
  setting.Password = "secret";
  setting.EngineCode = "baidu";
  setting.QueueBound = std::chrono::milliseconds(300);
  setting.PollInterval = std::chrono::milliseconds(10);
  Engines.clear();
  TTheardParam& engine = Engines.emplace_back();
  engine.Name = Utf8ToCp936("百度手机");
  engine.Host = "www.target.com";
  engine.PerPage = 10;
  engine.MaxCount = 10;
  engine.Done.store(true);
  engine.Service = std::make_shared<TSearchService>(setting, std::chrono::milliseconds(0),
                                                    std::chrono::minutes(1));
  engine.Service->ReplaceSend([&queue](const JsonRequest& r) { return queue.Answer(r); });
  engine.Keywords = std::make_unique<TStringList>();
  engine.Results = std::make_unique<TStringList>();
  for (int i = 0; i < 249; ++i) engine.Keywords->Add("kw" + std::to_string(i) + "-1-20");
  engine.Keywords->Add("stuck");
  engine.Keywords->Add("first-0-20");  // stop at the first hit: its page only

  TSeQryThread::BeginRun();
  StopFlag.store(false);
  TSeQryThread::Create(0);
  while (!engine.Done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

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
  std::string line;
  bool told = false;
  while (MessageQueue.Take(line), !line.empty()) {
    told = told ||
           Cp936ToUtf8(line).find("没有完成 【百度手机】 的 【1】 个任务") != std::string::npos;
  }
  EXPECT_TRUE(told);
  Engines.clear();
}

}  // namespace
}  // namespace korvan
