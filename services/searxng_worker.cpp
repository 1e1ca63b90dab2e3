// The walk through a SearXNG: each keyword page by page, each page asked of
// the instance that may be asked soonest.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/http/http_client.h"
#include "platform/sys/codepage.h"
#include "query/engine_blocks.h"
#include "query/esc_key_thread.h"
#include "query/messages.h"
#include "query/thread_strings.h"
#include "reading/page_fingerprint.h"
#include "services/search_service.h"
#include "services/searxng_answer.h"
#include "services/service_walks.h"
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

// At most `most` bytes of UTF-8 text, cut where a character begins.
std::string_view Utf8Head(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text;
  while (most > 0 && (static_cast<unsigned char>(text[most]) & 0xc0) == 0x80) --most;
  return text.substr(0, most);
}

std::vector<std::uint64_t> Fingerprints(const TSearxngPage& page) {
  std::vector<std::uint64_t> fingerprints;
  for (const TSearxngResult& result : page.Results) fingerprints.push_back(result.Fingerprint);
  return fingerprints;
}

// Page `page_no` of `keyword_utf8` as an instance answered it; `first_page`
// holds the fingerprints of page 1's results once it was read.
TInstanceAnswer ReadInstanceAnswer(const HttpPostResult& answer, std::string_view engine_code,
                                   std::string_view keyword_utf8, int page_no,
                                   const std::vector<std::uint64_t>& first_page) {
  TInstanceAnswer read;
  if (!answer.completed) {
    read.Reason = frServiceUnreachable;
    read.Detail = answer.error;
    return read;
  }
  if (answer.status == 403) {
    read.Reason = frServiceNoJson;
    return read;
  }
  if (answer.status == 429) {
    read.Reason = frServiceBusy;
    read.Detail = "HTTP 429";
    return read;
  }
  read.Reason = frServiceFailed;
  if (answer.status != 200) {
    read.Detail = "HTTP " + std::to_string(answer.status);
    return read;
  }
  read.Page = ReadSearxngAnswer(answer.body, engine_code);
  const TSearxngPage& page = read.Page;
  const std::string code(engine_code);
  if (!page.Read) {
    read.Detail = page.Refused.empty() ? "not SearXNG's JSON" : Utf8ToCp936(page.Refused);
  } else if (page.Query.empty()) {
    read.Detail = Utf8ToCp936("答案没有 query，无法确认它答的是这个关键字，请检查这个实例");
  } else if (!SearxngAnswersKeyword(page.Query, keyword_utf8)) {
    // What stands between korvan and the instance (a cache, a proxy) may
    // hand out another request's answer.
    read.Detail =
        Utf8ToCp936("答案的 query 是另一个关键字“" + std::string(Utf8Head(page.Query, 60)) +
                    "”，请检查这个实例和它前面的代理或缓存");
  } else if (page.Listed) {
    read.Reason = frServiceUnresponsive;
    read.Detail = page.Unresponsive.empty() ? "unresponsive" : page.Unresponsive;
  } else if (!page.UnreadPlace.empty()) {
    read.Detail = Utf8ToCp936(code + " 的一个结果的位置 " + page.UnreadPlace +
                              " 不是合理的正整数，这个实例的答案不能用");
  } else if (page.Results.empty()) {
    // SearXNG leaves out an engine it does not have enabled without a
    // word: a page without a single result of the engine is far likelier
    // that than the end of the results, and must not read as "not found".
    read.Detail = Utf8ToCp936("第" + std::to_string(page_no) + "页没有 " + code +
                              " 的任何结果，实例的 settings.yml 中可能没有启用它" +
                              (page_no > 1 ? "（也可能它在上一页之后已没有结果）" : ""));
  } else if (page_no > 1 && RepeatsFirstPage(first_page, Fingerprints(page))) {
    read.Reason = frPageRepeated;
  } else {
    read.Reason = frNone;
  }
  return read;
}

// The places a page of results holds; one place may hold several results.
int Places(const std::vector<TSearxngResult>& results) {
  int places = 0;
  for (std::size_t r = 0; r < results.size(); ++r) {
    places += r == 0 || results[r].Position != results[r - 1].Position;
  }
  return places;
}

bool StopRequested() { return StopFlag.load(std::memory_order_acquire); }

