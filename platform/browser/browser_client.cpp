#include "platform/browser/browser_client.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/browser/browser_process.h"
#include "platform/browser/devtools_pipe.h"
#include "platform/browser/profile_lock.h"
#include "platform/http/http_client.h"
#include "platform/sys/wide_text.h"

namespace korvan {

namespace {

using nlohmann::json;
using Clock = DevToolsPipe::Clock;
using ReadStatus = DevToolsPipe::ReadStatus;

constexpr long kStartLimitMs = 20000;  // a cold start from disk included
// A command the browser answers by itself (open or close a tab) that takes
// longer than this means the browser hangs.
constexpr long kAnswerLimitMs = 5000;
// How long a browser asked to close may take to write its profile.
constexpr long kCloseLimitMs = 5000;
constexpr const char* kAcceptLanguage = "zh-CN,zh;q=0.9,en;q=0.8";

// Run once the load event has fired: lets the timers that the page's
// scripts queued with no delay run, then takes the document. null when it
// is above the body limit (in UTF-16 units, at most its UTF-8 bytes).
const std::string kReadDocument =
    "new Promise(r => setTimeout(r, 0)).then(() => {"
    "  const d = document.documentElement;"
    "  const h = d ? d.outerHTML : '';"
    "  return h.length > " +
    std::to_string(kMaxBodyBytes) + " ? null : h; })";

// Run once a document of the page has been parsed, when the caller gave a
// BrowserRefusal: null while the document is still being parsed (or is
// above the body limit), "" when it holds none of the marks, else the
// document.
std::string CheckDocument(const std::vector<std::string>& marks) {
  return "(() => { const d = document.documentElement;"
         "  if (!d || document.readyState === 'loading') return null;"
         "  const h = d.outerHTML; const l = h.toLowerCase();"
         "  if (h.length > " +
         std::to_string(kMaxBodyBytes) +
         ") return null;"
         "  return " +
         json(marks).dump(-1, ' ', false, json::error_handler_t::replace) +
         ".some(m => l.includes(m)) ? h : ''; })()";
}

Clock::time_point After(long ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// What the events of one navigation told about the main frame.
struct Navigation {
  int navigate_id = 0;
  int read_id = 0;  // the Runtime.evaluate that takes the document
  bool replied = false;
  // The frame has stopped loading: the load event has fired, and no script
  // has started another navigation since.
  bool loaded = false;
  bool read_stale = false;  // a navigation started while the read was under way
  std::string net_error;    // errorText of the navigation's reply
  // Status and address of the last main-frame document that arrived.
  long status = 0;
  std::string url;
  // With a BrowserRefusal: the Runtime.evaluate that checks a parsed
  // document, and whether another document was parsed meanwhile.
  int check_id = 0;
  bool check_again = false;
  // Since when the page has shown refusals (none: it has not, or went on to
  // a document that is none), the last of them, and whether a navigation
  // started after it.
  std::optional<Clock::time_point> refused_since;
  BrowserPage refusal;
  bool moved_on = false;
};

class ChromiumClient final : public BrowserClient {
 public:
  ChromiumClient(std::string executable, BrowserOptions options)
      : executable_(std::move(executable)),
        options_(std::move(options)),
        kept_profile_(FsPath(options_.kept_profile)),
        logins_(Logins(options_)) {}
  ~ChromiumClient() override { Close(); }

  void Close() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (process_ && !process_->Ended()) {
      // Closed as a person closes it, the browser writes its profile (the
      // cookies of the last pages among it) before it ends.
      if (Pipe().Send("Browser.close", json::object(), "") != 0) {
        const auto deadline = After(kCloseLimitMs);
        while (!process_->Ended() && Clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    }
    End();
  }

  using BrowserClient::LoadPage;
  BrowserPage LoadPage(const std::string& url, long limit_ms,
                       const BrowserRefusal* refusal) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (process_ && process_->Ended()) End();
    BrowserProfileNote note = BrowserProfileNote::kNone;
    std::string aside;
    if (!process_) {
      std::string error;
      if (!StartOnProfile(note, aside, error)) {
        BrowserPage failed = Failed(BrowserFailure::kNoBrowser, error);
        failed.profile_note = note;
        return failed;
      }
    }
    BrowserPage page = Navigate(url, limit_ms, refusal);
    page.profile_note = note;
    page.profile_aside = std::move(aside);
    return page;
  }

  pid_t ProcessId() const override { return pid_.load(std::memory_order_acquire); }

 private:
  // The credentials to answer a proxy with: those of the browser's own
  // proxy, or those of the proxy variables when it has none.
  static std::vector<BrowserProxyLogin> Logins(const BrowserOptions& options) {
    if (!options.proxy_user.empty()) {
      return {{"", options.proxy_user, options.proxy_password}};
    }
    if (!options.proxy.empty()) return {};
    return BrowserProxyLogins([](const char* name) -> const char* { return std::getenv(name); });
  }

  static BrowserPage Failed(BrowserFailure failure, std::string error) {
    BrowserPage page;
    page.failure = failure;
    page.error = std::move(error);
    return page;
  }

  // Starts the browser on the kept profile when there is one and no other
  // korvan uses it, else on a temporary one; a kept profile it cannot start
  // on is set aside for a new one.
  bool StartOnProfile(BrowserProfileNote& note, std::string& aside, std::string& error) {
    BrowserLaunch launch;
    launch.visible = options_.visible;
    launch.proxy = options_.proxy;
    if (!kept_profile_.empty()) {
      if (lock_.TryLock(kept_profile_)) {
        launch.kept_profile = kept_profile_;
      } else {
        note = BrowserProfileNote::kInUse;
      }
    }
    if (Start(launch, error)) return true;
    if (launch.kept_profile.empty()) return false;
    const std::filesystem::path set_aside = SetProfileAside(kept_profile_);
    if (set_aside.empty()) return false;
    std::string second_error;
    if (Start(launch, second_error)) {
      note = BrowserProfileNote::kReplaced;
      aside = Utf8OfPath(set_aside);
      return true;
    }
    // Not the profile's fault: the old one goes back.
    std::error_code ignored;
    std::filesystem::remove_all(kept_profile_, ignored);
    std::filesystem::rename(set_aside, kept_profile_, ignored);
    return false;
  }

  bool Start(const BrowserLaunch& launch, std::string& error) {
    process_ = StartBrowserProcess(executable_, launch, error);
    if (!process_) return false;
    pid_.store(process_->Pid(), std::memory_order_release);
    json version;
    if (!Call("Browser.getVersion", {}, "", After(kStartLimitMs), version)) {
      error = "the browser " + executable_ + " did not start";
      End();
      return false;
    }
    // Sites answer "HeadlessChrome" (Edge: "HeadlessEdg") differently from
    // the desktop browser.
    user_agent_ = version.value("userAgent", "");
    for (std::size_t at; (at = user_agent_.find("Headless")) != std::string::npos;) {
      user_agent_.erase(at, 8);
    }
    if (!OpenTab()) {
      error = "the browser " + executable_ + " did not open a page";
      End();
      return false;
    }
    return true;
  }

  DevToolsPipe& Pipe() { return process_->Pipe(); }

  void End() {
    process_.reset();
    pid_.store(0, std::memory_order_release);
    target_.clear();
    session_.clear();
  }

  // Sends a command and waits for its reply until `deadline`; events that
  // arrive meanwhile are dropped, but for requests held for the proxy's
  // credentials. False when the reply is an error or does not come.
  bool Call(const std::string& method, const json& params, const std::string& session,
            Clock::time_point deadline, json& result) {
    const int id = Pipe().Send(method, params, session);
    if (id == 0) return false;
    json message;
    while (Pipe().Read(deadline, message) == ReadStatus::kMessage) {
      if (message.value("id", 0) != id) {
        AnswerHeldRequest(message);
        continue;
      }
      if (message.contains("error")) return false;
      result = message.value("result", json::object());
      return true;
    }
    return false;
  }

  bool OpenTab() {
    const auto deadline = After(kAnswerLimitMs);
    json created, attached, ignored;
    if (!Call("Target.createTarget", {{"url", "about:blank"}}, "", deadline, created)) return false;
    target_ = created.value("targetId", "");
    if (!Call("Target.attachToTarget", {{"targetId", target_}, {"flatten", true}}, "", deadline,
              attached)) {
      return false;
    }
    session_ = attached.value("sessionId", "");
    // Chromium asks for a proxy's credentials only of requests it holds for
    // the protocol: with credentials every request is held, and let go at
    // once (AnswerHeldRequest).
    if (!logins_.empty() &&
        !Call("Fetch.enable",
              {{"handleAuthRequests", true}, {"patterns", json::array({{{"urlPattern", "*"}}})}},
              session_, deadline, ignored)) {
      return false;
    }
    // No response bodies are kept for the protocol: the document is read
    // from the page itself.
    return Call("Page.enable", json::object(), session_, deadline, ignored) &&
           Call("Network.enable", {{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}},
                session_, deadline, ignored) &&
           Call("Network.setUserAgentOverride",
                {{"userAgent", user_agent_}, {"acceptLanguage", kAcceptLanguage}}, session_,
                deadline, ignored);
  }

  // The tab of a page that has not finished goes and a new one opens, so
  // that nothing of it loads on. A browser that does not manage that in
  // time is ended; false then.
  bool ReplaceTab() {
    json ignored;
    if (Call("Target.closeTarget", {{"targetId", target_}}, "", After(kAnswerLimitMs), ignored) &&
        OpenTab()) {
      return true;
    }
    End();
    return false;
  }

  BrowserPage TimeLimitPassed(long limit_ms) {
    if (!ReplaceTab()) {
      return Failed(BrowserFailure::kHung, "the page did not load within " +
                                               std::to_string(limit_ms) +
                                               " ms and the browser stopped answering");
    }
    return Failed(BrowserFailure::kTimeLimit,
                  "the page did not load within " + std::to_string(limit_ms) + " ms");
  }

  // The refusal a page has shown is the answer; the page, which may go on
  // starting over, is stopped with its tab.
  BrowserPage Refused(Navigation& nav) {
    ReplaceTab();
    return std::move(nav.refusal);
  }

  // What a check of a parsed document (its reply) tells: a refusal starts
  // or continues the refusals' time, any other parsed document ends it.
  // True when the refusal is the answer.
  bool NoteCheck(const json& reply, Navigation& nav, const BrowserRefusal& refusal) {
    const json value = reply.value("result", json::object())
                           .value("result", json::object())
                           .value("value", json());
    if (!value.is_string()) return false;  // still being parsed, or replaced
    std::string html = value.get<std::string>();
    if (html.empty() || (refusal.is_refusal && !refusal.is_refusal(html))) {
      nav.refused_since.reset();
      return false;
    }
    const auto now = Clock::now();
    if (!nav.refused_since) nav.refused_since = now;
    nav.refusal = BrowserPage();
    nav.refusal.status = nav.status;
    nav.refusal.final_url = nav.url;
    nav.refusal.html = std::move(html);
    nav.moved_on = false;
    return now - *nav.refused_since >= std::chrono::milliseconds(kRefusalSettleMs);
  }

  BrowserPage Crashed(const std::string& what) {
    End();
    return Failed(BrowserFailure::kCrashed, what);
  }

  // Lets a request held for the protocol go on, answering a proxy's
  // request for credentials with the proxy's user and password (a site's
  // own request is left to the browser). True when `message` was such an
  // event.
  bool AnswerHeldRequest(const json& message) {
    const std::string method = message.value("method", "");
    if (method != "Fetch.requestPaused" && method != "Fetch.authRequired") return false;
    const json params = message.value("params", json::object());
    const std::string request = params.value("requestId", "");
    if (method == "Fetch.requestPaused") {
      Pipe().Send("Fetch.continueRequest", {{"requestId", request}},
                  message.value("sessionId", ""));
      return true;
    }
    const json challenge = params.value("authChallenge", json::object());
    const bool proxy = challenge.value("source", "") == "Proxy";
    // The login of the proxy that asks (its origin names its host and
    // port), else the first one.
    const std::string origin = challenge.value("origin", "");
    const BrowserProxyLogin* login = logins_.empty() ? nullptr : &logins_.front();
    for (const BrowserProxyLogin& l : logins_) {
      if (!l.server.empty() && origin.ends_with(l.server)) login = &l;
    }
    // Chromium gives up by itself when the proxy turns the credentials down.
    json answer = {{"response", proxy && login != nullptr ? "ProvideCredentials" : "Default"}};
    if (proxy && login != nullptr) {
      answer["username"] = login->user;
      answer["password"] = login->password;
    }
    Pipe().Send("Fetch.continueWithAuth",
                {{"requestId", request}, {"authChallengeResponse", answer}},
                message.value("sessionId", ""));
    return true;
  }

  // Records what an event says about the navigation in the main frame.
  void Observe(const json& message, Navigation& nav) {
    if (AnswerHeldRequest(message)) return;
    const std::string method = message.value("method", "");
    const json params = message.value("params", json::object());
    if (message.value("sessionId", "") != session_) return;
    if (method == "Network.responseReceived") {
      if (params.value("type", "") != "Document" || params.value("frameId", "") != target_) return;
      const json response = params.value("response", json::object());
      nav.status = response.value("status", 0L);
      nav.url = response.value("url", "");
    } else if (method == "Page.frameStoppedLoading" && params.value("frameId", "") == target_) {
      nav.loaded = true;
    } else if (method == "Page.javascriptDialogOpening") {
      // An alert, confirm or prompt holds the page until it is answered:
      // dismissed at once, it costs the load nothing.
      Pipe().Send("Page.handleJavaScriptDialog", {{"accept", false}}, session_);
    } else if (method == "Page.frameStartedLoading" && params.value("frameId", "") == target_) {
      nav.loaded = false;  // a script goes on to another page: wait for that one
      if (nav.read_id != 0) nav.read_stale = true;
      nav.moved_on = true;
    }
  }

  static bool CrashEvent(const json& message) {
    const std::string method = message.value("method", "");
    return method == "Inspector.targetCrashed" || method == "Target.targetCrashed" ||
           method == "Inspector.detached";
  }

  BrowserPage Navigate(const std::string& url, long limit_ms, const BrowserRefusal* refusal) {
    const auto deadline = After(limit_ms);
    const std::string check = refusal != nullptr ? CheckDocument(refusal->marks) : std::string();
    Navigation nav;
    nav.navigate_id = Pipe().Send("Page.navigate", {{"url", url}}, session_);
    if (nav.navigate_id == 0) return Crashed("the browser ended");
    json message;
    for (;;) {
      // A refusal left standing is the answer once its time is over.
      const bool waiting_refusal = nav.refused_since && !nav.moved_on;
      const auto until =
          waiting_refusal
              ? std::min(deadline, *nav.refused_since + std::chrono::milliseconds(kRefusalSettleMs))
              : deadline;
      const ReadStatus status = Pipe().Read(until, message);
      if (status == ReadStatus::kTimeLimit) {
        if (Clock::now() < deadline && waiting_refusal) return Refused(nav);
        if (Clock::now() < deadline) continue;
        return TimeLimitPassed(limit_ms);
      }
      if (status == ReadStatus::kClosed) return Crashed("the browser ended during the page");
      if (CrashEvent(message) && message.value("sessionId", "") == session_) {
        return Crashed("the page's renderer ended");
      }
      const int id = message.value("id", 0);
      if (id != 0 && id == nav.navigate_id) {
        if (message.contains("error")) {
          return Failed(BrowserFailure::kNetwork,
                        message["error"].value("message", "the browser refused the address"));
        }
        nav.replied = true;
        nav.net_error = message.value("result", json::object()).value("errorText", "");
        if (!nav.net_error.empty()) break;
      } else if (id != 0 && id == nav.read_id) {
        nav.read_id = 0;
        if (!nav.read_stale) return Finish(message, nav);
        nav.read_stale = false;  // that was the page being replaced
      } else if (refusal != nullptr && id != 0 && id == nav.check_id) {
        nav.check_id = 0;
        if (NoteCheck(message, nav, *refusal)) return Refused(nav);
      } else {
        Observe(message, nav);
        if (refusal != nullptr && message.value("method", "") == "Page.domContentEventFired" &&
            message.value("sessionId", "") == session_) {
          nav.check_again = true;
        }
      }
      if (nav.check_again && nav.check_id == 0) {
        nav.check_again = false;
        nav.check_id = Pipe().Send("Runtime.evaluate",
                                   {{"expression", check}, {"returnByValue", true}}, session_);
        if (nav.check_id == 0) return Crashed("the browser ended");
      }
      if (nav.replied && nav.loaded && nav.read_id == 0) {
        nav.read_id = Pipe().Send(
            "Runtime.evaluate",
            {{"expression", kReadDocument}, {"awaitPromise", true}, {"returnByValue", true}},
            session_);
        if (nav.read_id == 0) return Crashed("the browser ended");
      }
    }
    // The navigation failed: an HTTP error without a body to show ends here
    // too, with the status it came with.
    if (nav.status != 0 && nav.status != 200) return StatusFailure(nav);
    return Failed(BrowserFailure::kNetwork, nav.net_error);
  }

  static BrowserPage StatusFailure(const Navigation& nav) {
    BrowserPage page = Failed(BrowserFailure::kStatus, "status " + std::to_string(nav.status));
    page.status = nav.status;
    page.final_url = nav.url;
    return page;
  }

  static BrowserPage Finish(const json& reply, const Navigation& nav) {
    if (nav.status == 0) return Failed(BrowserFailure::kNetwork, "no document arrived");
    if (nav.status != 200) return StatusFailure(nav);
    const json value = reply.value("result", json::object())
                           .value("result", json::object())
                           .value("value", json());
    if (reply.contains("error") || !(value.is_string() || value.is_null())) {
      return Failed(BrowserFailure::kCrashed, "the page's document could not be read");
    }
    BrowserPage page;
    page.status = nav.status;
    page.final_url = nav.url;
    if (value.is_null()) return Failed(BrowserFailure::kTooLarge, "document larger than 32 MiB");
    page.html = value.get<std::string>();
    if (page.html.size() > kMaxBodyBytes) {
      return Failed(BrowserFailure::kTooLarge, "document larger than 32 MiB");
    }
    return page;
  }

  std::mutex mutex_;  // one page at a time
  const std::string executable_;
  const BrowserOptions options_;
  const std::filesystem::path kept_profile_;
  const std::vector<BrowserProxyLogin> logins_;
  ProfileLock lock_;                         // held from the first start on the kept profile on
  std::unique_ptr<BrowserProcess> process_;  // null: no browser runs
  std::atomic<pid_t> pid_{0};
  std::string user_agent_;
  std::string target_;   // the tab; also the id of its main frame
  std::string session_;  // the protocol session attached to the tab
};

}  // namespace

std::unique_ptr<BrowserClient> MakeBrowserClient(std::string executable, BrowserOptions options) {
  return std::make_unique<ChromiumClient>(std::move(executable), std::move(options));
}

}  // namespace korvan
