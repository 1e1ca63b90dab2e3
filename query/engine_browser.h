// The client component as a real browser: the result pages of an engine
// whose UseXmlHttp is not 0 are loaded by Chromium, one browser per engine
// (by name), started at the engine's first page and kept for the rest of
// the execution, so that later worksheets do not pay the start-up again.
// Each engine's browser keeps its profile from run to run in
// "<profiles folder>/<engine name>" (BrowserSettings), so that the engine
// meets the same returning browser every morning, with its cookies.
// Through the engine's proxy pool each proxy has a browser of its own, with
// its own profile ("<engine name>-<host>_<port>"), the proxy's credentials
// answered through the protocol; at most four of those run at once, the
// least recently used idle one closed for a new one.
//
// The client component has no time limits of its own; the browser is still
// bounded: a page that has not loaded after kBrowserPageLimitMs fails, and a
// browser that crashes or hangs is ended and started again at the next page.
// The engine's page that asks for scripts in place of its results (a sign
// of 脚本页面=, no result to read), which a browser the engine suspects may
// never finish, is the answer once it has stood for kRefusalSettleMs.
//
// Thread-safe; the browsers are ended with the process (see
// platform/browser_client.h for how).
#pragma once

#include <cstdint>
#include <string>

#include "engines/engine.h"
#include "platform/browser/browser_profiles.h"
#include "platform/http/http_client.h"
#include "query/proxy_pool.h"

namespace korvan {

inline constexpr long kBrowserPageLimitMs = 30000;

struct TBrowserSettings {
  bool KeepProfiles = true;    // false: a new profile at every start
  bool Visible = false;        // a browser window instead of a headless browser
  std::string ProfilesFolder;  // UTF-8; the engines' kept profiles are below it
};
// Set before the first worksheet starts; read by the workers.
extern TBrowserSettings BrowserSettings;

// The engine's kept profile folder below `folder` (UTF-8): its name (code
// page 936) with the characters a file name cannot hold replaced by "_".
std::string EngineProfileFolder(const std::string& folder, const std::string& engine_name);

// Loads `url` in the engine's browser and gives the outcome as the HTTP
// client would: `completed` when the main document arrived, its status, and
// the document as the browser holds it (UTF-8) as the body. Returns false
// when no browser is installed: the caller then fetches with the plain
// client, and one line naming the package to install is queued once per
// execution. Throws HttpError when `url` is not an http or https address.
bool FetchInBrowser(const TTheardParam& engine, const std::string& url, HttpResponse& response,
                    const TProxyPool::TRoute* route = nullptr);

// Closes every engine's browser so that its kept profile is written (see
// BrowserClient::Close); the next page starts it again. Call when no worker
// runs: at the end of a run, before the end menu.
void CloseBrowsers();

// At the end of a run, when no worker runs: removes the kept profiles of
// the proxies the settings no longer name ("<engine name>-<host>_<port>" of
// an engine of this execution), then caps the kept profiles' total size at
// `cap_bytes`, the least recently used going first. Profiles another korvan
// uses, and folders not named so, are left alone; with 浏览器资料=0 nothing
// is touched.
void PruneBrowserProfiles(std::uintmax_t cap_bytes = kKeptProfilesCapBytes);

// Tests: use `executable` as the browser ("" for none installed) and forget
// the browsers started so far and the notice already given.
void SetBrowserExecutableForTesting(std::string executable);

}  // namespace korvan
