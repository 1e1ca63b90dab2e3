// The walk through DataForSEO's queue: the tasks an earlier run posted for
// the same questions collected first (services/dataforseo_kept_tasks.h), the
// other keywords posted as tasks, up to kTasksPerPost a post, their ids kept
// on disk at once, then collected as tasks_ready lists them, until every
// task is answered or the queue's bound has passed. An answer is checked
// against its task before it gives a rank. An engine with an AI answer row
// asks for Google's AI Overview too and collects the advanced result, whose
// overview item gives the row's cell.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "platform/http/http_client.h"
#include "platform/sys/clock.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "query/engine_blocks.h"
#include "query/esc_key_thread.h"
#include "query/messages.h"
#include "query/thread_strings.h"
#include "services/dataforseo_answer.h"
#include "services/dataforseo_kept_tasks.h"
#include "services/search_service.h"
#include "services/service_walks.h"

namespace korvan {

namespace {

using Clock = std::chrono::steady_clock;

// DataForSEO reads at most this many results of a task.
constexpr int kMostDepth = 700;
// How often a waiting engine says it still waits.
constexpr auto kWaitingLineEvery = std::chrono::minutes(1);

bool StopRequested() { return StopFlag.load(std::memory_order_acquire); }

// The depth a task reads for a keyword's result limit.
int DepthFor(std::uint16_t limit) { return std::min(kMostDepth, (limit + 9) / 10 * 10); }

// A keyword line asked through a task, and the task that asks it.
struct TWaitingTask {
  int Line = 0;
  std::string Keyword;  // code page 936
  std::uint16_t Limit = 0;
  bool StopAtFirst = false;
  TSerpTask Serp;  // what its task asks
  Clock::time_point Posted;
};

// "HTTP 401：words" or "40501：words": what the service said.
std::string ServiceWords(long http_status, int status_code, const std::string& message) {
  std::string words =
      status_code != 0 ? std::to_string(status_code) : "HTTP " + std::to_string(http_status);
  if (!message.empty()) words += Cp936Text("：") + Utf8ToCp936(message);
  return words;
}

// Whether a post's answer for a task says the task was set.
bool IsCreated(const TTaskAnswer* set) {
  return set != nullptr && !set->Id.empty() &&
         (set->StatusCode == kDfsTaskCreated || set->StatusCode == kDfsOk);
}

// The line that says where `host` stands among the sources keyword's AI
// Overview cites (`cell` read from them), on the answer row `row`.
std::string AiOverviewLine(const std::string& row, const std::string& keyword,
                           const std::string& host, const TTaskAnswer& answer,
                           const TAnswerCell& cell) {
  const std::string sources = WrapArgument(std::to_string(answer.AiSources.size()));
  if (!answer.AiOverviewShown) {
    return WrapArgument(row) + Cp936Text("关键词") + WrapArgument(keyword) +
           Cp936Text("的搜索结果中没有AI概览...");
  }
  if (cell.Text == "-") {
    return WrapArgument(row) + Cp936Text("关键词") + WrapArgument(keyword) +
           Cp936Text("的AI概览没有列出引用来源...");
  }
  if (cell.Text == "?") {
    return WrapArgument(row) + Cp936Text("关键词") + WrapArgument(keyword) +
           Cp936Text("的AI概览引用了") + sources + Cp936Text("个来源，其中没有") +
           WrapArgument(host) + "...";
  }
  return Cp936Text("在") + WrapArgument(row) + Cp936Text("关键词") + WrapArgument(keyword) +
         Cp936Text("的AI概览中，") + WrapArgument(host) + Cp936Text("是第") +
         WrapArgument(cell.Text) + Cp936Text("个引用来源（共") + sources + Cp936Text("个）...");
}

// The words of a task id that is not of the service's shape.
std::string NoTaskIdWords(const std::string& id) {
  return Utf8ToCp936("任务编号 " + ServiceText(id) + " 不是 DataForSEO 的编号");
}

}  // namespace

TFailReason TDataForSeoWalk::Run(TServiceWalkContext& worker) {
  TTheardParam& engine = worker.Engine();
  TSearchService& service = *engine.Service;
  const TServiceSetting& setting = service.Setting();
  std::string base =
      setting.Addresses.empty() ? std::string(kDataForSeoAddress) : setting.Addresses[0];
  if (base.ends_with("/v3")) base.resize(base.size() - 3);  // the API's version given with it
  base += "/v3/serp/" + setting.EngineCode + "/organic/";
  const std::string service_name(ServiceName(setting.Kind));
  const int per_page = engine.PerPage > 0 ? engine.PerPage : 10;
  // The AI Overview is asked for when the engine has a row for it.
  const bool asks_ai = engine.AnswerRow >= 0;
  const std::string answer_row = asks_ai && engine.AnswerRow < static_cast<int>(Engines.size())
                                     ? Engines[engine.AnswerRow].Name
                                     : engine.Name + "AI";
  const std::string day = FormatDateYmd(engine.RunDate);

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
    worker.Post(BuildMessage(msgFetchFailed, {engine.Name, keyword, "1"}));
    worker.Post(ThroughService(ReasonLine(reason, detail), service_name));
    worker.NoteReason(line, reason);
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
    worker.Post(
        Cp936Text("搜索服务") + WrapArgument(service_name) + Cp936Text("拒绝了") +
        WrapArgument(engine.Name) +
        Cp936Text(login ? "的 服务账号 或 服务密码（" : "的查询，账户余额不足或没有权限（") +
        ServiceWords(answer.status, code, message) +
        Cp936Text(login ? "），请改正 配置.ini 中 [" : "），请充值或检查账户；[") + engine.Name +
        Cp936Text(login ? "] 一节的 服务账号 和 服务密码；本次查询不再使用它..."
                        : "] 本次查询不再使用它..."));
    EngineBlocks.StopByService(engine.Name, reason);
    service.Count(0, 0, 1, 0);
    return reason;
  };
  // Records what the answer of task `id` says of its keyword; false while
  // the task waits. An answer that is not the task's fails the keyword.
  const auto settle = [&](const std::string& id, const TWaitingTask& task,
                          const TTaskAnswer& answer) {
    const std::string wrong = AnswerMismatch(answer, id, task.Serp);
    if (wrong.empty() &&
        (answer.StatusCode == kDfsTaskInQueue || answer.StatusCode == kDfsTaskHanded)) {
      return false;
    }
    KeptDataForSeoTasks.Settle(id);
    if (!wrong.empty()) {
      fail(task.Line, frServiceFailed, Utf8ToCp936(wrong), task.Keyword);
      return true;
    }
    if (answer.StatusCode != kDfsOk && answer.StatusCode != kDfsNoResults) {
      fail(task.Line, frServiceFailed, ServiceWords(0, answer.StatusCode, answer.StatusMessage),
           task.Keyword);
      return true;
    }
    std::vector<TServiceRank> hits;
    const TSerpItem* first = nullptr;  // the site's best ranked result
    for (const TSerpItem& item : answer.Organic) {
      if (item.RankGroup > task.Limit || engine.Host.empty()) continue;
      if (item.Url.find(engine.Host) == std::string::npos &&
          item.Domain.find(engine.Host) == std::string::npos) {
        continue;
      }
      const int rank = static_cast<int>(item.RankGroup);  // within the 16-bit limit
      hits.push_back({rank, (rank - 1) / per_page + 1, (rank - 1) % per_page + 1});
      if (first == nullptr || item.RankGroup < first->RankGroup) first = &item;
    }
    // One rank a place, however often the answer lists it.
    std::sort(hits.begin(), hits.end(),
              [](const TServiceRank& a, const TServiceRank& b) { return a.Rank < b.Rank; });
    hits.erase(
        std::unique(hits.begin(), hits.end(),
                    [](const TServiceRank& a, const TServiceRank& b) { return a.Rank == b.Rank; }),
        hits.end());
    // With stop-at-first, only the ranks on the page of the first hit.
    if (task.StopAtFirst && !hits.empty()) {
      const int first_page = hits.front().PageNo;
      std::erase_if(hits, [first_page](const TServiceRank& r) { return r.PageNo != first_page; });
    }
    if (hits.empty()) {
      worker.Post(BuildMessage(
          msgNotFound, {engine.Name, task.Keyword, std::to_string(task.Limit), engine.Host}));
      engine.Results->Put(task.Line, "?");
    } else {
      worker.RecordServiceRanks(task.Line, task.Keyword, hits);
      worker.NoteAddress(task.Line, first->Address);
    }
    if (task.Serp.AiOverview && asks_ai) {
      const TAnswerCell cell = AnswerCell(answer.AiSources, engine.Host, answer.AiOverviewShown);
      worker.RecordAiAnswer(task.Line, cell);
      worker.Post(AiOverviewLine(answer_row, task.Keyword, engine.Host, answer, cell));
    }
    return true;
  };
  // Asks for the answer of task `id`. A task the service does not know is
  // settled as failed, or left to the caller when `unknown_left`.
  enum class TGot : std::uint8_t { kSettled, kWaits, kUnknown, kNoAnswer };
  TFailReason refusal = frNone;
  const auto collect = [&](const std::string& id, const TWaitingTask& task, bool unknown_left) {
    const std::string_view result_path =
        task.Serp.AiOverview ? kDfsAdvancedResult : kDfsRegularResult;
    const HttpPostResult got = send("GET", base + std::string(result_path) + id, std::string());
    service.Count(1, 0, 0, 0);
    const TServiceAnswer result = ReadDataForSeoAnswer(got.body);
    refusal = refused(got, result);
    if (refusal != frNone || !got.completed || result.Tasks.empty()) return TGot::kNoAnswer;
    const TTaskAnswer& answer = result.Tasks.front();
    if (unknown_left && answer.Id == id && answer.StatusCode == kDfsTaskNotFound) {
      return TGot::kUnknown;
    }
    return settle(id, task, answer) ? TGot::kSettled : TGot::kWaits;
  };