// What the lanes of one engine's SearXNG walk share.
struct TSearxngRun {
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

// One keyword through SearXNG, on one of the lanes that ask keywords side
// by side (one lane per instance); what the lanes share is `run`. Returns
// why the keywords left are not to be asked (frNone: go on).
TFailReason SearxngKeyword(TServiceWalkContext& worker, int i, TSearxngRun& run) {
  TTheardParam& engine = worker.Engine();
  TSearchService& service = *engine.Service;
  const TServiceSetting& setting = service.Setting();
  TProxyPool& instances = *service.Instances();
  if (StopRequested()) return frInterrupted;
  const auto [keyword, limit, stop_at_first] = worker.ReadKeywordLine(i);
  if (keyword.empty()) return frNone;
  const std::string keyword_utf8 = Cp936ToUtf8(keyword);
  std::int64_t read = 0;                  // the engine's results on the pages read so far
  bool answered = false;                  // ranks found, or the keyword failed
  std::vector<std::uint64_t> first_page;  // fingerprints of page 1's results
  std::string address;                    // of the site's first result
  for (int p = 1; read < limit && p <= kMostServicePages; ++p) {
    if (StopRequested()) return frInterrupted;
    const std::string page_text = std::to_string(p);
    worker.Post(BuildMessage(msgGettingPage, {engine.Name, keyword, page_text}));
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
          worker.Post(Cp936Text("搜索服务") + WrapArgument(ServiceName(setting.Kind)) +
                      Cp936Text("的实例都无法使用，本次查询不再使用") + WrapArgument(engine.Name) +
                      "...");
          EngineBlocks.Stop(engine.Name, why == frServiceUnreachable);
        }
        return why;
      }
      if (!worker.WaitUntil(route->Ready)) {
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
      got = ReadInstanceAnswer(answer, setting.EngineCode, keyword_utf8, p, first_page);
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
            worker.Post(ThroughService(ProxySetAsideLine(instance), ServiceName(setting.Kind)));
          }
          break;
        case frServiceNoJson:
          another = true;
          instances.SetAside(route->Index);
          run.SetAsideFor = frServiceNoJson;
          break;
        case frServiceFailed:
          // An answer that cannot be used (without the engine's results,
          // of another keyword, a place unread): another instance may
          // answer as it should.
          another = got.Page.Read;
          break;
        case frServiceBusy:
        case frServiceUnresponsive:
        case frPageRepeated:
          another = true;
          instances.NoteRefusal(route->Index, TProxyPool::Clock::now());
          break;
        default:
          break;
      }
      if (!another || !instances.Next(tried, TProxyPool::Clock::now())) break;
      worker.Post(BuildMessage(msgFetchFailed, {engine.Name, keyword, page_text}));
      worker.Post(ThroughService(ReasonLine(got.Reason, got.Detail), instance));
      if (StopRequested()) return frInterrupted;
    }
    if (got.Reason != frNone) {
      worker.Post(BuildMessage(msgFetchFailed, {engine.Name, keyword, page_text}));
      worker.Post(ThroughService(ReasonLine(got.Reason, got.Detail), instance));
      worker.NoteReason(i, got.Reason);
      // The keyword fails whole, the ranks of earlier pages with it, so
      // that it is asked again.
      (*engine.Results)[i].clear();
      answered = true;
      // Refusals while every instance rests stop the engine as an
      // engine's own refusals do.
      const bool refusal = got.Reason == frServiceBusy || got.Reason == frServiceUnresponsive ||
                           got.Reason == frPageRepeated;
      if (refusal && all_resting) {
        const int in_a_row = EngineBlocks.CountRefusal(engine.Name);
        if (in_a_row >= kRefusalsToStop) {
          EngineBlocks.Stop(engine.Name);
          worker.Post(EngineStoppedLine(engine.Name, in_a_row));
          return frEngineStopped;
        }
      }
      break;
    }
    EngineBlocks.CountAnswer(engine.Name);
    const std::vector<TSearxngResult>& results = got.Page.Results;
    if (p == 1) first_page = Fingerprints(got.Page);
    std::vector<TServiceRank> hits;
    for (const TSearxngResult& result : results) {
      const std::int64_t rank = read + result.Position;
      if (rank > limit) break;
      if (!hits.empty() && hits.back().Rank == rank) continue;  // one rank per place
      if (!engine.Host.empty() && result.Url.find(engine.Host) != std::string::npos) {
        // A place is at most kMostSearxngPlace.
        hits.push_back({rank, p, static_cast<int>(result.Position)});
        if (address.empty()) address = result.Address;
      }
    }
    if (!hits.empty()) {
      worker.RecordServiceRanks(i, keyword, hits);
      answered = true;
      if (stop_at_first) {
        worker.Post(BuildMessage(msgFoundStop, {engine.Name, keyword, page_text, engine.Host}));
        break;
      }
    } else {
      worker.Post(BuildMessage(msgNotOnPage, {engine.Name, keyword, page_text, engine.Host}));
    }
    // Engines often leave a result or two out of a full page; a page of
    // fewer than half of it holds the last results.
    if (Places(results) < kSearxngPageSize / 2) break;
    read += results.back().Position;
  }
  if (!answered) {
    worker.Post(
        BuildMessage(msgNotFound, {engine.Name, keyword, std::to_string(limit), engine.Host}));
    (*engine.Results).Put(i, "?");
  }
  // Noted once the keyword's ranks stand: a keyword that failed after its
  // first page gives none.
  if (!address.empty() && !(*engine.Results)[i].empty()) worker.NoteAddress(i, address);
  return frNone;
}

}  // namespace

TFailReason TSearxngWalk::Run(TServiceWalkContext& worker) {
  TTheardParam& engine = worker.Engine();
  const int count = engine.Keywords->Count();
  TSearxngRun run;
  const auto lane = [&worker, &run, count] {
    try {
      for (int i = 0; run.Stopped.load() == frNone && (i = run.Next.fetch_add(1)) < count;) {
        if (const TFailReason reason = SearxngKeyword(worker, i, run); reason != frNone)
          run.Stop(reason);
      }
    } catch (...) {
      // As an error of the HTTP component ends the page walk.
      run.Stop(frRequestError);
    }
  };
  // The instances are asked side by side, each at most once per pause.
  const int lanes =
      std::min({static_cast<int>(engine.Service->Instances()->Size()), count, kMostSearxngLanes});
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

}  // namespace korvan
