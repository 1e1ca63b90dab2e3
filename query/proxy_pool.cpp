#include "query/proxy_pool.h"

#include <algorithm>
#include <cstdlib>

#include "platform/http/proxy_environment.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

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
  proxy.User = PercentDecoded(parts.user);
  proxy.Password = PercentDecoded(parts.password);
  const std::size_t colon = parts.server.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  proxy.Host = parts.server.substr(0, colon);
  proxy.Port = parts.server.substr(colon + 1);
  if (proxy.Host.empty() || proxy.Host.find_first_of("/@, ") != std::string::npos ||
      !ValidPort(proxy.Port)) {
    return std::nullopt;
  }
  return proxy;
}

// The piece begins with a scheme "xxx://", blanks aside.
bool BeginsWithScheme(std::string_view piece) {
  piece = TrimBlanks(piece);
  const std::size_t end = piece.find("://");
  return end != std::string_view::npos && end > 0 &&
         std::all_of(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(end), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '-' || c == '.';
         });
}

// Whether the comma before pieces[next] lies inside the password of
// `entry` (the pieces so far) rather than between two proxies. A password
// may hold commas: a comma ends an entry only where a new proxy can begin
// after it (a scheme, a host, or "user:password@host") and the entry before
// it is whole.
bool CommaInPassword(std::string_view entry, const std::vector<std::string_view>& pieces,
                     std::size_t next) {
  const std::string_view piece = TrimBlanks(pieces[next]);
  if (BeginsWithScheme(piece)) return false;
  entry = TrimBlanks(entry);
  if (ParseEntry(entry, true)) {
    // A whole entry with credentials ends here; one without goes on only
    // into "rest-of-password@host:port" (a password that began like a
    // port), not into "user:password@host:port", a proxy of its own.
    if (entry.find('@') != std::string_view::npos) return false;
    const std::size_t at = piece.find('@');
    return at != std::string_view::npos && piece.substr(0, at).find(':') == std::string_view::npos;
  }
  // Not whole yet: "user:" has begun and an "@" closes it further on,
  // before the next entry that begins with a scheme.
  const std::size_t scheme = entry.find("://");
  const std::string_view after =
      scheme == std::string_view::npos ? entry : entry.substr(scheme + 3);
  if (after.find(':') == std::string_view::npos) return false;
  for (std::size_t i = next; i < pieces.size() && (i == next || !BeginsWithScheme(pieces[i]));
       ++i) {
    if (pieces[i].find('@') != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string TProxy::Address() const { return Host.empty() ? "" : Host + ":" + Port; }

std::string TProxy::Url() const {
  if (Host.empty()) return "";  // direct
  // Encoded, the user and password may hold any byte ("@", "/", "#"...)
  // without ending the address's credentials early.
  std::string url = Scheme + "://";
  if (!User.empty()) url += UrlEncode(User) + ":" + UrlEncode(Password) + "@";
  return url + Address();
}

TProxySetting ParseProxySetting(std::string_view value, bool socks) {
  TProxySetting setting;
  value = TrimBlanks(value);
  if (value == "\xce\xde") {  // "无" in code page 936
    setting.Direct = true;
    return setting;
  }
  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t comma = value.find(',', from);
    pieces.push_back(value.substr(from, comma == std::string_view::npos ? comma : comma - from));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  // The text of pieces[first] up to pieces[last - 1], commas included.
  const auto span = [&pieces](std::size_t first, std::size_t last) {
    const char* begin = pieces[first].data();
    return std::string_view(
        begin, static_cast<std::size_t>(pieces[last - 1].data() + pieces[last - 1].size() - begin));
  };
  for (std::size_t i = 0; i < pieces.size();) {
    // The entry runs over the pieces whose commas lie in its password.
    std::size_t end = i + 1;
    while (end < pieces.size() && CommaInPassword(span(i, end), pieces, end)) ++end;
    const std::string_view entry = TrimBlanks(span(i, end));
    i = end;
    if (entry.empty()) continue;
    if (std::optional<TProxy> proxy = ParseEntry(entry, socks)) {
      setting.Proxies.push_back(std::move(*proxy));
    } else {
      setting.Malformed.push_back(MaskedUserInfo(entry));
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
                                                   Clock::time_point now, bool claim) {
  std::lock_guard lock(mutex_);
  const Entry* best = nullptr;
  const Entry* best_resting = nullptr;
  bool free_one_in_use = false;  // a proxy that does not rest, in use by another request
  for (const Entry& entry : entries_) {
    const auto index = static_cast<std::size_t>(&entry - entries_.data());
    if (entry.SetAside || std::find(tried.begin(), tried.end(), index) != tried.end()) continue;
    if (claim && entry.InUse) {
      free_one_in_use = free_one_in_use || entry.RestsUntil <= now;
      continue;
    }
    if (entry.RestsUntil > now) {
      if (best_resting == nullptr || entry.RestsUntil < best_resting->RestsUntil) {
        best_resting = &entry;
      }
    } else if (best == nullptr || entry.Ready < best->Ready) {
      best = &entry;
    }
  }
  const bool resting = best == nullptr;
  // A resting proxy is taken only while every other one rests too.
  if (resting && (!tried.empty() || best_resting == nullptr || free_one_in_use)) {
    return std::nullopt;
  }
  const Entry& chosen = resting ? *best_resting : *best;
  TRoute route;
  route.Index = static_cast<std::size_t>(&chosen - entries_.data());
  route.Proxy = chosen.Proxy;
  route.Cookies = chosen.Cookies.get();
  // A page asked again through another proxy goes at once; otherwise both
  // the proxy's and the engine's pause hold.
  route.Ready = tried.empty() ? std::max({now, chosen.Ready, engine_ready_}) : now;
  route.Resting = resting;
  if (claim) entries_[route.Index].InUse = true;
  return route;
}

void TProxyPool::Release(std::size_t index) {
  std::lock_guard lock(mutex_);
  entries_.at(index).InUse = false;
}

void TProxyPool::Asked(std::size_t index, Clock::time_point end) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_.at(index);
  entry.InUse = false;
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

void TProxyPool::SetAside(std::size_t index) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_.at(index);
  ++entry.Figures.Failures;
  entry.SetAside = true;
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
