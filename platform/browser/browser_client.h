// A headless Chromium that loads result pages the way a desktop browser does:
// it runs the page's scripts and keeps the cookies its sites set. On Linux
// it is Debian's chromium; on Windows, Chrome or else Edge.
//
// How it is driven: Chromium's remote-debugging protocol over the pipe that
// --remote-debugging-pipe opens, JSON messages separated by NUL bytes. On
// Linux the pipe is the child's descriptors 3 and 4 (one socket pair here);
// on Windows it is two inherited pipe handles, named by
// --remote-debugging-io-pipes and also given as the C runtime's descriptors
// 3 and 4 for browsers older than that switch. One long-lived browser
// process serves every page of its client: a page costs one navigation in
// an open tab, so its time stays close to the browser's own load time, and
// the cookie store of the browser's profile is kept across pages as in any
// browser. No port is opened and no WebSocket or WebDriver server sits in
// between; one headless process per page would pay the browser's start-up
// on every page and lose its cookies.
//
// The browser starts at the first LoadPage. Its profile is either a folder
// kept from run to run (BrowserOptions::kept_profile), so that its cookies
// and local storage persist as a person's browser's do, or a new folder
// "korvan-browser-<pid>-<unique>" in the folder for temporary files ($TMPDIR
// or /tmp; Windows' own), removed when the browser ends. A kept profile is
// used by one korvan at a time (ProfileLock): a client that finds it in use
// starts on a temporary profile instead. A kept profile the browser cannot
// start on (damaged, or written by a newer version) is renamed to
// "<folder>.damaged-<n>" and a new one is made; if the browser does not start
// on the new one either, the old one is put back. Either event is told in
// the page that started the browser. The disk cache is kept small. It ends
// with korvan however korvan ends.
//
// Headless by default; a visible browser (BrowserOptions::visible) runs as
// a normal window: on Windows started minimized, on Linux the full chromium
// on the display of the session or, without one, on a virtual display
// (Xvfb) of its own that ends with it.
// - Linux: it runs in a process group of its own and gets SIGKILL when
//   korvan is gone (parent-death signal); its helpers end when its protocol
//   pipe closes; a small guard shell, started beside it in a session of its
//   own, waits for korvan's end, kills the browser's group (and its virtual
//   display's) and removes a temporary profile folder (kill -9 of korvan
//   included).
// - Windows: it runs in a job object that ends every process in it when
//   korvan's handle to the job closes, which the system does at korvan's
//   end, whatever the end.
// A folder whose korvan died before removing it is removed by
// RemoveStaleBrowserProfiles.
//
// Proxies: http_proxy, https_proxy, all_proxy and no_proxy (or their upper
// case names) become --proxy-server and --proxy-bypass-list, with the
// proxy's address only; a user and password in them are answered to the
// proxy's request for credentials through the protocol, never put on the
// command line. Without them the browser uses the system's proxy settings.
// As root on Linux the browser's sandbox cannot start, so then, and only
// then, it runs without.
//
// Threads: a BrowserClient serves one call at a time (calls are serialised
// by a lock); different clients run in parallel.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvan {

// The Debian package that gives korvan its browser (empty on Windows, where
// the browser is not a package), and what a user without a browser is told
// to install (UTF-8).
#ifdef _WIN32
inline constexpr const char* kBrowserPackage = "";
inline constexpr const char* kBrowserInstallHint = "请安装 Chrome 或 Edge 浏览器";
#else
inline constexpr const char* kBrowserPackage = "chromium-headless-shell";
inline constexpr const char* kBrowserInstallHint = "请安装软件包 【chromium-headless-shell】";
#endif

enum class BrowserFailure {
  kNone,
  kNoBrowser,  // the browser could not be started
  kTimeLimit,  // the page did not finish loading within the time limit
  kCrashed,    // the browser or the page's renderer ended during the load
  kHung,       // the browser stopped answering; it was ended
  kStatus,     // the main document came with a status other than 200
  kNetwork,    // the navigation failed (error: Chromium's net::ERR_... text)
  kTooLarge,   // the document is larger than the body limit of the HTTP client
};

// What happened to the kept profile when the browser started.
enum class BrowserProfileNote {
  kNone,
  kInUse,     // another korvan uses it: this browser runs on a temporary one
  kReplaced,  // the browser could not start on it: it was set aside, a new one made
};

