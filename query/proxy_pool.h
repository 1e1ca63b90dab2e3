// The proxies an engine's requests go out through. Each request takes the
// proxy that may be asked soonest, so the proxies take turns; each proxy is
// asked no more often than once per pause, and the engine as a whole once
// per pause divided by the proxies in use. Each proxy keeps its own cookies
// (each exit address is its own visitor), rests for a while after a refusal
// and is set aside for the run after kUnreachableToSetAside failures in a
// row (it could not be reached, hung, reset the connection or answered
// something that is not HTTP).
//
// Thread-safe (one mutex): the engine's worker asks and notes, the summary
// reads the figures after the run. Never throws but for std::bad_alloc.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http_cookie_jar.h"

namespace korvan {

// One entry of the setting "代理". Host and port as written; the user and
// password are the credentials themselves, any bytes ("%XX" in the setting
// read as the byte it stands for). Without a host it stands for going
// direct ("代理=无").
struct TProxy {
  std::string Scheme;  // "http" or "socks5" / "socks5h"
  std::string Host;
  std::string Port;
  std::string User;  // empty without credentials
  std::string Password;
  // "host:port" ("" direct): how lines name it, never with the credentials.
  std::string Address() const;
  // "scheme://user:password@host:port" ("" direct), the user and password
  // percent-encoded, as HttpLimits::Proxy takes it.
  std::string Url() const;
};

struct TProxySetting {
  bool Direct = false;  // "无": no proxy at all, not even the environment's
  std::vector<TProxy> Proxies;
  // Entries left out, as written but with any credentials masked.
  std::vector<std::string> Malformed;
};

// Reads a comma-separated list of "http://host:port",
// "http://user:password@host:port" and, where `socks` allows it,
// "socks5://..." entries; "无" alone means direct. A password may hold any
// character, commas included: a comma belongs to the password unless a new
// proxy can begin after it (a scheme "xxx://", "host:port", or
// "user:password@host:port") and the entry before it is whole.
TProxySetting ParseProxySetting(std::string_view value, bool socks);

inline constexpr int kUnreachableToSetAside = 3;

// What a proxy did for an engine in the run.
struct TProxyFigures {
  std::string Address;
  int Requests = 0;
  int Refusals = 0;
  int Failures = 0;  // could not be reached, or gave no answer
  bool Resting = false;
  bool SetAside = false;
};

class TProxyPool {
 public:
  using Clock = std::chrono::steady_clock;

  // `proxies` must not be empty.
  TProxyPool(std::vector<TProxy> proxies, Clock::duration pause, Clock::duration rest);

  struct TRoute {
    std::size_t Index = 0;
    TProxy Proxy;
    HttpCookieJar* Cookies = nullptr;
    Clock::time_point Ready;  // not to be asked before
    bool Resting = false;     // taken because every proxy rests
  };

  // The route of the next request. `tried` holds the proxies already used
  // for this page: a page is asked again only through a proxy that neither
  // rests nor was tried. When every proxy rests, a first attempt still goes
  // out, through the one whose rest ends first (so that refusals in a row
  // can stop the engine). None when every proxy is set aside, or for a
  // repeated page when no other proxy is free.
  // With `claim`, a proxy another request is using is not taken, and the
  // one returned is in use until Asked or Release: requests made side by
  // side each get a proxy of their own (none while all of them are in use:
  // AllSetAside tells that apart from every proxy being set aside).
  std::optional<TRoute> Next(const std::vector<std::size_t>& tried, Clock::time_point now,
                             bool claim = false);

  // A request through `index` ended at `end` (and no longer uses it).
  void Asked(std::size_t index, Clock::time_point end);
  // A claimed proxy was not asked after all.
  void Release(std::size_t index);
  // The proxy passed on an answer: its failures in a row and its rest end.
  void NoteAnswer(std::size_t index);
  // The engine refused the proxy: it rests from `now` on.
  void NoteRefusal(std::size_t index, Clock::time_point now);
  // The proxy could not be reached or gave no answer; true when this set
  // it aside.
  bool NoteUnreachable(std::size_t index);
  // The proxy cannot serve at all in this run (a search service's instance
  // set up so that it cannot answer): it is set aside at once.
  void SetAside(std::size_t index);

  // The proxies of the setting, in its order (fixed when the pool is made).
  std::vector<TProxy> Proxies() const;

  bool AllResting(Clock::time_point now);
  bool AllSetAside();
  std::size_t Size() const { return entries_.size(); }

  // The proxies asked in this run, in the setting's order.
  std::vector<TProxyFigures> Figures(Clock::time_point now);
  // A new run: figures and set-aside proxies start again; rests go on.
  void BeginRun();

 private:
  struct Entry {
    TProxy Proxy;
    std::unique_ptr<HttpCookieJar> Cookies = std::make_unique<HttpCookieJar>();
    Clock::time_point Ready{};
    Clock::time_point RestsUntil{};
    int UnreachableInARow = 0;
    bool SetAside = false;
    bool InUse = false;  // claimed by a request under way
    TProxyFigures Figures;
  };
  std::size_t InUse() const;

  std::mutex mutex_;
  std::vector<Entry> entries_;
  Clock::duration pause_;
  Clock::duration rest_;
  Clock::time_point engine_ready_{};
};

}  // namespace korvan
