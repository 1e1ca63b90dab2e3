#include "platform/browser/browser_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/http_test_server.h"

namespace korvan {
namespace {

using testing::Stopwatch;
namespace fs = std::filesystem;

// The profile folders of this process's browsers.
int OwnProfiles() {
  int count = 0;
  const std::string prefix = "korvan-browser-" + std::to_string(getpid()) + "-";
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

// Child processes of this process, running or ended but not reaped.
int ChildProcesses() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == getpid()) ++count;
  }
  return count;
}

class BrowserClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ClearProxyEnvironment(); }
  void SetUp() override {
    if (FindBrowserExecutable().empty()) GTEST_SKIP() << "install " << kBrowserPackage;
    http_.server().Get("/slow.png", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::seconds(4));
      res.status = 404;
    });
    http_.server().Get("/list", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><body><ol id=r></ol><script>"
          "document.cookie = 'seen=yes; path=/';"
          "setTimeout(() => { for (const h of ['a.test', 'b.test']) {"
          "  const li = document.createElement('li'); li.textContent = h;"
          "  document.getElementById('r').appendChild(li); } }, 0);"
          "</script></body></html>",
          "text/html");
    });
  }
  testing::TestHttpServer http_;
};

TEST_F(BrowserClientTest, ScriptsRunCookiesStayAndOnlyA200Counts) {
  std::atomic<int> cookie_sent{0};
  http_.server().Get("/next", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Cookie") == "seen=yes") ++cookie_sent;
    res.set_content("<p>next</p>", "text/html; charset=gbk");
  });
  http_.server().Get(
      "/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/next"); });
  http_.server().Get("/by-script", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script>onload = () => location.replace('/list')</script>", "text/html");
  });
  // Dialogs while loading and after: dismissed, they hold nothing up.
  http_.server().Get("/alerts", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<script>alert('a'); confirm('b');</script><p id=x>read</p>"
        "<script>onload = () => { alert('c'); document.getElementById('x')"
        ".textContent = 'after'; }</script>",
        "text/html");
  });
  http_.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<p>gone</p>", "text/html");
  });
  http_.server().Get("/empty-error",
                     [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  http_.Start();
  auto browser = MakeBrowserClient(FindBrowserExecutable());

  BrowserPage list = browser->LoadPage(http_.Url("/list"), 10000);
  EXPECT_EQ(list.failure, BrowserFailure::kNone) << list.error;
  EXPECT_EQ(list.status, 200);
  EXPECT_NE(list.html.find("<ol id=\"r\"><li>a.test</li><li>b.test</li></ol>"), std::string::npos)
      << list.html;

  BrowserPage next = browser->LoadPage(http_.Url("/moved"), 10000);
  EXPECT_EQ(next.failure, BrowserFailure::kNone) << next.error;
  EXPECT_EQ(next.final_url, http_.Url("/next"));
  EXPECT_EQ(next.html, "<html><head></head><body><p>next</p></body></html>");
  EXPECT_EQ(cookie_sent.load(), 1);

  BrowserPage by_script = browser->LoadPage(http_.Url("/by-script"), 10000);
  EXPECT_EQ(by_script.final_url, http_.Url("/list"));
  EXPECT_NE(by_script.html.find("<li>b.test</li>"), std::string::npos) << by_script.html;

  const auto before_alerts = std::chrono::steady_clock::now();
  BrowserPage alerts = browser->LoadPage(http_.Url("/alerts"), 10000);
  EXPECT_EQ(alerts.failure, BrowserFailure::kNone) << alerts.error;
  EXPECT_NE(alerts.html.find("<p id=\"x\">after</p>"), std::string::npos) << alerts.html;
  EXPECT_LT(std::chrono::steady_clock::now() - before_alerts, std::chrono::seconds(8));

  for (auto [path, status] : {std::pair{"/gone", 404L}, {"/empty-error", 503L}}) {
    BrowserPage failed = browser->LoadPage(http_.Url(path), 10000);
    EXPECT_EQ(failed.failure, BrowserFailure::kStatus) << path << ": " << failed.error;
    EXPECT_EQ(failed.status, status) << path;
  }
  int closed_port = 0;
  close(testing::ListenOnLoopback(1, closed_port));
  BrowserPage refused = browser->LoadPage(testing::LoopbackUrl(closed_port, "/"), 10000);
  EXPECT_EQ(refused.failure, BrowserFailure::kNetwork);
  EXPECT_EQ(refused.error, "net::ERR_CONNECTION_REFUSED");

  EXPECT_EQ(OwnProfiles(), 1);
  browser.reset();
  EXPECT_EQ(OwnProfiles(), 0);
  EXPECT_EQ(ChildProcesses(), 0) << "a browser or its guard is left, running or unreaped";
}

TEST_F(BrowserClientTest, ANeverFinishingPageIsBoundedACrashedOrHungBrowserReplaced) {
  http_.server().Get("/never", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<p>waiting</p><img src=\"/slow.png\">", "text/html");
  });
  http_.Start();
  auto browser = MakeBrowserClient(FindBrowserExecutable());
  ASSERT_EQ(browser->LoadPage(http_.Url("/list"), 10000).failure, BrowserFailure::kNone);

  Stopwatch bounded;
  BrowserPage never = browser->LoadPage(http_.Url("/never"), 1500);
  EXPECT_EQ(never.failure, BrowserFailure::kTimeLimit) << never.error;
  EXPECT_GE(bounded.ElapsedMs(), 1500);
  EXPECT_LT(bounded.ElapsedMs(), 3500);
  const pid_t pid = browser->ProcessId();
  EXPECT_EQ(browser->LoadPage(http_.Url("/list"), 10000).failure, BrowserFailure::kNone);

  // The browser dies in the middle of a page: that page fails, the next one
  // gets a new browser.
  std::thread killer([pid] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGKILL);
  });
  BrowserPage crashed = browser->LoadPage(http_.Url("/never"), 10000);
  killer.join();
  EXPECT_EQ(crashed.failure, BrowserFailure::kCrashed) << crashed.error;
  Stopwatch gone;  // its helpers may take a moment to be reaped
  while (kill(-pid, 0) == 0 && gone.ElapsedMs() < 3000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(kill(-pid, 0), -1) << "a process of the dead browser's group is left";
  BrowserPage again = browser->LoadPage(http_.Url("/list"), 10000);
  EXPECT_EQ(again.failure, BrowserFailure::kNone) << again.error;
  EXPECT_NE(browser->ProcessId(), pid);
  EXPECT_EQ(OwnProfiles(), 1);

  // A browser that stops answering is ended; the next page gets a new one.
  kill(browser->ProcessId(), SIGSTOP);
  BrowserPage hung = browser->LoadPage(http_.Url("/list"), 1000);
  EXPECT_EQ(hung.failure, BrowserFailure::kHung) << hung.error;
  EXPECT_EQ(browser->ProcessId(), 0);
  EXPECT_EQ(browser->LoadPage(http_.Url("/list"), 10000).failure, BrowserFailure::kNone);
  EXPECT_EQ(OwnProfiles(), 1);
}