struct BrowserOptions {
  std::string kept_profile;  // UTF-8 folder; empty: a temporary profile at every start
  bool visible = false;      // a browser window instead of a headless browser
  // The proxy of this browser: "scheme://host:port", kNoProxy, or empty for
  // the proxy variables. Its user and password (Chromium takes none in its
  // switch) are answered to the proxy's authentication requests.
  std::string proxy;
  std::string proxy_user;
  std::string proxy_password;
};

// BrowserOptions::proxy for going direct.
inline constexpr const char* kNoProxy = "direct://";

struct BrowserPage {
  BrowserProfileNote profile_note = BrowserProfileNote::kNone;  // set by the page that started it
  std::string profile_aside;  // kReplaced: the old profile's new name (UTF-8)
  BrowserFailure failure = BrowserFailure::kNone;
  long status = 0;        // HTTP status of the main document (0: none arrived)
  std::string final_url;  // address of the main document after redirects
  std::string html;       // the document as the browser holds it, UTF-8
  std::string error;      // why it failed, for a user (empty on success)
};

// The page a site gives in place of its content to a client it suspects,
// which a browser may never finish loading (Google's page that asks for
// scripts starts itself over and over). LoadPage looks at every document
// of the page once it has been parsed: one that holds one of `marks`
// (lower-case UTF-8, looked for in the lower-cased document) and that
// `is_refusal` (given the document; none: every such document) takes for
// such a page is the answer once the page has shown such documents, and no
// other, for kRefusalSettleMs: when that time is over, or at the next such
// document after it (a page that starts over). A page whose scripts pass
// the site's check within that time goes on to its content and loads as
// any page. `is_refusal` runs on the calling thread.
struct BrowserRefusal {
  std::vector<std::string> marks;
  std::function<bool(const std::string& html)> is_refusal;
};

// How long a page shows a refusal (BrowserRefusal) before it is taken as
// the answer: a browser that passes the site's check moves on within it.
inline constexpr long kRefusalSettleMs = 2000;

class BrowserClient {
 public:
  virtual ~BrowserClient() = default;
  // Navigates to `url` and returns the document once the page has stopped
  // loading (its load event has fired, and the pages that its scripts went
  // on to have loaded too) and the timers its scripts queued without delay
  // have run; with `refusal`, also the document of a page that refuses this
  // client, as soon as it is known (see BrowserRefusal). A page that is not
  // loaded after `limit_ms` fails with kTimeLimit; its tab is replaced so
  // the next page starts clean, as after a refusal. A browser that has ended
  // or hangs is ended and started again (with a new profile) at the next
  // call.
  virtual BrowserPage LoadPage(const std::string& url, long limit_ms,
                               const BrowserRefusal* refusal) = 0;
  BrowserPage LoadPage(const std::string& url, long limit_ms) {
    return LoadPage(url, limit_ms, nullptr);
  }
  // Ends the browser as a person closes it, so that its profile holds the
  // cookies of the last pages, waiting at most a few seconds before it is
  // ended anyway; the next LoadPage starts it again. The destructor does so.
  virtual void Close() = 0;
  // Process id of the running browser, 0 when none runs (for tests).
  virtual pid_t ProcessId() const = 0;
};

// The browser executable on this machine, or empty when none is installed.
// Linux: the headless shell first, then the full chromium (for a `visible`
// browser the full chromium first, as the headless shell shows no window).
// Windows: Chrome, then Edge, as registered under "App Paths" or in their
// usual folders.
std::string FindBrowserExecutable(bool visible = false);

// A client of the browser at `executable`; starts nothing yet.
std::unique_ptr<BrowserClient> MakeBrowserClient(std::string executable,
                                                 BrowserOptions options = {});

// Removes profile folders left behind by korvan executions that are gone.
void RemoveStaleBrowserProfiles();

// The proxy switches for Chromium from curl-style proxy variables, without
// their credentials; `env` reads one variable (nullptr when unset).
std::vector<std::string> BrowserProxySwitches(const char* (*env)(const char* name));

// A proxy's user and password, answered when the proxy at `server`
// ("host:port") asks for credentials.
struct BrowserProxyLogin {
  std::string server;
  std::string user;
  std::string password;
};

// The credentials of the curl-style proxy variables ("%XX" decoded), one
// per variable that holds a user.
std::vector<BrowserProxyLogin> BrowserProxyLogins(const char* (*env)(const char* name));

}  // namespace korvan
