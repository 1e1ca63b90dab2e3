// One search engine: its definition and its state on the current worksheet.
//
// `Engines` is the global array of all engines; its length is settled during
// start-up and never changes afterwards, so an index handed to a worker stays
// valid. Threads: the main thread writes Host, Keywords and Results only
// while no worker of the engine runs; a worker touches only its own element
// (reads the definition, Host and Keywords, writes Results, then Done).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engines/page_signs.h"
#include "platform/http/http_cookie_jar.h"
#include "text/string_list2.h"

namespace korvan {

class TProxyPool;
class TSearchService;

// What the history keeps of one keyword's cell besides its text.
struct TCellDetail {
  // The address of the site's first result or first cited source (the real
  // target where the page or service gives it); empty when unknown.
  std::string Address;
  // An answer asked more than once: the site's first place in each answer,
  // "?" (other sources only) or "-" (none), joined by "/": "2/?/3".
  std::string Asks;
};

struct TTheardParam {
  std::string Name;                       // display name, settings section, "搜索引擎" value
  std::string DefinedAs;                  // "引擎": the engine whose definition it took, or empty
  std::string Host;                       // target host of the current worksheet, lower-cased
  std::string UrlTemplate;                // with "[keyword]" and one page term like "[0,0,10]"
  std::string ExtractSpec;                // five "|"-separated fields
  std::string Enabled;                    // "启用": comma-separated hosts, lower-cased
  double RunDate = 0;                     // days since 1899-12-30, fraction = time of day
  std::unique_ptr<TStringList> Keywords;  // owned; created by LoadSettings
  std::unique_ptr<TStringList> Results;   // owned; one entry per keyword line
  // Owned like Results, one entry per keyword line (or empty): what the
  // history keeps of a cell beyond its text.
  std::vector<TCellDetail> Details;
  std::int32_t PerPage = 0;
  std::int32_t MaxCount = 0;
  std::int32_t Timeout = 0;     // milliseconds
  std::int32_t PauseTime = 0;   // milliseconds
  std::uint8_t UseXmlHttp = 0;  // 0: server variant with limits; else client
  // "AI回答=1": the engine's AI answer has a row of its own, Engines[AnswerRow]
  // named "<Name>AI", which this engine's worker fills from the same pages or
  // service answers. -1: none.
  std::int32_t AnswerRow = -1;
  // On such a row: the engine whose worker fills it; the row has no worker
  // of its own and counts no failure of its own. -1: an engine of its own.
  std::int32_t AnswerOf = -1;
  std::int32_t Asks = 1;  // "次数": times an answer service is asked a keyword
  TPageSigns Signs;       // pages that are not result pages
  // The cookies the engine's servers set, for the whole program execution;
  // used by the engine's worker only (the jar locks itself).
  std::unique_ptr<HttpCookieJar> Cookies = std::make_unique<HttpCookieJar>();
  // The proxies of the setting "代理" (query/proxy_pool.h), which then hold
  // their own cookies; null: the proxy variables, with Cookies.
  std::shared_ptr<TProxyPool> Proxies;
  // The search service that answers for the engine instead of its own pages
  // (services/search_service.h); null: its pages.
  std::shared_ptr<TSearchService> Service;
  // Shared between the main thread and the engine's worker: true while no
  // worker is busy with the engine. Release on write, acquire on read.
  std::atomic<bool> Done{false};

  TTheardParam() = default;
  // Moves are needed only while the array is built at start-up, before any
  // worker exists.
  TTheardParam(TTheardParam&& other) noexcept;
  TTheardParam& operator=(TTheardParam&& other) noexcept;
};

// The global engine array.
extern std::vector<TTheardParam> Engines;

}  // namespace korvan
