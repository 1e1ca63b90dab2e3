#include "query/query_thread.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "engines/run_globals.h"
#include "platform/sys/codepage.h"
#include "query/definition_tally.h"
#include "query/engine_blocks.h"
#include "query/esc_key_thread.h"
#include "query/fetch_page.h"
#include "query/messages.h"
#include "query/page_memory.h"
#include "query/query_url.h"
#include "query/thread_strings.h"
#include "reading/ai_answer.h"
#include "reading/answer_cell.h"
#include "reading/definition_check.h"
#include "reading/generic_results.h"
#include "reading/page_fingerprint.h"
#include "reading/verification_signs.h"

namespace korvan {

namespace {

bool StopRequested() { return StopFlag.load(std::memory_order_acquire); }

// A result text that holds ranks while the worker runs: each ends with ",".
// Whole cells ("?", "-", an answer's "1,3") end otherwise.
bool HoldsRanks(const std::string& result) { return !result.empty() && result.back() == ','; }

// Empty results and details, one per keyword line of `engine`.
void ClearResults(TTheardParam& engine) {
  if (!engine.Keywords) engine.Keywords = std::make_unique<TStringList>();
  if (!engine.Results) engine.Results = std::make_unique<TStringList>();
  engine.Results->Clear();
  for (int i = 0; i < engine.Keywords->Count(); ++i) engine.Results->Add(std::string());
  engine.Details.assign(engine.Keywords->Count(), TCellDetail());
}

// The line that tells what the AI answer on a keyword's first page says of
// the site: its places among the cited sources, that it cites others only
// or none, or that the page shows no answer.
std::string AiAnswerLine(const TTheardParam& engine, std::string_view keyword,
                         const TAnswerCell& cell, bool shown) {
  const std::string name =
      WrapArgument(engine.Name) + Cp936Text("搜索关键词") + WrapArgument(keyword);
  if (!shown) return name + Cp936Text("的第1页没有AI回答...");
  if (cell.Text == "-") return name + Cp936Text("的AI回答没有引用任何来源...");
  if (cell.Text == "?") {
    return name + Cp936Text("的AI回答只引用了其他来源，未引用") + WrapArgument(engine.Host) + "...";
  }
  return Cp936Text("在") + name + Cp936Text("的AI回答所引用的来源中第") + WrapArgument(cell.Text) +
         Cp936Text("位找到") + WrapArgument(engine.Host) + "...";
}

}  // namespace

void TSeQryThread::Create(int engine_index) { Create(engine_index, SystemHttpClient()); }

void TSeQryThread::Create(int engine_index, HttpClient& client) {
  (new TSeQryThread(engine_index, client))->Start();
}

void TSeQryThread::BeginRun() {
  for (TTheardParam& engine : Engines) {
    if (engine.Proxies) engine.Proxies->BeginRun();
  }
  PageMemory.Clear();
  EngineBlocks.Clear();
  DefinitionChecks.Clear();
  RunFailures.Clear();
}

TSeQryThread::TSeQryThread(int engine_index, HttpClient& client)
    : engine_(Engines[engine_index]), client_(client) {
  const int row = engine_.AnswerRow;
  if (row >= 0 && row < static_cast<int>(Engines.size()) && Engines[row].Keywords &&
      engine_.Keywords && Engines[row].Keywords->Count() == engine_.Keywords->Count()) {
    answer_row_ = &Engines[row];
    answer_row_->Done.store(false, std::memory_order_release);
  }
  engine_.Done.store(false, std::memory_order_release);
}

TSeQryThread::~TSeQryThread() {
  if (engine_.Results) {
    for (int i = 0; i < engine_.Results->Count(); ++i) {
      std::string& result = (*engine_.Results)[i];
      if (HoldsRanks(result)) result.pop_back();
    }
  }
  if (answer_row_) answer_row_->Done.store(true, std::memory_order_release);
  engine_.Done.store(true, std::memory_order_release);
}

void TSeQryThread::Post(std::string line) { MessageQueue.Add(std::move(line)); }

void TSeQryThread::PauseSearch(bool skip) {
  if (skip || engine_.Proxies) return;
  if (engine_.PauseTime > 0) {
    Post(BuildMessage(msgPause, {engine_.Name, std::to_string(engine_.PauseTime)}));
  }
  std::this_thread::sleep_for(
      std::chrono::milliseconds(engine_.PauseTime > 0 ? engine_.PauseTime : 0));
}

void TSeQryThread::Execute() {
  ClearResults(engine_);
  if (answer_row_) ClearResults(*answer_row_);
  reasons_.assign(engine_.Keywords->Count(), frNone);

  TFailReason unasked = frNone;
  try {
    unasked = QueryKeywords();
  } catch (...) {
    // An error of the HTTP component ends the keyword loop; the summary
    // below still reports every keyword left unanswered.
    unasked = frRequestError;
  }

  std::string line =
      BuildMessage(StopRequested() ? msgInterrupted : msgAllDone, {engine_.Name, engine_.Host});
  int failed = 0;
  for (int i = 0; i < engine_.Results->Count(); ++i) {
    if (!(*engine_.Results)[i].empty()) continue;
    ++failed;
    RunFailures.Add(reasons_[i] != frNone ? reasons_[i] : unasked);
  }
  line += failed == 0 ? SummaryAllSucceeded() : SummaryFailed(failed);
  Post(std::move(line));
}

bool TSeQryThread::WaitUntil(TProxyPool::Clock::time_point ready) {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(ready - TProxyPool::Clock::now());
  if (wait.count() <= 0) return true;
  Post(BuildMessage(msgPause, {engine_.Name, std::to_string(wait.count())}));
  // In short steps, so that Esc is not kept waiting by a long pause.
  while (TProxyPool::Clock::now() < ready) {
    if (StopRequested()) return false;
    std::this_thread::sleep_until(
        std::min(ready, TProxyPool::Clock::now() + std::chrono::milliseconds(100)));
  }
  return true;
}

bool TSeQryThread::NoteProxyOutcome(const TProxyPool::TRoute& route, TFailReason reason,
                                    bool answered) {
  TProxyPool& pool = *engine_.Proxies;
  if (IsRefusal(reason)) {
    pool.NoteRefusal(route.Index, TProxyPool::Clock::now());
  } else if (IsUnreachable(reason)) {
    // Going direct ("代理=无") is no proxy to name: the engine's own
    // unreachable line follows when it stops.
    if (pool.NoteUnreachable(route.Index) && !route.Proxy.Host.empty()) {
      Post(ProxySetAsideLine(route.Proxy.Address()));
    }
  } else {
    if (answered) pool.NoteAnswer(route.Index);
    return false;
  }
  return true;
}

bool TSeQryThread::StopsEngine(TFailReason reason, bool answered) {
  const bool unreachable = IsUnreachable(reason);
  if (!IsRefusal(reason) && !unreachable) {
    if (answered) EngineBlocks.CountAnswer(engine_.Name);
    return false;
  }
  if (engine_.Proxies) {
    // Other proxies still serve: the engine goes on.
    TProxyPool& pool = *engine_.Proxies;
    if (unreachable ? !pool.AllSetAside() : !pool.AllResting(TProxyPool::Clock::now())) {
      return false;
    }
    if (unreachable) {
      EngineBlocks.Stop(engine_.Name, true);
      Post(EngineUnreachableLine(engine_.Name, kUnreachableToSetAside));
      return true;
    }
  }
  // Refusals and a network that does not reach the engine both end the
  // engine's run; without network each engine stops after a few requests
  // instead of failing every keyword one by one.
  const int in_a_row = EngineBlocks.CountRefusal(engine_.Name);
  if (in_a_row < kRefusalsToStop) return false;
  EngineBlocks.Stop(engine_.Name, unreachable);
  Post(unreachable ? EngineUnreachableLine(engine_.Name, in_a_row)
                   : EngineStoppedLine(engine_.Name, in_a_row));
  return true;
}

TFailReason TSeQryThread::UnreadPageReason(TFetchedPage& page, bool generic_records,
                                           TPageVerdict verdict, bool& without_results) {
  without_results = false;
  if (verdict != pvNoResultPage && verdict != pvNothingRead) return frNone;
  const TPageSigns& signs = engine_.Signs;
  if (IsVerificationPage(page.Text, signs)) {
    page.Detail = page.FinalHost;
    return frVerification;
  }
  if (HoldsSign(page.Text, signs.NoResultPage)) {
    without_results = true;
    return frNone;
  }
  // Signs that hold for every engine: results the definition cannot read,
  // a verification page by its form or widget, the phrases of a page
  // without results, a verification page by the texts of every engine (the
  // scripts of the captcha services), a page that asks for scripts. A page
  // with results that quotes a sign (a result about captchas; Google's
  // refresh for browsers without scripts, which all its pages carry) is
  // read as results first; a page without results that quotes the keyword
  // is one without results.
  if (generic_records) {
    EngineBlocks.NoteUnreadable(engine_.Name);
    return frPageChanged;
  }
  if (MarksVerification(page.Text)) {
    page.Detail = page.FinalHost;
    return frVerification;
  }
  if (HoldsSign(page.Text, CommonSigns.NoResultPage)) {
    without_results = true;
    return frNone;
  }
  if (IsVerificationPage(page.Text, CommonSigns)) {
    page.Detail = page.FinalHost;
    return frVerification;
  }
  if (AsksForScripts(engine_, page.Text)) {
    page.Detail = page.FinalHost;
    return frScriptPage;
  }
  if (verdict == pvNoResultPage) return frNoResultList;
  EngineBlocks.NoteUnreadable(engine_.Name);
  return frNothingRead;
}

std::vector<std::string> TSeQryThread::RecordHits(const TTheardParam& engine,
                                                  const TPageReading& reading,
                                                  std::string_view keyword, int page_no,
                                                  std::string& result) {
  const std::string page_text = std::to_string(page_no);
  std::vector<std::string> lines;
  for (const int j : reading.Hits) {
    const std::string rank_text = std::to_string(reading.FirstRank + j);
    result += rank_text;
    result += ',';
    lines.push_back(BuildMessage(msgFoundAt, {engine.Name, keyword, page_text,
                                              std::to_string(j + 1), engine.Host, rank_text}));
  }
  return lines;
}

void TSeQryThread::CrossCheck(std::string_view keyword, int page_no, std::string_view page,
                              const std::vector<std::string>& generic_hosts,
                              const std::vector<TGenericPlace>& generic_places,
                              const TPageReading& reading) {
  if (reading.Verdict != pvHostFound && reading.Verdict != pvHostNotFound) return;
  // The place of the definition's first block: on page 1 it may stand
  // before the first genuine result.
  const auto first_place = static_cast<int>(page_no == 1 ? reading.FirstRank - 1 : 0);
  const TDefinitionCheck check =
      CheckDefinition(generic_hosts, reading.GenericBlocks,
                      generic_places.empty() ? nullptr : &generic_places, first_place);
  if (check == dcNoOpinion) return;
  if (DefinitionChecks.Note(engine_.Name, check == dcDisagrees)) {
    KeepDisagreeingPage(engine_.Name, keyword, page_no, page, generic_hosts, reading.GenericBlocks,
                        reading.Blocks);
  }
}

TKeywordLine TSeQryThread::ReadKeywordLine(int i) {
  TKeywordLine line;
  ParseKeywordLine(engine_, (*engine_.Keywords)[i], line.Keyword, line.Limit, line.StopAtFirst);
  if (line.Keyword.empty()) reasons_[i] = frNoUrl;
  return line;
}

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

void TSeQryThread::RecordAnswer(int i, const TAnswerCell& cell) {
  engine_.Results->Put(i, cell.Text);
  engine_.Details[i] = {cell.Address, cell.Asks};
}

void TSeQryThread::RecordAiAnswer(int i, const TAnswerCell& cell) {
  if (!answer_row_) return;
  answer_row_->Results->Put(i, cell.Text);
  answer_row_->Details[i] = {cell.Address, cell.Asks};
}

void TSeQryThread::NoteAddress(int i, std::string_view address) {
  std::string& noted = engine_.Details[i].Address;
  if (noted.empty()) noted = address;
}

TFailReason TSeQryThread::QueryKeywords() {
  if (engine_.Service) {
    // The one place a worker hands its sheet to the engine's service
    // (whoever links the services sets the factory before any worker runs).
    const std::unique_ptr<TServiceWalk> walk = NewServiceWalk(engine_);
    return walk ? walk->Run(*this) : frNone;
  }
  const TStringList& keywords = *engine_.Keywords;
  TStringList& results = *engine_.Results;
  const int lines = keywords.Count();
  for (int i = 0; i < lines; ++i) {
    if (StopRequested()) return frInterrupted;
    const bool last_line = i == lines - 1;
    const auto [keyword, limit, stop_at_first] = ReadKeywordLine(i);
    if (keyword.empty()) continue;
    if (engine_.PerPage < 1) {  // no pages can be counted: as when no URL can be made
      Post(BuildMessage(msgNoUrl, {engine_.Name, keyword, "1"}));
      return frNoUrl;
    }
    int pages = limit / engine_.PerPage;
    if (pages * engine_.PerPage < limit) ++pages;

    bool answered = false;
    std::vector<std::uint64_t> first_page;  // fingerprints of page 1's blocks
    for (int p = 1; p <= pages; ++p) {
      if (StopRequested()) return frInterrupted;
      const std::string page_text = std::to_string(p);
      const bool last_request = p == pages && last_line;
      Post(BuildMessage(msgGettingUrl, {engine_.Name, keyword, page_text}));
      std::string url = BuildQueryUrl(engine_, keyword, p);
      if (url.empty()) {
        Post(BuildMessage(msgNoUrl, {engine_.Name, keyword, page_text}));
        return frNoUrl;
      }
      Post(BuildMessage(msgGettingPage, {engine_.Name, keyword, page_text}));
      TFetchedPage page;
      TPageReading reading;
      std::vector<std::string> generic_hosts;     // the records a definition is to read
      std::vector<TGenericPlace> generic_places;  // and their places
      bool without_results = false;
      TFailReason reason = frNone;
      std::string proxy;  // "host:port" of the pool's proxy the page went through
      const bool recalled = PageMemory.Recall(engine_.Name, url, page.Text);
      // Through a pool, a page a proxy did not get is asked again at once
      // through another free proxy.
      std::vector<std::size_t> tried;
      for (;;) {
        std::optional<TProxyPool::TRoute> route;
        if (!recalled && engine_.Proxies) {
          route = engine_.Proxies->Next(tried, TProxyPool::Clock::now());
          if (!route) return frEngineUnreachable;  // every proxy set aside
          if (!WaitUntil(route->Ready)) return frInterrupted;
          tried.push_back(route->Index);
          proxy = route->Proxy.Address();
        }
        if (!recalled) page = FetchPage(engine_, url, client_, route ? &*route : nullptr);
        if (route) engine_.Proxies->Asked(route->Index, TProxyPool::Clock::now());
        reading = TPageReading();
        without_results = false;
        generic_hosts.clear();
        generic_places.clear();
        bool generic_records = false;
        if (!page.Text.empty()) {
          const std::vector<TGenericRecord> records = ReadGenericResults(page.Text, url);
          generic_records = !records.empty();
          generic_hosts = GenericHosts(records, true);
          if (generic_hosts.size() > kMostCheckedRecords) generic_hosts.resize(kMostCheckedRecords);
          if (!engine_.Signs.CardsTakeRank) generic_places = GenericPlaces(records);
          reading = ReadPage(engine_, page.Text, stop_at_first, p, pages > 1, &generic_hosts);
        }
        reason = page.Failure;
        if (reason == frNone) {
          reason = UnreadPageReason(page, generic_records, reading.Verdict, without_results);
        }
        if (reason == frNone && p > 1 && RepeatsFirstPage(first_page, reading.Fingerprints)) {
          reason = frPageRepeated;
        }
        if (!route || !NoteProxyOutcome(*route, reason, page.Answered) ||
            !engine_.Proxies->Next(tried, TProxyPool::Clock::now())) {
          break;
        }
        Post(BuildMessage(msgFetchFailed, {engine_.Name, keyword, page_text}));
        Post(ThroughProxy(ReasonLine(reason, page.Detail), proxy));
        if (reason == frVerification) EngineBlocks.NoteVerification(engine_.Name);
        if (StopRequested()) return frInterrupted;
      }
      if (p == 1) first_page = std::move(reading.Fingerprints);
      if (reason != frNone) {
        // Nothing usable came back: the keyword failed, keeping what earlier
        // pages found. Only result pages are remembered, so this page was
        // requested.
        Post(BuildMessage(msgFetchFailed, {engine_.Name, keyword, page_text}));
        Post(ThroughProxy(ReasonLine(reason, page.Detail), proxy));
        reasons_[i] = reason;
        if (reason == frVerification) EngineBlocks.NoteVerification(engine_.Name);
        answered = true;
        if (StopsEngine(reason, page.Answered)) {
          return IsUnreachable(reason) ? frEngineUnreachable : frEngineStopped;
        }
        PauseSearch(last_request);
        break;
      }
      if (p == 1 && answer_row_) {
        // The AI answer stands on the same page as the results.
        const TAiAnswer answer = ReadAiAnswer(page.Text, engine_.Signs);
        const TAnswerCell cell = AnswerCell(answer.Sources, engine_.Host, answer.Shown);
        RecordAiAnswer(i, cell);
        Post(AiAnswerLine(engine_, keyword, cell, answer.Shown));
      }
      // The address that ranks is the first hit's, on the first page with one.
      if (reading.Verdict == pvHostFound && !HoldsRanks(results[i])) {
        NoteAddress(i, reading.FirstHitAddress);
      }
      if (!recalled) {
        CrossCheck(keyword, p, page.Text, generic_hosts, generic_places, reading);
        EngineBlocks.CountAnswer(engine_.Name);
        PageMemory.Keep(engine_.Name, url, std::move(page.Text));
      }
      const TPageVerdict verdict = reading.Verdict;
      std::string result = results[i];
      for (std::string& line : RecordHits(engine_, reading, keyword, p, result)) {
        Post(std::move(line));
      }
      if (verdict == pvHostFound) {
        results.Put(i, std::move(result));
        answered = true;
        if (stop_at_first) {
          Post(BuildMessage(msgFoundStop, {engine_.Name, keyword, page_text, engine_.Host}));
          PauseSearch(last_line || recalled);
          break;
        }
      } else {
        Post(BuildMessage(msgNotOnPage, {engine_.Name, keyword, page_text, engine_.Host}));
      }
      PauseSearch(last_request || recalled);
      if (without_results) break;  // no later page holds more
    }
    if (!answered) {
      const auto max_count = static_cast<std::int64_t>(pages) * engine_.PerPage;
      Post(BuildMessage(msgNotFound,
                        {engine_.Name, keyword, std::to_string(max_count), engine_.Host}));
      results.Put(i, "?");
    }
  }
  return frNone;
}

}  // namespace korvan
