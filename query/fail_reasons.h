// Why a keyword query failed, in words a user can act on.
//
// The reasons of a failed page (told right after message 6 in a line that
// begins with "原因："), the reasons of keywords that were never asked, and
// the run's count of failed keywords per reason, printed in the summary so
// that the user knows whether to wait, raise the pause or update the engine
// definitions. Texts are code page 936. The functions are pure; the tally is
// thread-safe.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

enum TFailReason : std::uint8_t {
  frNone,
  // A page request that failed; the detail is what the reason line names.
  frResolve,       // detail: the host that could not be resolved
  frConnect,       // detail: the host
  frConnectTime,   // detail: the connect limit in ms
  frIdleTime,      // detail: the inactivity limit in ms
  frTotalTime,     // detail: the limit of the whole request in ms
  frTooLarge,      // detail: the size limit in MiB
  frTransfer,      // detail: the transfer library's own words
  frProxy,         // the proxy cannot be resolved or reached; detail: it
  frProxyFailed,   // the proxy hung, reset or did not answer HTTP; detail: it
  frRefused,       // HTTP 403; detail: the status
  frRateLimited,   // HTTP 429; detail: the status
  frHttpStatus,    // any other status but 200; detail: the status
  frEmptyPage,     // 200 without a body
  frVerification,  // the engine's verification page; detail: its host
  frNoResultList,  // a page without the engine's list of results
  frNothingRead,   // the list is there, but no result could be read from it
  frPageChanged,   // the definition reads nothing, the generic reading finds results
  frScriptPage,    // the engine's page that asks for scripts, no results; detail: its host
  frPageRepeated,  // a later page that holds the results of page 1 again
  // A request to a search service that answers for the engine.
  frServiceUnreachable,   // the service could not be reached; detail: why
  frServiceBusy,          // the service limits this client's requests (429)
  frServiceUnresponsive,  // SearXNG lists the engine as unresponsive; detail: its reason
  frServiceNoJson,        // a SearXNG instance without the JSON format (403)
  frServiceFailed,        // the service could not answer; detail: its own words
  // Keywords that were never asked.
  frNoUrl,              // no request address could be made
  frRequestError,       // the request could not be set up (not an http address)
  frEngineStopped,      // the engine was stopped for refusing this client
  frEngineUnreachable,  // the engine was stopped: the network did not reach it
  frInterrupted,        // Esc
  frNameUnwritable,     // the engine's name cannot be written to the workbook
  frCellTooLong,        // the ranks found are more than a cell holds
  frNoRowRoom,          // the sheet cannot take the day's row
  frServiceLogin,       // the service refused the login or password
  frServiceAccount,     // the service's account has no money or no access
  frServiceQueueTime,   // the service's queue did not answer within its bound
  frServiceKey,         // an answer service refused its key (服务密码)
  // A request to an answer service that the service could not serve
  // (HTTP 5xx); detail: the status and the service's own words.
  frServiceError,
  kFailReasonCount
};

// Verification pages, pages that ask for scripts in place of results, 403,
// 429 and page 1 given for a later page: the engine refuses this client.
bool IsRefusal(TFailReason reason);

// No name resolution or connection: the network does not reach the engine;
// or a proxy of the pool that cannot be reached or gives no answer.
bool IsUnreachable(TFailReason reason);

// "原因：..." for a failed page request.
// REQUIRES: frResolve <= reason <= frServiceFailed, or frServiceError.
std::string ReasonLine(TFailReason reason, std::string_view detail);

// "其中 【count】 处：..." for the run's summary.
// REQUIRES: frNone < reason < kFailReasonCount.
std::string ReasonSummaryLine(TFailReason reason, int count);

// The words of ReasonSummaryLine after its count, in UTF-8 (for the report).
std::string ReasonSummaryUtf8(TFailReason reason);

// The line of a worker whose engine refused `count` requests in a row and
// is stopped for the rest of the run.
std::string EngineStoppedLine(std::string_view engine, int count);
// The same for an engine that could not be reached `count` times in a row.
std::string EngineUnreachableLine(std::string_view engine, int count);

// A reason line of a page that went through the pool's proxy `proxy`
// ("host:port"; empty: no pool) names it.
std::string ThroughProxy(std::string line, std::string_view proxy);
// A reason line of a request to a search service names the service (its
// name, or the address of the instance asked).
std::string ThroughService(std::string line, std::string_view service);

// The line of a proxy set aside for the run: it could not be reached or
// gave no answer.
std::string ProxySetAsideLine(std::string_view proxy);

// Failed keywords per reason. Workers add, run control clears and reads.
class TFailTally {
 public:
  void Add(TFailReason reason, int count = 1) {
    counts_[reason].fetch_add(count, std::memory_order_relaxed);
  }
  int Count(TFailReason reason) const { return counts_[reason].load(std::memory_order_relaxed); }
  void Clear() {
    for (auto& count : counts_) count.store(0, std::memory_order_relaxed);
  }

 private:
  std::array<std::atomic<int>, kFailReasonCount> counts_{};
};

// The failed keywords of the current run, by reason.
extern TFailTally RunFailures;

}  // namespace korvan