// A page that refuses this client is the answer once it has stood for
// kRefusalSettleMs, whether it starts over and over or never finishes; a
// page whose script passes the check goes on to its content, and a page
// with the mark and its content loads as any page.
TEST_F(BrowserClientTest, ARefusalThatNeverFinishesIsTheAnswerWithinSeconds) {
  std::atomic<bool> release{false};
  // Each start of a page holds a request of its own until the end.
  http_.server().new_task_queue = [] { return new httplib::ThreadPool(64); };
  http_.server().Get("/held.png", [&](const httplib::Request&, httplib::Response& res) {
    for (Stopwatch held; !release && held.ElapsedMs() < 20000;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    res.status = 404;
  });
  const std::string refresh =
      "<noscript><meta content=\"0;url=/httpservice/retry/enablejs?sei=x\" "
      "http-equiv=\"refresh\"></noscript>";
  const auto serve = [&](const char* path, std::string body) {
    http_.server().Get(path, [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/html");
    });
  };
  // Pages that never finish loading (an image that does not arrive): one
  // starts itself over every 300 ms, one stays, one passes on to results.
  const std::string held = "<img src=\"/held.png\">";
  serve("/again", refresh + "<p>wait</p>" + held +
                      "<script>setTimeout(() => location.reload(), 300)</script>");
  serve("/stuck", refresh + "<p>wait</p>" + held);
  serve("/passes",
        refresh + held + "<script>setTimeout(() => location.replace('/list'), 500)</script>");
  serve("/content", refresh + "<ol><li>a.test</li></ol>");
  http_.Start();
  auto browser = MakeBrowserClient(FindBrowserExecutable());
  BrowserRefusal refusal;
  refusal.marks = {"/httpservice/retry/enablejs"};
  refusal.is_refusal = [](const std::string& html) {
    return html.find("<li>") == std::string::npos;
  };

  for (const char* path : {"/again", "/stuck"}) {
    Stopwatch taken;
    const BrowserPage page = browser->LoadPage(http_.Url(path), 15000, &refusal);
    EXPECT_EQ(page.failure, BrowserFailure::kNone) << path << ": " << page.error;
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.final_url, http_.Url(path));
    EXPECT_NE(page.html.find("<p>wait</p>"), std::string::npos) << page.html;
    EXPECT_GE(taken.ElapsedMs(), kRefusalSettleMs) << path;
    EXPECT_LT(taken.ElapsedMs(), kRefusalSettleMs + 3000) << path;
  }
  const BrowserPage passed = browser->LoadPage(http_.Url("/passes"), 15000, &refusal);
  EXPECT_EQ(passed.final_url, http_.Url("/list"));
  EXPECT_NE(passed.html.find("<li>b.test</li>"), std::string::npos) << passed.html;
  const BrowserPage content = browser->LoadPage(http_.Url("/content"), 15000, &refusal);
  EXPECT_EQ(content.failure, BrowserFailure::kNone) << content.error;
  EXPECT_NE(content.html.find("<li>a.test</li>"), std::string::npos) << content.html;
  // Without the sign the page runs out its time.
  EXPECT_EQ(browser->LoadPage(http_.Url("/again"), 3000).failure, BrowserFailure::kTimeLimit);
  release = true;
}

