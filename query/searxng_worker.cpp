// The worker's walk through a SearXNG: each keyword page by page, each page
// asked of the instance that may be asked soonest.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/sys/codepage.h"
#include "query/engine_blocks.h"
#include "query/esc_key_thread.h"
#include "query/messages.h"
#include "query/query_thread.h"
#include "query/search_service.h"
#include "query/searxng_answer.h"
#include "query/thread_strings.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

// A keyword is read no further than this many pages, whatever its limit.
constexpr int kMostServicePages = 70;
// Lanes of one engine at most, and how long a lane waits when every
// instance is in use by the others.
constexpr int kMostSearxngLanes = 8;
constexpr auto kInstanceInUseWait = std::chrono::milliseconds(20);

// What one answer of an instance gave.
struct TInstanceAnswer {
  TFailReason Reason = frNone;
  std::string Detail;
  TSearxngPage Page;
};

TInstanceAnswer ReadInstanceAnswer(const HttpPostResult& answer, std::string_view engine_code,
                                   int page_no) {
  TInstanceAnswer read;
  if (!answer.completed) {
    read.Reason = frServiceUnreachable;
    read.Detail = answer.error;
  } else if (answer.status == 403) {
    read.Reason = frServiceNoJson;
  } else if (answer.status == 429) {
    read.Reason = frServiceBusy;
    read.Detail = "HTTP 429";
  } else if (answer.status != 200) {
    read.Reason = frServiceFailed;
    read.Detail = "HTTP " + std::to_string(answer.status);
  } else {
    read.Page = ReadSearxngAnswer(answer.body, engine_code);
    if (!read.Page.Read) {
      read.Reason = frServiceFailed;
      read.Detail = "not SearXNG's JSON";
    } else if (read.Page.Listed) {
      read.Reason = frServiceUnresponsive;
      read.Detail = read.Page.Unresponsive.empty() ? "unresponsive" : read.Page.Unresponsive;
    } else if (page_no == 1 && read.Page.Results.empty()) {
      // SearXNG leaves out an engine it does not have enabled without a
      // word; a first page without a single result of the engine is far
      // likelier that than a search without results, and must not read
      // as "not found".
      read.Reason = frServiceFailed;
      read.Detail = Utf8ToCp936("第1页没有 " + std::string(engine_code) +
                                " 的任何结果，实例的 settings.yml 中可能没有启用它");
    }
  }
  return read;
}

bool StopRequested() { return StopFlag.load(std::memory_order_acquire); }

}  // namespace

void TSeQryThread::RecordServiceRanks(int i, std::string_view keyword,
                                      const std::vector<TServiceRank>& ranks) {
  std::string& result = (*engine_.Results)[i];
  if (result == "?") result.clear();
  for (const TServiceRank& rank : ranks) {
    const std::string rank_text = std::to_string(rank.Rank);
    result += rank_text + ",";
    Post(BuildMessage(msgFoundAt, {engine_.Name, keyword, std::to_string(rank.PageNo),
                                   std::to_string(rank.Index), engine_.Host, rank_text}));
  }
}

// What the lanes of one engine's SearXNG walk share.
struct TSeQryThread::TSearxngRun {
  std::atomic<int> Next{0};  // the next keyword line to take
  // Why the keywords left are not to be asked; frNone while they are.
  std::atomic<TFailReason> Stopped{frNone};
  // Why the last instance set aside could not serve: the keywords left then
  // fail for it.
  std::atomic<TFailReason> SetAsideFor{frServiceUnreachable};
  std::atomic<bool> ToldUnusable{false};

  void Stop(TFailReason reason) {
    TFailReason none = frNone;
    Stopped.compare_exchange_strong(none, reason);
  }
};

TFailReason TSeQryThread::QueryBySearxng() {
  const int count = engine_.Keywords->Count();
  TSearxngRun run;
  const auto lane = [this, &run, count] {
    try {
      for (int i = 0; run.Stopped.load() == frNone && (i = run.Next.fetch_add(1)) < count;) {
        if (const TFailReason reason = SearxngKeyword(i, run); reason != frNone) run.Stop(reason);
      }
    } catch (...) {
      // As an error of the HTTP component ends the page walk.
      run.Stop(frRequestError);
    }
  };
  // The instances are asked side by side, each at most once per pause.
  const int lanes =
      std::min({static_cast<int>(engine_.Service->Instances()->Size()), count, kMostSearxngLanes});
  std::vector<std::thread> others;
  for (int l = 1; l < lanes; ++l) {
    try {
      others.emplace_back(lane);
    } catch (const std::system_error&) {
      break;  // fewer lanes
    }
  }
  lane();
  for (std::thread& other : others) other.join();
  return run.Stopped.load();
}

