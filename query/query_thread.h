// TSeQryThread: the query worker of one engine on the current worksheet.
//
// Create() starts a worker for Engines[engine_index] on its own thread and
// returns at once; nobody keeps a reference to it. The worker walks the
// engine's Keywords, requests the result pages of each keyword one after
// another, records one result text per keyword in Results (the ranks found
// joined by ",", "?" when the host is not within the keyword's result limit,
// empty when the keyword was not answered), posts a progress line for every
// step and a summary line on MessageQueue, and stops at the next keyword or
// page boundary once StopFlag is set.
//
// Every page a definition reads is cross-checked with the generic reading
// (reading/definition_check.h); the ranks are the definition's all the same.
//
// Within a run a result page that the engine already fetched for the same
// URL is taken from PageMemory without a request and without a pause. After
// message 6 the worker tells why the page failed ("原因：..."). When the
// engine refuses kRefusalsToStop requests in a row (EngineBlocks) the worker
// stops and the engine is stopped for the run. Every failed keyword is
// counted by its reason in RunFailures.
//
// Threads: between Create() and the moment the engine's Done becomes true
// the worker owns the engine's Keywords and Results and reads its definition
// and Host; the caller leaves them alone. When the worker ends, on its own
// thread, it removes the trailing "," of every result and only then sets
// Done (release): a reader that sees Done (acquire) sees the final Results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engines/engine.h"
#include "query/fail_reasons.h"
#include "query/fetch_page.h"
#include "query/proxy_pool.h"
#include "query/service_walk.h"
#include "query/thread_base.h"
#include "reading/generic_results.h"
#include "reading/page_analysis.h"

namespace korvan {

class TSeQryThread final : public TThread, private TServiceWalkContext {
 public:
  // Clears the engine's Done, then starts the worker, which fetches its
  // pages through `client` (the system's HTTP client unless a test gives
  // its own; it must outlive the worker). Call on the main thread.
  // REQUIRES: 0 <= engine_index < Engines.size().
  static void Create(int engine_index);
  static void Create(int engine_index, HttpClient& client);

  // Forgets what the previous run remembered: its pages, its blocks and its
  // failure counts. Call on the main thread while no worker runs.
  static void BeginRun();

  // A keyword line "keyword[-mode[-limit]]": the keyword; stop_at_first when
  // the mode is the text "0"; the limit when the third item is a number, the
  // engine's MaxCount otherwise (both to 16 bits). Outputs the line does not
  // reach keep the caller's values.
  static void ParseKeywordLine(const TTheardParam& engine, std::string_view line,
                               std::string& keyword, std::uint16_t& limit, bool& stop_at_first);

  // Appends the overall rank and "," of every hit of `reading` to `result`
  // and returns message 1 of each, in page order, for the caller to post.
  static std::vector<std::string> RecordHits(const TTheardParam& engine,
                                             const TPageReading& reading, std::string_view keyword,
                                             int page_no, std::string& result);

  ~TSeQryThread() override;

 private:
  TSeQryThread(int engine_index, HttpClient& client);
  void Execute() override;
  // Returns why the keywords left unasked were not asked (frNone when the
  // loop went through).
  TFailReason QueryKeywords();
  // The engine's service asks the keywords in its own way
  // (query/service_walk.h); the worker lends it what follows.
  TTheardParam& Engine() override { return engine_; }
  TKeywordLine ReadKeywordLine(int i) override;
  void RecordServiceRanks(int i, std::string_view keyword,
                          const std::vector<TServiceRank>& ranks) override;
  void RecordAnswer(int i, const TAnswerCell& cell) override;
  void RecordAiAnswer(int i, const TAnswerCell& cell) override;
  void NoteAddress(int i, std::string_view address) override;
  void NoteReason(int i, TFailReason reason) override { reasons_[i] = reason; }
  // Why a fetched page from which no result was read failed (with
  // `generic_records` when the generic reading found results on it). By the
  // engine's signs: a verification page (its host becomes the detail), or
  // frNone with `without_results` for its page of a search without results.
  // Then by the signs of every engine: results the generic reading finds
  // (the engine changed its page; the engine is noted as unreadable), a
  // verification page, a page of a search without results, a page that asks
  // for scripts in place of results (its host becomes the detail); else no
  // result list, or a list without a readable result (noted as unreadable).
  // frNone for a page with results.
  TFailReason UnreadPageReason(TFetchedPage& page, bool generic_records, TPageVerdict verdict,
                               bool& without_results);
  // Compares what the definition read from a fetched page with the generic
  // reading's records (reading/definition_check.h), their places too when
  // `generic_places` has them, and counts the page for the run; keeps the
  // engine's first disagreeing page.
  void CrossCheck(std::string_view keyword, int page_no, std::string_view page,
                  const std::vector<std::string>& generic_hosts,
                  const std::vector<TGenericPlace>& generic_places, const TPageReading& reading);
  // Counts a failed page for the engine's blocks; true when it stops the
  // engine. With a proxy pool, refusals count only while every proxy rests,
  // and a network failure stops the engine once every proxy is set aside.
  bool StopsEngine(TFailReason reason, bool answered);
  // Notes how a page through a proxy of the pool went: a refusal rests the
  // proxy, a failure to reach it counts towards setting it aside. True when
  // the page may be asked again through another proxy.
  bool NoteProxyOutcome(const TProxyPool::TRoute& route, TFailReason reason, bool answered);
  // Waits until `ready` (a proxy's pause); false when Esc stopped the run.
  bool WaitUntil(TProxyPool::Clock::time_point ready) override;
  // Pauses PauseTime ms after a request unless `skip` (the run's last one)
  // or the pool paces the requests.
  void PauseSearch(bool skip);
  void Post(std::string line) override;

  TTheardParam& engine_;
  // The engine's answer row when it has one whose keywords are the
  // engine's (run control prepared it); else null.
  TTheardParam* answer_row_ = nullptr;
  HttpClient& client_;
  std::vector<TFailReason> reasons_;  // why keyword i failed, when it did
};

}  // namespace korvan