TEST_F(BrowserClientTest, AKeptProfileKeepsCookiesServesOneClientAndIsReplacedWhenDamaged) {
  http_.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "visit=1; Max-Age=3600; Path=/");
    res.set_content("<p>set</p>", "text/html");
  });
  http_.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("<p>[" + req.get_header_value("Cookie") + "]</p>", "text/html");
  });
  http_.Start();
  const fs::path home = fs::temp_directory_path() / ("korvan-kept-" + std::to_string(getpid()));
  const fs::path kept = home / "谷歌";
  BrowserOptions options;
  options.kept_profile = kept.string();
  const auto echo = [&](BrowserClient& client) {
    return client.LoadPage(http_.Url("/echo"), 20000);
  };

  auto first = MakeBrowserClient(FindBrowserExecutable(), options);
  BrowserPage page = first->LoadPage(http_.Url("/set"), 20000);
  ASSERT_EQ(page.failure, BrowserFailure::kNone) << page.error;
  EXPECT_EQ(page.profile_note, BrowserProfileNote::kNone);
  EXPECT_EQ(OwnProfiles(), 0);
  {
    // A second client of the same profile runs on a temporary one, without
    // the first one's cookies.
    auto second = MakeBrowserClient(FindBrowserExecutable(), options);
    page = echo(*second);
    EXPECT_EQ(page.profile_note, BrowserProfileNote::kInUse);
    EXPECT_NE(page.html.find("[]"), std::string::npos) << page.html;
    EXPECT_EQ(OwnProfiles(), 1);
  }
  EXPECT_EQ(OwnProfiles(), 0);
  first.reset();  // closed as a person closes it: the cookie is written

  // The next browser on the profile sends it back.
  auto next = MakeBrowserClient(FindBrowserExecutable(), options);
  page = echo(*next);
  EXPECT_EQ(page.profile_note, BrowserProfileNote::kNone);
  EXPECT_NE(page.html.find("[visit=1]"), std::string::npos) << page.html;
  next.reset();
  EXPECT_TRUE(fs::is_directory(kept));

  // A profile the browser cannot start on is set aside for a new one.
  fs::remove_all(kept);
  std::ofstream(kept) << "not a folder";
  auto renewed = MakeBrowserClient(FindBrowserExecutable(), options);
  page = echo(*renewed);
  EXPECT_EQ(page.failure, BrowserFailure::kNone) << page.error;
  EXPECT_EQ(page.profile_note, BrowserProfileNote::kReplaced);
  EXPECT_EQ(page.profile_aside, kept.string() + ".damaged-1");
  EXPECT_TRUE(fs::is_regular_file(page.profile_aside));
  renewed.reset();
  EXPECT_TRUE(fs::is_directory(kept));
  fs::remove_all(home);
}

TEST_F(BrowserClientTest, AVisibleBrowserRunsOnAVirtualDisplayWithoutOne) {
  const std::string full = FindBrowserExecutable(true);
  if (fs::path(full).filename() != "chromium") GTEST_SKIP() << "install chromium";
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "install xvfb";
  http_.Start();
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  BrowserOptions options;
  options.visible = true;
  auto browser = MakeBrowserClient(full, options);
  const BrowserPage page = browser->LoadPage(http_.Url("/list"), 20000);
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_EQ(page.failure, BrowserFailure::kNone) << page.error;
  EXPECT_NE(page.html.find("<li>b.test</li>"), std::string::npos);
  EXPECT_GE(ChildProcesses(), 2);  // the browser and its display (and the guard)
  browser.reset();
  EXPECT_EQ(ChildProcesses(), 0);
  EXPECT_EQ(OwnProfiles(), 0);
}