TFailReason TSeQryThread::SearxngKeyword(int i, TSearxngRun& run) {
  TSearchService& service = *engine_.Service;
  const TServiceSetting& setting = service.Setting();
  TProxyPool& instances = *service.Instances();
  if (StopRequested()) return frInterrupted;
  const auto [keyword, limit, stop_at_first] = ReadKeywordLine(i);
  if (keyword.empty()) return frNone;
  const std::string keyword_utf8 = Cp936ToUtf8(keyword);
  std::int64_t read = 0;  // the engine's results on the pages read so far
  bool answered = false;  // ranks found, or the keyword failed
  for (int p = 1; read < limit && p <= kMostServicePages; ++p) {
    if (StopRequested()) return frInterrupted;
    const std::string page_text = std::to_string(p);
    Post(BuildMessage(msgGettingPage, {engine_.Name, keyword, page_text}));
    // A page an instance did not give is asked again at once of another
    // that neither rests nor was tried.
    std::vector<std::size_t> tried;
    TInstanceAnswer got;
    std::string instance;  // as lines show it: without any user or password
    bool all_resting = false;
    for (;;) {
      const auto route = instances.Next(tried, TProxyPool::Clock::now(), true);
      if (!route && !instances.AllSetAside()) {
        // The instances left for this page are in use by the other lanes:
        // wait for one, unless none is left.
        if (!tried.empty() && !instances.Next(tried, TProxyPool::Clock::now())) break;
        if (StopRequested()) return frInterrupted;
        std::this_thread::sleep_for(kInstanceInUseWait);
        continue;
      }
      if (!route) {  // every instance set aside
        const TFailReason why = run.SetAsideFor.load();
        if (!run.ToldUnusable.exchange(true)) {
          Post(Cp936Text("搜索服务") + WrapArgument(ServiceName(setting.Kind)) +
               Cp936Text("的实例都无法使用，本次查询不再使用") + WrapArgument(engine_.Name) +
               "...");
          EngineBlocks.Stop(engine_.Name, why == frServiceUnreachable);
        }
        return why;
      }
      if (!WaitUntil(route->Ready)) {
        instances.Release(route->Index);
        return frInterrupted;
      }
      tried.push_back(route->Index);
      all_resting = route->Resting;
      const std::string& address = setting.Addresses[route->Index];
      instance = MaskedUserInfo(address);
      JsonRequest request;
      request.Method = "GET";
      request.Url = SearxngPageUrl(address, setting.EngineCode, keyword_utf8, p);
      request.LimitMs = setting.TimeoutMs;
      request.MaxAnswerBytes = kMaxBodyBytes;
      const HttpPostResult answer = service.Request(request);
      instances.Asked(route->Index, TProxyPool::Clock::now());
      got = ReadInstanceAnswer(answer, setting.EngineCode, p);
      service.Count(1, 0, got.Reason == frNone ? 0 : 1, 0);
      bool another = false;
      switch (got.Reason) {
        case frNone:
          instances.NoteAnswer(route->Index);
          break;
        case frServiceUnreachable:
          another = true;
          if (instances.NoteUnreachable(route->Index)) {
            run.SetAsideFor = frServiceUnreachable;
            Post(ThroughService(ProxySetAsideLine(instance), ServiceName(setting.Kind)));
          }
          break;
        case frServiceNoJson:
          another = true;
          instances.SetAside(route->Index);
          run.SetAsideFor = frServiceNoJson;
          break;
        case frServiceFailed:
          // A first page without the engine's results: another instance
          // may have the engine enabled.
          another = got.Page.Read && p == 1;
          break;
        case frServiceBusy:
        case frServiceUnresponsive:
          another = true;
          instances.NoteRefusal(route->Index, TProxyPool::Clock::now());
          break;
        default:
          break;
      }
      if (!another || !instances.Next(tried, TProxyPool::Clock::now())) break;
      Post(BuildMessage(msgFetchFailed, {engine_.Name, keyword, page_text}));
      Post(ThroughService(ReasonLine(got.Reason, got.Detail), instance));
      if (StopRequested()) return frInterrupted;
    }
    if (got.Reason != frNone) {
      Post(BuildMessage(msgFetchFailed, {engine_.Name, keyword, page_text}));
      Post(ThroughService(ReasonLine(got.Reason, got.Detail), instance));
      reasons_[i] = got.Reason;
      answered = true;
      // Refusals while every instance rests stop the engine as an
      // engine's own refusals do.
      const bool refusal = got.Reason == frServiceBusy || got.Reason == frServiceUnresponsive;
      if (refusal && all_resting) {
        const int in_a_row = EngineBlocks.CountRefusal(engine_.Name);
        if (in_a_row >= kRefusalsToStop) {
          EngineBlocks.Stop(engine_.Name);
          Post(EngineStoppedLine(engine_.Name, in_a_row));
          return frEngineStopped;
        }
      }
      break;
    }
    EngineBlocks.CountAnswer(engine_.Name);
    const std::vector<TSearxngResult>& results = got.Page.Results;
    std::vector<TServiceRank> hits;
    for (const TSearxngResult& result : results) {
      const std::int64_t rank = read + result.Position;
      if (rank > limit) break;
      if (!engine_.Host.empty() && result.Url.find(engine_.Host) != std::string::npos) {
        hits.push_back({rank, p, result.Position});
      }
    }
    if (!hits.empty()) {
      RecordServiceRanks(i, keyword, hits);
      answered = true;
      if (stop_at_first) {
        Post(BuildMessage(msgFoundStop, {engine_.Name, keyword, page_text, engine_.Host}));
        break;
      }
    } else {
      Post(BuildMessage(msgNotOnPage, {engine_.Name, keyword, page_text, engine_.Host}));
    }
    if (results.empty()) break;  // the engine has no more results
    read += results.back().Position;
  }
  if (!answered) {
    Post(BuildMessage(msgNotFound, {engine_.Name, keyword, std::to_string(limit), engine_.Host}));
    (*engine_.Results).Put(i, "?");
  }
  return frNone;
}

}  // namespace korvan