  // The tasks waiting for their answers, by id; a second task under one id
  // fails both, and any later one.
  std::map<std::string, TWaitingTask> waiting;
  std::set<std::string> shared_ids;
  const auto await = [&](const std::string& id, TWaitingTask task) {
    const auto first = waiting.find(id);
    if (first == waiting.end() && shared_ids.count(id) == 0) {
      waiting.emplace(id, std::move(task));
      return;
    }
    const std::string words = Utf8ToCp936("两个任务得到了同一个编号 " + ServiceText(id));
    if (first != waiting.end()) {
      fail(first->second.Line, frServiceFailed, words, first->second.Keyword);
      waiting.erase(first);
    }
    fail(task.Line, frServiceFailed, words, task.Keyword);
    shared_ids.insert(id);
    KeptDataForSeoTasks.Settle(id);
  };
  // What the file of kept tasks says of task `id` asking `serp`.
  const auto kept_of = [&](const std::string& id, const TSerpTask& serp) {
    TKeptTask kept;
    kept.Id = id;
    kept.Engine = engine.Name;
    kept.Se = setting.EngineCode;
    kept.Keyword = serp.Keyword;
    kept.Mobile = serp.Mobile;
    kept.Location = serp.Location;
    kept.Depth = serp.Depth;
    kept.Tag = serp.Tag;
    kept.Day = day;
    kept.AiOverview = serp.AiOverview;
    kept.Posted = LocalNow();
    return kept;
  };