// A browser of its own proxy, or of the proxy variables, answers the
// proxy's request for credentials (Basic, as 407 asks) and loads the page
// through it.
TEST_F(BrowserClientTest, APageLoadsThroughAnAuthenticatingProxy) {
  testing::TestHttpServer proxy;
  std::atomic<int> asked{0};
  std::atomic<int> let_through{0};
  proxy.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Proxy-Authorization") != "Basic dXNlcjpwQHNz") {  // user:p@ss
      ++asked;
      res.status = 407;
      res.set_header("Proxy-Authenticate", "Basic realm=\"pool\"");
      return;
    }
    ++let_through;
    res.set_content("<p>via the pool</p>", "text/html");
  });
  proxy.Start();
  BrowserOptions options;
  options.proxy = proxy.Url("");
  options.proxy_user = "user";
  options.proxy_password = "p@ss";
  auto browser = MakeBrowserClient(FindBrowserExecutable(), options);
  const BrowserPage page = browser->LoadPage("http://pooled.test/page", 15000);
  EXPECT_EQ(page.failure, BrowserFailure::kNone) << page.error;
  EXPECT_NE(page.html.find("via the pool"), std::string::npos) << page.html;
  EXPECT_GE(asked.load(), 1);
  EXPECT_GE(let_through.load(), 1);

  // Credentials the proxy turns down fail the page at once, without waiting
  // out its time limit.
  options.proxy_password = "wrong";
  auto refused = MakeBrowserClient(FindBrowserExecutable(), options);
  const BrowserPage failed = refused->LoadPage("http://pooled.test/page", 15000);
  EXPECT_NE(failed.failure, BrowserFailure::kNone);
  EXPECT_NE(failed.failure, BrowserFailure::kTimeLimit) << failed.error;

  // So are the credentials of the proxy variables, never put on the
  // browser's command line, where any user of the machine reads them.
  setenv("http_proxy", ("http://user:p%40ss@" + proxy.Url("").substr(7)).c_str(), 1);
  auto by_variables = MakeBrowserClient(FindBrowserExecutable());
  const BrowserPage through = by_variables->LoadPage("http://pooled.test/page", 15000);
  std::ifstream cmdline("/proc/" + std::to_string(by_variables->ProcessId()) + "/cmdline");
  const std::string args((std::istreambuf_iterator<char>(cmdline)), {});
  unsetenv("http_proxy");
  EXPECT_NE(through.html.find("via the pool"), std::string::npos) << through.error;
  EXPECT_NE(args.find("--proxy-server=http=" + proxy.Url("")), std::string::npos) << args;
  EXPECT_EQ(args.find("ss@"), std::string::npos) << args;
}

TEST(BrowserProxyTest, CurlProxyVariablesBecomeChromiumSwitches) {
  static std::map<std::string, std::string> vars;
  auto env = [](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
  EXPECT_TRUE(BrowserProxySwitches(env).empty());
  vars = {{"HTTP_PROXY", "http://ignored:1"}};  // curl reads it in lower case only
  EXPECT_TRUE(BrowserProxySwitches(env).empty());
  vars = {{"http_proxy", "http://127.0.0.1:8080/"},
          {"ALL_PROXY", "socks5h://s:1080"},
          {"no_proxy", " .example.com, 10.0.0.0/8 ,intra,"}};
  EXPECT_EQ(BrowserProxySwitches(env),
            (std::vector<std::string>{
                "--proxy-server=http=http://127.0.0.1:8080;https=socks5://s:1080",
                "--proxy-bypass-list=example.com;*.example.com;10.0.0.0/8;intra;*.intra;"
                "<-loopback>"}));
  vars = {{"https_proxy", "p:3128"}, {"NO_PROXY", "*"}};
  EXPECT_TRUE(BrowserProxySwitches(env).empty());
}

TEST(BrowserProfileTest, OnlyProfilesOfEndedExecutionsAreRemoved) {
  // pid 1 is alive; a pid above the kernel's maximum never is.
  const fs::path live = fs::temp_directory_path() / "korvan-browser-1-test";
  const fs::path dead = fs::temp_directory_path() / "korvan-browser-99999999-test";
  fs::create_directories(dead / "Default");
  fs::create_directories(live);
  RemoveStaleBrowserProfiles();
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  fs::remove_all(live);
}

}  // namespace
}  // namespace korvan
