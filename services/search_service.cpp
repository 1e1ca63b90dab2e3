/*
 * Runs one search or answer service: it turns SearXNG's addresses into a pool, sends requests
 * through a sender that can be replaced, and keeps the service's counts. The constructor makes the
 * pool only for SearXNG with at least one address. Count adds to two sets of figures under one
 * mutex, one for the run and one for the whole execution, and BeginRun clears only the run's set.
 * The free functions name each kind, find the service's code for an engine, and build the summary
 * lines from every engine's figures.
 */
#include "services/search_service.h"

#include <cstdio>
#include <utility>

#include "platform/crypto/base64.h"
#include "platform/sys/codepage.h"
#include "query/messages.h"
#include "reading/verification_signs.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

// Formats a cost with four decimals: 0.0125 gives "$0.0125". snprintf cuts the text to 32 bytes
// rather than overflowing the buffer.
std::string Dollars(double cost) {
  char text[32];
  std::snprintf(text, sizeof text, "$%.4f", cost);
  return text;
}

}  // namespace

// send_ starts as SendJson, so Request sends real requests until ReplaceSend swaps it.
TSearchService::TSearchService(TServiceSetting setting, std::chrono::milliseconds pause,
                               std::chrono::minutes rest)
    : setting_(std::move(setting)), send_(SendJson) {
  if (setting_.Kind == skSearxng && !setting_.Addresses.empty()) {
    // The pool spreads and rests the instances as it does proxies; an entry
    // only stands for an instance and is never used as a proxy.
    std::vector<TProxy> instances(setting_.Addresses.size());
    // Entry i stands for Addresses[i], so a pool index leads straight back to its address.
    for (std::size_t i = 0; i < instances.size(); ++i) instances[i].Host = setting_.Addresses[i];
    instances_ = std::make_unique<TProxyPool>(std::move(instances), pause, rest);
  }
}

std::string TSearchService::Authorization() const {
  // An answer service sends its key as a bearer token. Every other kind sends "login:password" in
  // Base64: login "a" and password "b" give "Basic YTpi".
  if (IsAnswerService(setting_.Kind)) return "Bearer " + setting_.Password;
  return "Basic " + Base64Encode(setting_.Login + ":" + setting_.Password);
}

HttpPostResult TSearchService::Request(const JsonRequest& request) const { return send_(request); }

// Both sets get the same amounts under one lock, so a reader never sees one updated without the
// other.
void TSearchService::Count(int requests, int tasks, int failures, double cost) {
  std::lock_guard lock(mutex_);
  for (TServiceFigures* figures : {&figures_, &execution_}) {
    figures->Requests += requests;
    figures->Tasks += tasks;
    figures->Failures += failures;
    figures->Cost += cost;
  }
}

// Returns a copy made under the lock, never a set that is half updated.
TServiceFigures TSearchService::Figures(bool whole_execution) const {
  std::lock_guard lock(mutex_);
  return whole_execution ? execution_ : figures_;
}

// Only the run's figures are reset, so execution_ keeps adding up across runs; the pool's own
// BeginRun is called outside the lock.
void TSearchService::BeginRun() {
  {
    std::lock_guard lock(mutex_);
    figures_ = TServiceFigures();
  }
  if (instances_) instances_->BeginRun();
}

std::string_view ServiceName(TServiceKind kind) {
  switch (kind) {
    case skSearxng:
      return "SearXNG";
    case skDataForSeo:
      return "DataForSEO";
    case skPerplexity:
      return "Perplexity";
    case skBaiduAiSearch:
      return "百度AI搜索";
  }
  // Reached only for a value outside the four kinds, which gets an empty name.
  return "";
}

std::string ServiceEngineCode(const TTheardParam& engine, TServiceKind kind) {
  struct Known {
    std::string_view domain;
    std::string_view name;  // UTF-8
    std::string_view code;
    bool dataforseo;
  };
  // The first entry whose domain holds the host, or whose name matches, wins, so "google.com.hk"
  // must stay before "google.com". A false flag means DataForSEO has no code for that engine.
  static constexpr Known kKnown[] = {
      {"baidu.com", "百度", "baidu", true},      {"bing.com", "必应", "bing", true},
      {"google.com.hk", "谷歌", "google", true}, {"google.com", "谷歌", "google", true},
      {"sogou.com", "搜狗", "sogou", false},     {"so.com", "360So", "360search", false},
  };
  const std::string host = HostOfUrl(engine.UrlTemplate);
  // The defined name, when there is one, is used in place of the engine's name. It is converted to
  // UTF-8 to compare with the table's names.
  const std::string name = Cp936ToUtf8(engine.DefinedAs.empty() ? engine.Name : engine.DefinedAs);
  for (const Known& known : kKnown) {
    if (!WithinDomain(host, known.domain) && name != known.name) continue;
    // A match DataForSEO does not serve gives an empty code; later entries are not tried.
    if (kind == skDataForSeo && !known.dataforseo) return std::string();
    return std::string(known.code);
  }
  return std::string();
}

std::vector<std::string> ServiceSummaryLines(const std::vector<TTheardParam>& engines,
                                             bool whole_execution) {
  std::vector<std::string> lines;
  // One line per kind, in this fixed order; a kind whose engines sent no requests gets no line.
  for (const TServiceKind kind : {skSearxng, skDataForSeo, skPerplexity, skBaiduAiSearch}) {
    TServiceFigures sum;
    std::string names;
    for (const TTheardParam& engine : engines) {
      if (!engine.Service || engine.Service->Setting().Kind != kind) continue;
      const TServiceFigures figures = engine.Service->Figures(whole_execution);
      // An engine whose service sent nothing is left out of both the sums and the names.
      if (figures.Requests == 0) continue;
      sum.Requests += figures.Requests;
      sum.Tasks += figures.Tasks;
      sum.Failures += figures.Failures;
      sum.Cost += figures.Cost;
      names += (names.empty() ? "" : Cp936Text("、")) + engine.Name;
    }
    if (sum.Requests == 0) continue;
    std::string line = Cp936Text(IsAnswerService(kind) ? "答案服务" : "搜索服务") +
                       WrapArgument(Utf8ToCp936(std::string(ServiceName(kind)))) + Cp936Text("（") +
                       names + Cp936Text("）：");
    // Every kind but DataForSEO shows requests and failures, and only Perplexity adds a cost.
    // DataForSEO shows tasks, failures, requests and cost: engines with 3 and 2 tasks give "任务5个".
    if (kind != skDataForSeo) {
      line += Cp936Text("请求") + WrapArgument(std::to_string(sum.Requests)) +
              Cp936Text("次，失败") + WrapArgument(std::to_string(sum.Failures)) + Cp936Text("次");
      // Perplexity reports each answer's cost; 百度AI搜索 bills apart.
      if (kind == skPerplexity) line += Cp936Text("，费用") + WrapArgument(Dollars(sum.Cost));
    } else {
      line += Cp936Text("任务") + WrapArgument(std::to_string(sum.Tasks)) + Cp936Text("个，失败") +
              WrapArgument(std::to_string(sum.Failures)) + Cp936Text("个，请求") +
              WrapArgument(std::to_string(sum.Requests)) + Cp936Text("次，费用") +
              WrapArgument(Dollars(sum.Cost));
    }
    lines.push_back(line + "...");
  }
  return lines;
}

}  // namespace korvan