  // The keywords to ask; those a task posted earlier asks wait for it.
  std::vector<TWaitingTask> to_post;
  int kept = 0;
  const TStringList& keywords = *engine.Keywords;
  for (int i = 0; i < keywords.Count(); ++i) {
    TWaitingTask task;
    task.Line = i;
    TKeywordLine line = worker.ReadKeywordLine(i);
    task.Keyword = std::move(line.Keyword);
    task.Limit = line.Limit;
    task.StopAtFirst = line.StopAtFirst;
    if (task.Keyword.empty()) continue;  // nothing to ask
    if (task.Limit == 0) {
      worker.Post(BuildMessage(msgNotFound, {engine.Name, task.Keyword, "0", engine.Host}));
      engine.Results->Put(i, "?");
      continue;
    }
    TSerpTask& serp = task.Serp;
    serp.Keyword = Cp936ToUtf8(task.Keyword);
    serp.Depth = DepthFor(task.Limit);
    serp.Mobile = setting.Mobile;
    serp.Location = setting.Location;
    // Baidu's tasks take China without a location of their own; every
    // task asks for the results in Chinese, as the users read them.
    if (serp.Location.empty() && setting.EngineCode == "baidu") serp.Location = "China";
    serp.Language = "Chinese (Simplified)";
    serp.Tag = std::to_string(i);
    serp.AiOverview = asks_ai;
    const std::optional<TKeptTask> earlier = KeptDataForSeoTasks.Claim(kept_of("", serp));
    if (!earlier) {
      to_post.push_back(std::move(task));
      continue;
    }
    ++kept;
    if (!IsServiceTaskId(earlier->Id)) {
      fail(i, frServiceFailed, NoTaskIdWords(earlier->Id), task.Keyword);
      KeptDataForSeoTasks.Settle(earlier->Id);
      continue;
    }
    serp.Depth = earlier->Depth;
    serp.Tag = earlier->Tag;
    serp.AiOverview = earlier->AiOverview;
    task.Posted = Clock::now();
    await(earlier->Id, std::move(task));
  }

