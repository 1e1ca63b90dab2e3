#include "query/engine_browser.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "engines/run_globals.h"
#include "platform/browser/browser_client.h"
#include "platform/http/response_text.h"
#include "platform/sys/codepage.h"
#include "platform/sys/wide_text.h"
#include "query/messages.h"
#include "query/query_thread.h"
#include "query/thread_strings.h"
#include "reading/page_analysis.h"
#include "text/string_helpers.h"

namespace korvan {

TBrowserSettings BrowserSettings;

std::string EngineProfileFolder(const std::string& folder, const std::string& engine_name) {
  std::string name = Cp936ToUtf8(engine_name);
  for (char& c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "_";
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + name;
}

namespace {

// Browsers of engines through a proxy pool that may run at once.
constexpr std::size_t kMaxRunningBrowsers = 4;

struct EngineBrowser {
  std::unique_ptr<BrowserClient> client;
  std::uint64_t last_use = 0;  // Browsers::uses when it last loaded a page
  int loading = 0;             // pages it loads now
  bool running = false;        // started and not closed since
  bool pooled = false;         // through a proxy of the engine's pool
};

struct Browsers {
  std::mutex mutex;
  std::optional<std::string> executable;  // looked up at the first need
  bool notice_given = false;
  std::uint64_t uses = 0;
  // By BrowserName. Never destroyed: a worker may still load a page while
  // the process ends.
  std::map<std::string, EngineBrowser> by_engine;
};

Browsers& State() {
  static Browsers* browsers = new Browsers();
  return *browsers;
}

bool Pooled(const TProxyPool::TRoute* route) {
  return route != nullptr && !route->Proxy.Host.empty();
}

// The profile folder's name and the map's key of an engine's browser
// through `route` (none: the engine's own).
std::string BrowserName(const TTheardParam& engine, const TProxyPool::TRoute* route) {
  return Pooled(route) ? engine.Name + "-" + route->Proxy.Address() : engine.Name;
}

// Closes the least recently used idle browser while kMaxRunningBrowsers or
// more of the pool's browsers run. Under the lock.
void MakeRoomForABrowser(Browsers& b) {
  for (;;) {
    std::size_t running = 0;
    EngineBrowser* idle = nullptr;
    for (auto& [key, browser] : b.by_engine) {
      if (!browser.running || !browser.pooled) continue;
      ++running;
      if (browser.loading == 0 && (idle == nullptr || browser.last_use < idle->last_use)) {
        idle = &browser;
      }
    }
    if (running < kMaxRunningBrowsers || idle == nullptr) return;
    idle->client->Close();
    idle->running = false;
  }
}

// The engine's browser through `route`, marked as loading, or nullptr when
// none is installed.
EngineBrowser* TakeBrowser(const TTheardParam& engine, const TProxyPool::TRoute* route) {
  Browsers& b = State();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (!b.executable) b.executable = FindBrowserExecutable(BrowserSettings.Visible);
  if (b.executable->empty()) {
    if (!b.notice_given) {
      b.notice_given = true;
      MessageQueue.Add(
          Utf8ToCp936(std::string("未找到浏览器，需要浏览器的搜索引擎改用普通方式获取；") +
                      kBrowserInstallHint));
    }
    return nullptr;
  }
  const std::string name = BrowserName(engine, route);
  EngineBrowser& browser = b.by_engine[name];
  if (!browser.client) {
    BrowserOptions options;
    options.visible = BrowserSettings.Visible;
    if (BrowserSettings.KeepProfiles && !BrowserSettings.ProfilesFolder.empty()) {
      options.kept_profile = EngineProfileFolder(BrowserSettings.ProfilesFolder, name);
    }
    if (route != nullptr) {
      const TProxy& proxy = route->Proxy;
      options.proxy = proxy.Host.empty() ? kNoProxy : proxy.Scheme + "://" + proxy.Address();
      options.proxy_user = proxy.User;
      options.proxy_password = proxy.Password;
    }
    browser.client = MakeBrowserClient(*b.executable, std::move(options));
    browser.pooled = Pooled(route);
  }
  if (!browser.running && browser.pooled) MakeRoomForABrowser(b);
  browser.running = true;
  browser.last_use = ++b.uses;
  ++browser.loading;
  return &browser;
}

void ReleaseBrowser(EngineBrowser& browser) {
  std::lock_guard<std::mutex> lock(State().mutex);
  --browser.loading;
}

// The browser's failures in the terms of the plain client, so that the
// reason line is the same whichever component loaded the page.
HttpFailure HttpFailureOf(BrowserFailure failure, const std::string& error) {
  switch (failure) {
    case BrowserFailure::kNone:
    case BrowserFailure::kStatus:
      return HttpFailure::kNone;
    case BrowserFailure::kTimeLimit:
      return HttpFailure::kTotalTime;
    case BrowserFailure::kTooLarge:
      return HttpFailure::kTooLarge;
    case BrowserFailure::kNetwork:
      if (error.find("ERR_NAME_NOT_RESOLVED") != std::string::npos) return HttpFailure::kResolve;
      // A proxy the browser cannot reach counts as the plain client's
      // failure to connect, which names the proxy.
      if (error.find("ERR_CONNECTION_REFUSED") != std::string::npos ||
          error.find("ERR_ADDRESS_UNREACHABLE") != std::string::npos ||
          error.find("ERR_PROXY_CONNECTION_FAILED") != std::string::npos) {
        return HttpFailure::kConnect;
      }
      return HttpFailure::kOther;
    case BrowserFailure::kNoBrowser:
    case BrowserFailure::kCrashed:
    case BrowserFailure::kHung:
      break;
  }
  return HttpFailure::kOther;
}

// The detail of the reason line (code page 936).
std::string ErrorTextOf(BrowserFailure failure, std::string error) {
  if (failure == BrowserFailure::kCrashed) return Cp936Text("浏览器在载入页面时崩溃");
  if (failure == BrowserFailure::kHung) return Cp936Text("浏览器停止响应，已被结束");
  return error;
}

// The console line of what happened to the engine's kept profile.
void PostProfileNote(const TTheardParam& engine, const BrowserPage& page,
                     const std::string& browser_name) {
  if (page.profile_note == BrowserProfileNote::kNone) return;
  const std::string folder =
      Utf8ToCp936(EngineProfileFolder(BrowserSettings.ProfilesFolder, browser_name));
  if (page.profile_note == BrowserProfileNote::kInUse) {
    MessageQueue.Add(Cp936Text("浏览器资料") + WrapArgument(folder) +
                     Cp936Text("正被另一个 korvan 使用，") + WrapArgument(engine.Name) +
                     Cp936Text("本次改用临时的浏览器资料..."));
  } else {
    MessageQueue.Add(Cp936Text("浏览器无法打开浏览器资料") + WrapArgument(folder) +
                     Cp936Text("，已改名为") + WrapArgument(Utf8ToCp936(page.profile_aside)) +
                     Cp936Text("并新建一份..."));
  }
}

}  // namespace

namespace {

constexpr const char* kDocumentType = "text/html; charset=utf-8";

// The engine's page that asks for scripts in place of its results, as the
// browser is to know it (BrowserRefusal): a document with a sign of such a
// page (脚本页面=, the engine's or every engine's) from which the worker
// reads no result. Without such signs none.
std::optional<BrowserRefusal> ScriptRefusalOf(const TTheardParam& engine) {
  BrowserRefusal refusal;
  const TPageSigns& common = CommonSigns;
  for (const TPageSigns* signs : {&engine.Signs, &common}) {
    for (const std::string& sign : signs->ScriptPage) refusal.marks.push_back(Cp936ToUtf8(sign));
  }
  if (refusal.marks.empty()) return std::nullopt;
  refusal.is_refusal = [&engine](const std::string& html) {
    return IsScriptRefusal(engine, LowerAscii(ResponseTextCp936(html, kDocumentType)));
  };
  return refusal;
}

}  // namespace

bool FetchInBrowser(const TTheardParam& engine, const std::string& url, HttpResponse& response,
                    const TProxyPool::TRoute* route) {
  CheckUrl(url);
  EngineBrowser* browser = TakeBrowser(engine, route);
  if (browser == nullptr) return false;
  const std::optional<BrowserRefusal> refusal = ScriptRefusalOf(engine);
  BrowserPage page =
      browser->client->LoadPage(url, kBrowserPageLimitMs, refusal ? &*refusal : nullptr);
  ReleaseBrowser(*browser);
  PostProfileNote(engine, page, BrowserName(engine, route));
  response = HttpResponse{};
  response.completed =
      page.failure == BrowserFailure::kNone || page.failure == BrowserFailure::kStatus;
  response.status = page.status;
  response.final_url = std::move(page.final_url);
  response.body = std::move(page.html);
  response.content_type = kDocumentType;
  response.failure = HttpFailureOf(page.failure, page.error);
  response.error = ErrorTextOf(page.failure, std::move(page.error));
  return true;
}

void CloseBrowsers() {
  Browsers& b = State();
  std::lock_guard<std::mutex> lock(b.mutex);
  for (auto& [name, browser] : b.by_engine) {
    browser.client->Close();
    browser.running = false;
  }
}

namespace {

// The name of the profile folder of the browser `browser_name`.
std::string ProfileName(const std::string& browser_name) {
  return EngineProfileFolder("", browser_name);
}

// A proxy's "host:port" as a profile's name holds it: "<host>_<port>".
bool IsProxyAddressName(std::string_view text) {
  const std::size_t port = text.rfind('_');
  if (port == 0 || port == std::string_view::npos || text.size() - port - 1 > 5 ||
      text.size() - port - 1 == 0) {
    return false;
  }
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::string_view digits = text.substr(port + 1);
  return std::all_of(digits.begin(), digits.end(), is_digit) &&
         std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(port), [&](char c) {
           return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  std::string_view(".-_[]").find(c) != std::string_view::npos;
         });
}

}  // namespace

void PruneBrowserProfiles(std::uintmax_t cap_bytes) {
  if (!BrowserSettings.KeepProfiles || BrowserSettings.ProfilesFolder.empty()) return;
  std::set<std::string> wanted;
  std::vector<std::string> pooled;  // "<engine name>-" of each engine
  for (const TTheardParam& engine : Engines) {
    wanted.insert(ProfileName(BrowserName(engine, nullptr)));
    pooled.push_back(ProfileName(engine.Name) + "-");
    if (!engine.Proxies) continue;
    for (TProxy& proxy : engine.Proxies->Proxies()) {
      TProxyPool::TRoute route;
      route.Proxy = std::move(proxy);
      wanted.insert(ProfileName(BrowserName(engine, &route)));
    }
  }
  const auto kind_of = [&](const std::string& name) {
    if (wanted.contains(name)) return KeptProfileKind::kWanted;
    for (const std::string& prefix : pooled) {
      if (name.starts_with(prefix) &&
          IsProxyAddressName(std::string_view(name).substr(prefix.size()))) {
        return KeptProfileKind::kUnwanted;
      }
    }
    return KeptProfileKind::kOther;
  };
  PruneKeptProfiles(FsPath(BrowserSettings.ProfilesFolder), kind_of, cap_bytes);
}

void SetBrowserExecutableForTesting(std::string executable) {
  Browsers& b = State();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.executable = std::move(executable);
  b.notice_given = false;
  b.by_engine.clear();
}

}  // namespace korvan
