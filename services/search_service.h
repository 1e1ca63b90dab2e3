// A search service that answers an engine's queries in place of the
// engine's own pages: a SearXNG the user's team runs (one instance or
// several) or DataForSEO's SERP API. It holds the service's setting from
// 配置.ini, how its requests are sent (SendJson, or what a test puts in its
// place), SearXNG's instances as a pool that spreads and rests them like
// proxies, and what the service did in the run.
//
// The login and password stay in the setting and in the Authorization
// header; no line, log or file shows them. Thread-safe: the engine's worker
// sends and counts, run control reads the figures after the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engines/engine.h"
#include "platform/http/http_post.h"
#include "query/proxy_pool.h"

namespace korvan {

// The search services answer for an engine that has its own pages; the
// answer services (Perplexity's Sonar, 百度AI搜索) are engines of their own,
// whose row holds where the site stands among an answer's sources.
enum TServiceKind : std::uint8_t { skSearxng, skDataForSeo, skPerplexity, skBaiduAiSearch };

inline bool IsAnswerService(TServiceKind kind) {
  return kind == skPerplexity || kind == skBaiduAiSearch;
}

struct TServiceSetting {
  TServiceKind Kind = skSearxng;
  // SearXNG: the instances' addresses; DataForSEO: its API's address. No
  // trailing "/".
  std::vector<std::string> Addresses;
  std::string Login;  // DataForSEO's API login and password
  // DataForSEO's password; an answer service's API key ("服务密码").
  std::string Password;
  // The model an answer service answers with ("模型"); UTF-8.
  std::string Model;
  bool Mobile = false;     // "设备=手机"
  std::string Location;    // "地区", UTF-8; empty: the service's default
  std::string EngineCode;  // the service's name of the engine: "baidu", "360search"...
  long TimeoutMs = 30000;  // one request, everything included
  // How long DataForSEO's queue may take for a task, and how often it is
  // asked which tasks are ready.
  std::chrono::milliseconds QueueBound = std::chrono::minutes(45);
  std::chrono::milliseconds PollInterval = std::chrono::seconds(5);
};

inline constexpr std::string_view kDataForSeoAddress = "https://api.dataforseo.com";
inline constexpr std::string_view kPerplexityAddress = "https://api.perplexity.ai";
inline constexpr std::string_view kBaiduAiSearchAddress = "https://qianfan.baidubce.com";
inline constexpr std::string_view kPerplexityModel = "sonar";
inline constexpr std::string_view kBaiduAiSearchModel = "ernie-3.5-8k";
// DataForSEO takes at most this many tasks in one post.
inline constexpr int kTasksPerPost = 100;

// What a service did in the run.
struct TServiceFigures {
  int Requests = 0;  // requests sent (SearXNG pages; DataForSEO calls; questions asked)
  int Tasks = 0;     // DataForSEO tasks set
  int Failures = 0;  // requests or tasks that gave nothing to use
  double Cost = 0;   // the sum of the tasks' (or answers') own cost, USD
};

class TSearchService {
 public:
  using Send = std::function<HttpPostResult(const JsonRequest&)>;

  // `pause` between two requests to one SearXNG instance, `rest` of an
  // instance that refused or reported the engine unresponsive.
  TSearchService(TServiceSetting setting, std::chrono::milliseconds pause,
                 std::chrono::minutes rest);

  const TServiceSetting& Setting() const { return setting_; }
  // SearXNG: the instances, entry i standing for Addresses[i]; null for
  // DataForSEO.
  TProxyPool* Instances() { return instances_.get(); }
  // The value of the Authorization header: HTTP basic with the login and
  // password; "Bearer <key>" for an answer service.
  std::string Authorization() const;

  // Sends a request (SendJson unless ReplaceSend was called).
  HttpPostResult Request(const JsonRequest& request) const;
  // Call before any worker runs.
  void ReplaceSend(Send send) { send_ = std::move(send); }

  void Count(int requests, int tasks, int failures, double cost);
  // What the service did in the current run, or in every run of this
  // execution (the failed keywords asked again included).
  TServiceFigures Figures(bool whole_execution = false) const;
  void BeginRun();

 private:
  TServiceSetting setting_;
  std::unique_ptr<TProxyPool> instances_;
  Send send_;
  mutable std::mutex mutex_;
  TServiceFigures figures_;
  TServiceFigures execution_;
};

// A whole number a service's JSON gives (a position, a rank, a count) read
// as 64 bits and checked: its value from 1 to `most`, else 0 (a missing
// value, text, a fraction, zero, a negative number, or one above `most`).
// Never narrowed: 4294967299 is refused, not read as 3. `Json` is
// nlohmann::json, kept out of this header for those who include it.
// REQUIRES: most >= 1.
template <typename Json>
std::int64_t PositiveJsonInteger(const Json& value, std::int64_t most) {
  if (value.is_number_unsigned()) {
    const auto number = value.template get<std::uint64_t>();
    return number >= 1 && number <= static_cast<std::uint64_t>(most)
               ? static_cast<std::int64_t>(number)
               : 0;
  }
  if (value.is_number_integer()) {
    const auto number = value.template get<std::int64_t>();
    return number >= 1 && number <= most ? number : 0;
  }
  return 0;
}

// "SearXNG", "DataForSEO", "Perplexity", "百度AI搜索" (UTF-8).
std::string_view ServiceName(TServiceKind kind);

// The service's name of the engine that `engine` defines, found by the host
// of its address (else its name): "baidu", "bing", "google", "sogou" or
// "360search"; empty when the service has none (DataForSEO serves baidu,
// bing and google).
std::string ServiceEngineCode(const TTheardParam& engine, TServiceKind kind);

// The summary's lines (code page 936), one per kind of service that
// answered for `engines` in the run (or in the whole execution): its
// requests or tasks, failures and, for DataForSEO and Perplexity, what the
// tasks or answers cost as the service reported it; with the engines it
// answered for.
std::vector<std::string> ServiceSummaryLines(const std::vector<TTheardParam>& engines,
                                             bool whole_execution = false);

}  // namespace korvan
