// A day's searches of one engine through a pool of proxies, against a
// loopback engine that counts requests per address as the real ones do: it
// answers with a redirect to its verification page when one address asks
// again within 2 s, or after its quota of searches. Each proxy is a
// loopback forwarder that hands the request to the engine marked with its
// own address. For 1, 4 and 8 proxies the bench prints the run's wall time,
// the searches per second, the refusals and the failed keywords.
//
// usage: proxy_bench [KEYWORDS [PAUSE_MS [QUOTA]]]   (400 2000 60)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engines/engine.h"
#include "engines/page_signs.h"
#include "platform/http/http_client.h"
#include "platform/sys/codepage.h"
#include "query/engine_blocks.h"
#include "query/fail_reasons.h"
#include "query/proxy_pool.h"
#include "query/query_thread.h"
#include "query/thread_strings.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/result_pages.h"

namespace {

using namespace korvan;
using Clock = std::chrono::steady_clock;
using testing::LoopbackServer;
using testing::Reply;

constexpr const char* kHost = "www.target.com";
constexpr const char* kVerification = "http://verify.invalid/sorry/index";

// The engine: what it answers each address.
class LoopbackEngine {
 public:
  LoopbackEngine(std::chrono::milliseconds interval, int quota)
      : interval_(interval), quota_(quota) {}

  Reply Answer(int address, const std::string& target) {
    if (target.find("/sorry/") != std::string::npos) return Reply{200, "verification"};
    std::lock_guard lock(mutex_);
    Visitor& visitor = visitors_[address];
    const Clock::time_point now = Clock::now();
    const bool too_soon = visitor.asked && now - visitor.last < interval_;
    visitor.asked = true;
    visitor.last = now;
    if (too_soon || visitor.searches >= quota_) {
      ++refusals_;
      return Reply{302, "", "text/html", {std::string("Location: ") + kVerification}};
    }
    ++visitor.searches;
    return Reply{200, testing::BaiduShapedPage(testing::HostsWith(kHost, {3}))};
  }
  int Refusals() {
    std::lock_guard lock(mutex_);
    return refusals_;
  }

 private:
  struct Visitor {
    bool asked = false;
    Clock::time_point last;
    int searches = 0;
  };
  std::chrono::milliseconds interval_;
  int quota_;
  std::mutex mutex_;
  std::map<int, Visitor> visitors_;
  int refusals_ = 0;
};

struct Figures {
  double seconds = 0;
  int answered = 0;
  int failed = 0;
  int refusals = 0;
  bool stopped = false;
};

Figures Run(int proxy_count, int keywords, int pause_ms, int quota) {
  LoopbackEngine engine(std::chrono::milliseconds(2000), quota);
  std::vector<std::unique_ptr<LoopbackServer>> forwarders;
  std::vector<TProxy> proxies;
  for (int i = 0; i < proxy_count; ++i) {
    forwarders.push_back(std::make_unique<LoopbackServer>(
        [&engine, i](const std::string& target) { return engine.Answer(i, target); }));
    TProxy& proxy = proxies.emplace_back();
    proxy.Scheme = "http";
    proxy.Host = "127.0.0.1";
    proxy.Port = forwarders.back()->BaseUrl().substr(17);  // after "http://127.0.0.1:"
  }

  Engines.clear();
  TTheardParam& e = Engines.emplace_back();
  e.Name = Utf8ToCp936("百度");
  e.Host = kHost;
  e.UrlTemplate = "http://engine.invalid/s?wd=[keyword]&pn=[0,0,10]&rn=10";
  e.ExtractSpec = Utf8ToCp936(
      "<table[*]>,<div[*]>|</table>,</div>|<div id=\"content_left\">|<[*]id=\"1\"[*]>|1");
  e.PerPage = 10;
  e.MaxCount = 10;
  e.Timeout = 5000;
  e.PauseTime = pause_ms;
  e.Keywords = std::make_unique<TStringList>();
  e.Results = std::make_unique<TStringList>();
  for (int k = 0; k < keywords; ++k) e.Keywords->Add("k" + std::to_string(k));
  AddPageSign(e.Signs, Utf8ToCp936("验证网址=/sorry/"));
  e.Proxies = std::make_shared<TProxyPool>(proxies, std::chrono::milliseconds(pause_ms),
                                           std::chrono::minutes(30));
  e.Done.store(true);
  TSeQryThread::BeginRun();

  const Clock::time_point start = Clock::now();
  TSeQryThread::Create(0);
  while (!e.Done.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (std::string line; MessageQueue.Count() > 0;) MessageQueue.Take(line);
  }
  Figures figures;
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (int k = 0; k < keywords; ++k) {
    if ((*e.Results)[k].empty()) {
      ++figures.failed;
    } else {
      ++figures.answered;
    }
  }
  figures.refusals = engine.Refusals();
  figures.stopped = EngineBlocks.Stopped(e.Name);
  Engines.clear();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int keywords = argc > 1 ? std::atoi(argv[1]) : 400;
  const int pause_ms = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int quota = argc > 3 ? std::atoi(argv[3]) : 60;
  testing::ClearProxyEnvironment();
  HttpGlobalInit();
  std::printf(
      "1 engine, %d keywords, 暂停时间=%d; the engine refuses an address that asks again within "
      "2 s or after %d searches\n",
      keywords, pause_ms, quota);
  double single = 0;
  for (int proxies : {1, 4, 8}) {
    const Figures f = Run(proxies, keywords, pause_ms, quota);
    const double rate = f.answered / f.seconds;
    if (proxies == 1) single = rate;
    std::printf(
        "%d prox%s: %7.1f s, %5.2f searches/s (%4.1fx one proxy), %3d refusals, %3d keywords "
        "failed%s\n",
        proxies, proxies == 1 ? "y  " : "ies", f.seconds, rate, single > 0 ? rate / single : 0,
        f.refusals, f.failed, f.stopped ? ", engine stopped" : "");
  }
  return 0;
}
