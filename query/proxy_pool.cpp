#include "query/proxy_pool.h"

#include <algorithm>
#include <cstdlib>

#include "platform/http/proxy_environment.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

// The entry as written, its credentials (between "://" and the last "@")
// masked.
std::string Masked(std::string_view entry) {
  const std::size_t at = entry.rfind('@');
  if (at == std::string_view::npos) return std::string(entry);
  const std::size_t scheme = entry.find("://");
  const std::size_t from = scheme == std::string_view::npos || scheme > at ? 0 : scheme + 3;
  return std::string(entry.substr(0, from)) + "***" + std::string(entry.substr(at));
}

bool ValidPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const long value = std::strtol(std::string(port).c_str(), nullptr, 10);
  return value >= 1 && value <= 65535;
}

std::optional<TProxy> ParseEntry(std::string_view entry, bool socks) {
  ProxyAddressParts parts = SplitProxyAddress(entry);
  TProxy proxy;
  proxy.Scheme = parts.scheme.empty() ? "http" : parts.scheme;
  const bool socks_scheme = proxy.Scheme == "socks5" || proxy.Scheme == "socks5h";
  if (proxy.Scheme != "http" && !(socks && socks_scheme)) return std::nullopt;
  const bool credentials = entry.find('@') != std::string_view::npos;
  if (credentials && parts.user.empty()) return std::nullopt;
  proxy.User = std::move(parts.user);
  proxy.Password = std::move(parts.password);
  const std::size_t colon = parts.server.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  proxy.Host = parts.server.substr(0, colon);
  proxy.Port = parts.server.substr(colon + 1);
  if (proxy.Host.empty() || proxy.Host.find_first_of("/@ ") != std::string::npos ||
      !ValidPort(proxy.Port)) {
    return std::nullopt;
  }
  return proxy;
}

}  // namespace

std::string TProxy::Address() const { return Host.empty() ? "" : Host + ":" + Port; }

std::string TProxy::Url() const {
  if (Host.empty()) return "";  // direct
  std::string url = Scheme + "://";
  if (!User.empty()) url += User + ":" + Password + "@";
  return url + Address();
}

TProxySetting ParseProxySetting(std::string_view value, bool socks) {
  TProxySetting setting;
  value = TrimBlanks(value);
  if (value == "\xce\xde") {  // "无" in code page 936
    setting.Direct = true;
    return setting;
  }
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view entry = TrimBlanks(value.substr(0, comma));
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    if (entry.empty()) continue;
    if (std::optional<TProxy> proxy = ParseEntry(entry, socks)) {
      setting.Proxies.push_back(std::move(*proxy));
    } else {
      setting.Malformed.push_back(Masked(entry));
    }
  }
  return setting;
}

TProxyPool::TProxyPool(std::vector<TProxy> proxies, Clock::duration pause, Clock::duration rest)
    : pause_(pause), rest_(rest) {
  for (TProxy& proxy : proxies) {
    Entry& entry = entries_.emplace_back();
    entry.Figures.Address = proxy.Address();
    entry.Proxy = std::move(proxy);
  }
}

std::vector<TProxy> TProxyPool::Proxies() const {
  std::vector<TProxy> proxies;
  for (const Entry& entry : entries_) proxies.push_back(entry.Proxy);
  return proxies;
}

std::size_t TProxyPool::InUse() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.SetAside; }));
}

std::optional<TProxyPool::TRoute> TProxyPool::Next(const std::vector<std::size_t>& tried,
                                                   Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const Entry* best = nullptr;
  const Entry* best_resting = nullptr;
  for (const Entry& entry : entries_) {
    const auto index = static_cast<std::size_t>(&entry - entries_.data());
    if (entry.SetAside || std::find(tried.begin(), tried.end(), index) != tried.end()) continue;
    if (entry.RestsUntil > now) {
      if (best_resting == nullptr || entry.RestsUntil < best_resting->RestsUntil) {
        best_resting = &entry;
      }
    } else if (best == nullptr || entry.Ready < best->Ready) {
      best = &entry;
    }
  }
  const bool resting = best == nullptr;
  if (resting && (!tried.empty() || best_resting == nullptr)) return std::nullopt;
  const Entry& chosen = resting ? *best_resting : *best;
  TRoute route;
  route.Index = static_cast<std::size_t>(&chosen - entries_.data());
  route.Proxy = chosen.Proxy;
  route.Cookies = chosen.Cookies.get();
  // A page asked again through another proxy goes at once; otherwise both
  // the proxy's and the engine's pause hold.
  route.Ready = tried.empty() ? std::max({now, chosen.Ready, engine_ready_}) : now;
  route.Resting = resting;
  return route;
}

void TProxyPool::Asked(std::size_t index, Clock::time_point end) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_.at(index);
  ++entry.Figures.Requests;
  entry.Ready = end + pause_;
  engine_ready_ = end + pause_ / static_cast<int>(std::max<std::size_t>(InUse(), 1));
}

void TProxyPool::NoteAnswer(std::size_t index) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_.at(index);
  entry.UnreachableInARow = 0;
  entry.RestsUntil = {};
}

void TProxyPool::NoteRefusal(std::size_t index, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_.at(index);
  ++entry.Figures.Refusals;
  entry.UnreachableInARow = 0;
  entry.RestsUntil = now + rest_;
}

bool TProxyPool::NoteUnreachable(std::size_t index) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_.at(index);
  ++entry.Figures.Failures;
  if (entry.SetAside || ++entry.UnreachableInARow < kUnreachableToSetAside) return false;
  entry.SetAside = true;
  return true;
}

bool TProxyPool::AllResting(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return std::all_of(entries_.begin(), entries_.end(),
                     [now](const Entry& e) { return e.SetAside || e.RestsUntil > now; });
}

bool TProxyPool::AllSetAside() {
  std::lock_guard lock(mutex_);
  return InUse() == 0;
}

std::vector<TProxyFigures> TProxyPool::Figures(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::vector<TProxyFigures> figures;
  for (const Entry& entry : entries_) {
    if (entry.Figures.Requests == 0 || entry.Proxy.Host.empty()) continue;
    TProxyFigures& f = figures.emplace_back(entry.Figures);
    f.Resting = entry.RestsUntil > now;
    f.SetAside = entry.SetAside;
  }
  return figures;
}

void TProxyPool::BeginRun() {
  std::lock_guard lock(mutex_);
  for (Entry& entry : entries_) {
    entry.Figures = TProxyFigures{entry.Proxy.Address()};
    entry.SetAside = false;
    entry.UnreachableInARow = 0;
  }
}

}  // namespace korvan