  // The walk through the queue; the tasks it leaves waiting stay kept.
  const auto walk = [&]() -> TFailReason {
    // Collect the kept tasks first: a keyword whose task the service no
    // longer knows is posted again.
    if (kept > 0) {
      worker.Post(Cp936Text("正在收取上次提交到搜索服务") + WrapArgument(service_name) +
                  Cp936Text("的") + WrapArgument(engine.Name) + Cp936Text("的") +
                  WrapArgument(std::to_string(kept)) + Cp936Text("个任务，它们不再重新提交..."));
    }
    std::vector<std::string> kept_ids;
    for (const auto& [id, task] : waiting) kept_ids.push_back(id);
    int unknown = 0;
    for (const std::string& id : kept_ids) {
      if (StopRequested()) return frInterrupted;
      const auto task = waiting.find(id);
      const TGot got = collect(id, task->second, true);
      if (refusal != frNone) return refusal;
      if (got == TGot::kSettled) waiting.erase(task);
      if (got != TGot::kUnknown) continue;
      KeptDataForSeoTasks.Settle(id);
      TWaitingTask again = std::move(task->second);
      waiting.erase(task);
      again.Serp.Depth = DepthFor(again.Limit);
      again.Serp.Tag = std::to_string(again.Line);
      again.Serp.AiOverview = asks_ai;
      to_post.push_back(std::move(again));
      ++unknown;
    }
    if (unknown > 0) {
      worker.Post(Cp936Text("搜索服务") + WrapArgument(service_name) +
                  Cp936Text("已找不到上次提交的") + WrapArgument(std::to_string(unknown)) +
                  Cp936Text("个") + WrapArgument(engine.Name) +
                  Cp936Text("任务（可能换了 服务账号），它们的关键字重新提交..."));
    }

    // Post the others, up to kTasksPerPost a post.
    for (std::size_t from = 0; from < to_post.size(); from += kTasksPerPost) {
      if (StopRequested()) return frInterrupted;
      const std::size_t count = std::min<std::size_t>(kTasksPerPost, to_post.size() - from);
      std::vector<TSerpTask> tasks;
      for (std::size_t t = 0; t < count; ++t) tasks.push_back(to_post[from + t].Serp);
      worker.Post(Cp936Text("正在向搜索服务") + WrapArgument(service_name) + Cp936Text("提交") +
                  WrapArgument(engine.Name) + Cp936Text("的") +
                  WrapArgument(std::to_string(count)) + Cp936Text("个关键字..."));
      const HttpPostResult answer = send("POST", base + "task_post", TaskPostBody(tasks));
      service.Count(1, 0, 0, 0);
      const TServiceAnswer read = ReadDataForSeoAnswer(answer.body);
      if (const TFailReason refused_now = refused(answer, read); refused_now != frNone) {
        return refused_now;
      }
      const Clock::time_point posted = Clock::now();
      // The task set for each keyword: tasks come back in the order posted,
      // each with its tag. Their ids go to disk before anything else.
      std::vector<const TTaskAnswer*> sets(count, nullptr);
      std::vector<TKeptTask> created;
      std::vector<std::string> bad_costs;
      for (std::size_t t = 0; t < count; ++t) {
        for (const TTaskAnswer& one : read.Tasks) {
          if (one.Tag == tasks[t].Tag) sets[t] = &one;
        }
        if (sets[t] == nullptr && read.Tasks.size() == count) sets[t] = &read.Tasks[t];
        service.Count(0, 1, 0, sets[t] != nullptr ? sets[t]->Cost : 0);
        if (sets[t] != nullptr && !sets[t]->BadCost.empty()) bad_costs.push_back(sets[t]->BadCost);
        if (IsCreated(sets[t]) && IsServiceTaskId(sets[t]->Id)) {
          created.push_back(kept_of(sets[t]->Id, tasks[t]));
        }
      }
      if (!bad_costs.empty()) {
        // A negative cost would lower the sum the summary and the message give.
        worker.Post(Cp936Text("搜索服务") + WrapArgument(service_name) + Cp936Text("答复的") +
                    WrapArgument(std::to_string(bad_costs.size())) + Cp936Text("个") +
                    WrapArgument(engine.Name) + Cp936Text("任务的费用不是非负数（如") +
                    WrapArgument(Utf8ToCp936(bad_costs.front())) +
                    Cp936Text("），没有计入费用；请在 DataForSEO 的账户中核对实际费用..."));
      }
      if (std::string line = KeptDataForSeoTasks.Keep(created); !line.empty()) worker.Post(line);
      for (std::size_t t = 0; t < count; ++t) {
        TWaitingTask& task = to_post[from + t];
        const TTaskAnswer* set = sets[t];
        if (IsCreated(set) && !IsServiceTaskId(set->Id)) {
          fail(task.Line, frServiceFailed, NoTaskIdWords(set->Id), task.Keyword);
        } else if (IsCreated(set)) {
          task.Posted = posted;
          await(set->Id, std::move(task));
        } else if (!answer.completed) {
          fail(task.Line, frServiceUnreachable, answer.error, task.Keyword);
        } else {
          fail(task.Line,
               IsRateLimit(answer.status, read.StatusCode) ? frServiceBusy : frServiceFailed,
               set != nullptr ? ServiceWords(0, set->StatusCode, set->StatusMessage)
                              : ServiceWords(answer.status, read.StatusCode, read.StatusMessage),
               task.Keyword);
        }
      }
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
        worker.Post(Cp936Text("搜索服务") + WrapArgument(service_name) + Cp936Text("在") +
                    WrapArgument(std::to_string(minutes)) + Cp936Text("分钟内没有完成") +
                    WrapArgument(engine.Name) + Cp936Text("的") +
                    WrapArgument(std::to_string(waiting.size())) +
                    Cp936Text("个任务，它们计为查询失败，请稍后选择失败重查（这些任务会直接收取，"
                              "不再付费）..."));
        for (const auto& [id, task] : waiting) worker.NoteReason(task.Line, frServiceQueueTime);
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
        worker.Post(Cp936Text("正在等待搜索服务") + WrapArgument(service_name) + Cp936Text("完成") +
                    WrapArgument(engine.Name) + Cp936Text("的") +
                    WrapArgument(std::to_string(waiting.size())) + Cp936Text("个任务..."));
        waiting_line = Clock::now() + kWaitingLineEvery;
      }
      std::vector<std::string> ready;
      const HttpPostResult answer = send("GET", base + "tasks_ready", std::string());
      service.Count(1, 0, 0, 0);
      const TServiceAnswer read = ReadDataForSeoAnswer(answer.body);
      if (const TFailReason refused_now = refused(answer, read); refused_now != frNone) {
        return refused_now;
      }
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
        const TGot got = collect(id, task->second, false);
        if (refusal != frNone) return refusal;
        if (got == TGot::kSettled) {
          waiting.erase(task);
          progress = true;
        }
      }
      next_poll =
          Clock::now() + (progress && listed ? Clock::duration::zero() : setting.PollInterval);
    }
    return frNone;
  };
  const TFailReason reason = walk();
  if (const std::string path = KeptDataForSeoTasks.KeptPath(); !waiting.empty() && !path.empty()) {
    worker.Post(Cp936Text("已提交的") + WrapArgument(std::to_string(waiting.size())) +
                Cp936Text("个") + WrapArgument(engine.Name) + Cp936Text("任务的编号保存在") +
                WrapArgument(Utf8ToCp936(path)) +
                Cp936Text("中，下次查询时直接收取，不再重复付费；请不要改动或删除这个文件..."));
  }
  return reason;
}

}  // namespace korvan
