// The worker's way through DataForSEO's queue: the keywords posted as
// tasks, up to kTasksPerPost a post, then collected as tasks_ready lists
// them, until every task is answered or the queue's bound has passed.
#include <algorithm>
#include <map>
#include <thread>

#include "platform/sys/codepage.h"
#include "query/dataforseo_answer.h"
#include "query/engine_blocks.h"
#include "query/esc_key_thread.h"
#include "query/messages.h"
#include "query/query_thread.h"
#include "query/search_service.h"
#include "query/thread_strings.h"

namespace korvan {

namespace {

using Clock = std::chrono::steady_clock;

// DataForSEO reads at most this many results of a task.
constexpr int kMostDepth = 700;
// How often a waiting engine says it still waits.
constexpr auto kWaitingLineEvery = std::chrono::minutes(1);

bool StopRequested() { return StopFlag.load(std::memory_order_acquire); }

// A posted keyword line, waiting for its task.
struct TWaitingTask {
  int Line = 0;
  std::string Keyword;  // code page 936
  std::uint16_t Limit = 0;
  bool StopAtFirst = false;
  Clock::time_point Posted;
};

// "HTTP 401：words" or "40501：words": what the service said.
std::string ServiceWords(long http_status, int status_code, const std::string& message) {
  std::string words =
      status_code != 0 ? std::to_string(status_code) : "HTTP " + std::to_string(http_status);
  if (!message.empty()) words += Cp936Text("：") + Utf8ToCp936(message);
  return words;
}

}  // namespace

TFailReason TSeQryThread::QueryByDataForSeo() {
  TSearchService& service = *engine_.Service;
  const TServiceSetting& setting = service.Setting();
  std::string base =
      setting.Addresses.empty() ? std::string(kDataForSeoAddress) : setting.Addresses[0];
  if (base.ends_with("/v3")) base.resize(base.size() - 3);  // the API's version given with it
  base += "/v3/serp/" + setting.EngineCode + "/organic/";
  const std::string service_name(ServiceName(setting.Kind));
  const int per_page = engine_.PerPage > 0 ? engine_.PerPage : 10;

  const std::string authorization = service.Authorization();
  const auto send = [&](const std::string& method, const std::string& url, std::string body) {
    JsonRequest request;
    request.Method = method;
    request.Url = url;
    request.Body = std::move(body);
    request.Authorization = authorization;
    request.LimitMs = setting.TimeoutMs;
    request.MaxAnswerBytes = kMaxBodyBytes;
    return service.Request(request);
  };
  // Keyword line `line` failed: message 6, its reason, a failure of the service.
  const auto fail = [&](int line, TFailReason reason, const std::string& detail,
                        const std::string& keyword) {
    Post(BuildMessage(msgFetchFailed, {engine_.Name, keyword, "1"}));
    Post(ThroughService(ReasonLine(reason, detail), service_name));
    reasons_[line] = reason;
    service.Count(0, 0, 1, 0);
  };
  // A refusal of the account stops the engine with one line; the keywords
  // not answered yet fail for it.
  const auto refused = [&](const HttpPostResult& answer, const TServiceAnswer& read) {
    int code = read.StatusCode;
    std::string message = read.StatusMessage;
    // An envelope whose every task is refused so says it of the tasks.
    const auto refusal = [](const TTaskAnswer& t) {
      return IsLoginRefusal(0, t.StatusCode) || IsAccountRefusal(0, t.StatusCode);
    };
    if (!read.Tasks.empty() && std::all_of(read.Tasks.begin(), read.Tasks.end(), refusal)) {
      code = read.Tasks.front().StatusCode;
      message = read.Tasks.front().StatusMessage;
    }
    const bool login = IsLoginRefusal(answer.status, code);
    if (!login && !IsAccountRefusal(answer.status, code)) return frNone;
    const TFailReason reason = login ? frServiceLogin : frServiceAccount;
    Post(Cp936Text("搜索服务") + WrapArgument(service_name) + Cp936Text("拒绝了") +
         WrapArgument(engine_.Name) +
         Cp936Text(login ? "的 服务账号 或 服务密码（" : "的查询，账户余额不足或没有权限（") +
         ServiceWords(answer.status, code, message) +
         Cp936Text(login ? "），请改正 配置.ini 中 [" : "），请充值或检查账户；[") + engine_.Name +
         Cp936Text(login ? "] 一节的 服务账号 和 服务密码；本次查询不再使用它..."
                         : "] 本次查询不再使用它..."));
    EngineBlocks.StopByService(engine_.Name, reason);
    service.Count(0, 0, 1, 0);
    return reason;
  };
  // Records what a task's answer says of its keyword; false while it waits.
  const auto settle = [&](const TWaitingTask& task, const TTaskAnswer& answer) {
    if (answer.StatusCode == kDfsTaskInQueue || answer.StatusCode == kDfsTaskHanded) return false;
    if (answer.StatusCode != kDfsOk && answer.StatusCode != kDfsNoResults) {
      fail(task.Line, frServiceFailed, ServiceWords(0, answer.StatusCode, answer.StatusMessage),
           task.Keyword);
      return true;
    }
    std::vector<TServiceRank> hits;
    for (const TSerpItem& item : answer.Organic) {
      if (item.RankGroup > task.Limit || engine_.Host.empty()) continue;
      if (item.Url.find(engine_.Host) == std::string::npos &&
          item.Domain.find(engine_.Host) == std::string::npos) {
        continue;
      }
      hits.push_back({item.RankGroup, (item.RankGroup - 1) / per_page + 1,
                      (item.RankGroup - 1) % per_page + 1});
    }
    std::sort(hits.begin(), hits.end(),
              [](const TServiceRank& a, const TServiceRank& b) { return a.Rank < b.Rank; });
    // With stop-at-first, only the ranks on the page of the first hit.
    if (task.StopAtFirst && !hits.empty()) {
      const int first_page = hits.front().PageNo;
      std::erase_if(hits, [first_page](const TServiceRank& r) { return r.PageNo != first_page; });
    }
    if (hits.empty()) {
      Post(BuildMessage(msgNotFound,
                        {engine_.Name, task.Keyword, std::to_string(task.Limit), engine_.Host}));
      engine_.Results->Put(task.Line, "?");
    } else {
      RecordServiceRanks(task.Line, task.Keyword, hits);
    }
    return true;
  };

  // Post the keywords.
  std::map<std::string, TWaitingTask> waiting;  // by task id
  const TStringList& keywords = *engine_.Keywords;
  std::vector<TWaitingTask> batch;
  std::vector<TSerpTask> tasks;
  for (int i = 0; i < keywords.Count(); ++i) {
    TWaitingTask task;
    task.Line = i;
    TKeywordLine line = ReadKeywordLine(i);
    task.Keyword = std::move(line.Keyword);
    task.Limit = line.Limit;
    task.StopAtFirst = line.StopAtFirst;
    if (task.Keyword.empty()) {
      // Nothing to ask.
    } else if (task.Limit == 0) {
      Post(BuildMessage(msgNotFound, {engine_.Name, task.Keyword, "0", engine_.Host}));
      engine_.Results->Put(i, "?");
    } else {
      TSerpTask serp;
      serp.Keyword = Cp936ToUtf8(task.Keyword);
      serp.Depth = std::min(kMostDepth, (task.Limit + 9) / 10 * 10);
      serp.Mobile = setting.Mobile;
      serp.Location = setting.Location;
      // Baidu's tasks take China without a location of their own; every
      // task asks for the results in Chinese, as the users read them.
      if (serp.Location.empty() && setting.EngineCode == "baidu") serp.Location = "China";
      serp.Language = "Chinese (Simplified)";
      serp.Tag = std::to_string(i);
      tasks.push_back(std::move(serp));
      batch.push_back(std::move(task));
    }
    if (batch.empty() ||
        (static_cast<int>(batch.size()) < kTasksPerPost && i + 1 < keywords.Count())) {
      continue;
    }
    if (StopRequested()) return frInterrupted;
    Post(Cp936Text("正在向搜索服务") + WrapArgument(service_name) + Cp936Text("提交") +
         WrapArgument(engine_.Name) + Cp936Text("的") + WrapArgument(std::to_string(batch.size())) +
         Cp936Text("个关键字..."));
    const HttpPostResult answer = send("POST", base + "task_post", TaskPostBody(tasks));
    service.Count(1, 0, 0, 0);
    const TServiceAnswer read = ReadDataForSeoAnswer(answer.body);
    if (const TFailReason refusal = refused(answer, read); refusal != frNone) return refusal;
    const Clock::time_point posted = Clock::now();
    for (std::size_t t = 0; t < batch.size(); ++t) {
      TWaitingTask& task = batch[t];
      task.Posted = posted;
      // Tasks come back in the order posted, each with its tag.
      const TTaskAnswer* set = nullptr;
      for (const TTaskAnswer& one : read.Tasks) {
        if (one.Tag == tasks[t].Tag) set = &one;
      }
      if (set == nullptr && read.Tasks.size() == batch.size()) set = &read.Tasks[t];
      service.Count(0, 1, 0, set != nullptr ? set->Cost : 0);
      const bool created = set != nullptr && !set->Id.empty() &&
                           (set->StatusCode == kDfsTaskCreated || set->StatusCode == kDfsOk);
      if (created) {
        waiting.emplace(set->Id, std::move(task));
        continue;
      }
      if (!answer.completed) {
        fail(task.Line, frServiceUnreachable, answer.error, task.Keyword);
      } else {
        fail(task.Line,
             IsRateLimit(answer.status, read.StatusCode) ? frServiceBusy : frServiceFailed,
             set != nullptr ? ServiceWords(0, set->StatusCode, set->StatusMessage)
                            : ServiceWords(answer.status, read.StatusCode, read.StatusMessage),
             task.Keyword);
      }
    }
    batch.clear();
    tasks.clear();
  }

  // Collect them as they are ready.
  Clock::time_point next_poll = Clock::now();
  Clock::time_point waiting_line = Clock::now() + kWaitingLineEvery;
  const auto oldest = [&waiting] {
    return std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
      return a.second.Posted < b.second.Posted;
    });
  };
  while (!waiting.empty()) {
    if (Clock::now() >= oldest()->second.Posted + setting.QueueBound) {
      const auto minutes =
          std::chrono::duration_cast<std::chrono::minutes>(setting.QueueBound).count();
      Post(Cp936Text("搜索服务") + WrapArgument(service_name) + Cp936Text("在") +
           WrapArgument(std::to_string(minutes)) + Cp936Text("分钟内没有完成") +
           WrapArgument(engine_.Name) + Cp936Text("的") +
           WrapArgument(std::to_string(waiting.size())) +
           Cp936Text("个任务，它们计为查询失败，请稍后选择失败重查..."));
      for (const auto& [id, task] : waiting) reasons_[task.Line] = frServiceQueueTime;
      service.Count(0, 0, static_cast<int>(waiting.size()), 0);
      return frNone;
    }
    while (Clock::now() < next_poll) {
      if (StopRequested()) return frInterrupted;
      std::this_thread::sleep_until(
          std::min(next_poll, Clock::now() + std::chrono::milliseconds(100)));
    }
    if (StopRequested()) return frInterrupted;
    if (Clock::now() >= waiting_line) {
      Post(Cp936Text("正在等待搜索服务") + WrapArgument(service_name) + Cp936Text("完成") +
           WrapArgument(engine_.Name) + Cp936Text("的") +
           WrapArgument(std::to_string(waiting.size())) + Cp936Text("个任务..."));
      waiting_line = Clock::now() + kWaitingLineEvery;
    }
    std::vector<std::string> ready;
    const HttpPostResult answer = send("GET", base + "tasks_ready", std::string());
    service.Count(1, 0, 0, 0);
    const TServiceAnswer read = ReadDataForSeoAnswer(answer.body);
    if (const TFailReason refusal = refused(answer, read); refusal != frNone) return refusal;
    for (const TTaskAnswer& one : read.Tasks) {
      for (const std::string& id : one.ReadyIds) {
        if (waiting.count(id) != 0) ready.push_back(id);
      }
    }
    // A task the list does not name is asked for directly, one a round,
    // the oldest first, in case it was listed to another reader.
    const bool listed = !ready.empty();
    if (!listed) ready.push_back(oldest()->first);
    bool progress = false;
    for (const std::string& id : ready) {
      if (StopRequested()) return frInterrupted;
      const auto task = waiting.find(id);
      if (task == waiting.end()) continue;  // listed twice, and settled
      const HttpPostResult got = send("GET", base + "task_get/regular/" + id, std::string());
      service.Count(1, 0, 0, 0);
      const TServiceAnswer result = ReadDataForSeoAnswer(got.body);
      if (const TFailReason refusal = refused(got, result); refusal != frNone) return refusal;
      if (!got.completed || result.Tasks.empty()) continue;  // asked again next round
      if (settle(task->second, result.Tasks.front())) {
        waiting.erase(task);
        progress = true;
      }
    }
    next_poll =
        Clock::now() + (progress && listed ? Clock::duration::zero() : setting.PollInterval);
  }
  return frNone;
}

}  // namespace korvan
