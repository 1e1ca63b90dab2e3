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
// (query/definition_check.h); the ranks are the definition's all the same.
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
#include "query/generic_results.h"
#include "query/proxy_pool.h"
#include "query/thread_base.h"

namespace korvan {

// What the analysis of one fetched page found.
enum TPageVerdict : std::uint8_t {
  pvHostFound,     // the host stands in at least one result block
  pvHostNotFound,  // result blocks, none of them with the host
  pvNothingRead,   // the start piece, but no block could be read below it
  pvNoResultPage,  // unusable extraction spec, or no start piece on the page
                   // (a block, consent or changed page): the query failed
};

// What the walk over one fetched page found, before anything is recorded.
struct TPageReading {
  TPageVerdict Verdict = pvNoResultPage;
  std::vector<int> Hits;                    // positions (from 0) of the blocks with the host
  std::int64_t FirstRank = 1;               // the rank of the block at position 0
  std::vector<std::uint64_t> Fingerprints;  // one per block, when asked for
  int Blocks = 0;                           // blocks read, up to where the walk ended
  // For each host of the generic reading, when asked for: the positions of
  // the blocks that hold it, in order.
  std::vector<std::vector<int>> GenericBlocks;
};

class TSeQryThread final : public TThread {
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

  // Cuts a fetched (lower-cased) page into result blocks with the engine's
  // ExtractSpec and looks for its Host in every block; with stop_at_first
  // the first hit ends the search. With `fingerprints` every block's
  // fingerprint is taken too, so that the walk then reads the whole page;
  // with `generic_hosts` (the generic reading's) the walk reads the whole
  // page too, noting the blocks that hold each, for the cross-check.
  // Pure: nothing is posted.
  static TPageReading ReadPage(const TTheardParam& engine, std::string_view page,
                               bool stop_at_first, int page_no, bool fingerprints,
                               const std::vector<std::string>* generic_hosts = nullptr);
  // Whether a fetched (lower-cased) page holds a sign of a page that asks
  // for scripts (脚本页面=, the engine's or every engine's) and neither the
  // definition nor the generic reading reads a result from it: the page an
  // engine gives a client it suspects in place of its results (Google's
  // page for clients without JavaScript). Pure.
  static bool IsScriptRefusal(const TTheardParam& engine, std::string_view page);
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
  // The same through the engine's search service (query/search_service.h):
  // SearXNG page by page across its instances; DataForSEO as tasks of up
  // to kTasksPerPost keywords a post, collected as they are ready.
  TFailReason QueryBySearxng();
  TFailReason QueryByDataForSeo();
  // One keyword through SearXNG, on one of the lanes that ask keywords
  // side by side (one lane per instance); what the lanes share is `run`.
  // Returns why the keywords left are not to be asked (frNone: go on).
  struct TSearxngRun;
  TFailReason SearxngKeyword(int i, TSearxngRun& run);
  // Keyword line i: its keyword, limit and stop-at-first mode. A line
  // without a keyword notes frNoUrl as its reason (and gives an empty one).
  struct TKeywordLine {
    std::string Keyword;
    std::uint16_t Limit = 0;
    bool StopAtFirst = false;
  };
  TKeywordLine ReadKeywordLine(int i);
  // A rank of a service's results: the overall rank, and the page and
  // place on it that message 1 names.
  struct TServiceRank {
    std::int64_t Rank = 0;
    int PageNo = 1;
    int Index = 1;
  };
  // Appends `ranks` (in order) to keyword i's result, each followed by ","
  // as the page walk does, and posts message 1 for each.
  void RecordServiceRanks(int i, std::string_view keyword, const std::vector<TServiceRank>& ranks);
  // Whether the page holds a sign of a page that asks for scripts.
  static bool AsksForScripts(const TTheardParam& engine, std::string_view page);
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
  // reading's records (query/definition_check.h), their places too when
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
  bool WaitUntil(TProxyPool::Clock::time_point ready);
  // Pauses PauseTime ms after a request unless `skip` (the run's last one)
  // or the pool paces the requests.
  void PauseSearch(bool skip);
  void Post(std::string line);

  TTheardParam& engine_;
  HttpClient& client_;
  std::vector<TFailReason> reasons_;  // why keyword i failed, when it did
};

}  // namespace korvan
