#include "query/fetch_page.h"

#include <tuple>
#include <utility>

#include "platform/http/http_client.h"
#include "platform/http/proxy_environment.h"
#include "platform/http/response_text.h"
#include "query/engine_browser.h"
#include "query/verification_host.h"
#include "reading/verification_signs.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

constexpr long kProxyAuthenticationRequired = 407;

// The reason of a transfer that did not complete, with its detail. A name
// that cannot be resolved or a connection that fails on the way through a
// proxy is the proxy's failure, and the proxy is named. Through a proxy of
// the pool, a transfer that ends without any HTTP answer (time-out, reset,
// a reply that is not HTTP) failed at the proxy too, which did not pass the
// request on: the page is the proxy's to fail, not the engine's.
std::pair<TFailReason, std::string> TransferFailure(const HttpResponse& response,
                                                    const HttpLimits& limits,
                                                    const std::string& host, const std::string& url,
                                                    const TProxyPool::TRoute* route) {
  const bool reaching = response.failure == HttpFailure::kResolve ||
                        response.failure == HttpFailure::kConnect ||
                        response.failure == HttpFailure::kConnectTime;
  if (route != nullptr && !route->Proxy.Host.empty()) {
    if (reaching) return {frProxy, route->Proxy.Address()};
    if (response.status == 0 && response.failure != HttpFailure::kTooLarge) {
      return {frProxyFailed, route->Proxy.Address()};
    }
  }
  if (reaching && route == nullptr) {
    if (std::string proxy = ProxyForUrl(EnvironmentProxyVariables(), url); !proxy.empty()) {
      // The line names the proxy, never its credentials.
      if (const std::size_t at = proxy.rfind('@'); at != std::string::npos) proxy.erase(0, at + 1);
      return {frProxy, std::move(proxy)};
    }
  }
  switch (response.failure) {
    case HttpFailure::kResolve:
      return {frResolve, host};
    case HttpFailure::kConnect:
      return {frConnect, host};
    case HttpFailure::kConnectTime:
      return {frConnectTime, std::to_string(limits.ConnectMs)};
    case HttpFailure::kIdleTime:
      return {frIdleTime, std::to_string(limits.IdleMs)};
    case HttpFailure::kTotalTime:
      return {frTotalTime, std::to_string(limits.TotalMs)};
    case HttpFailure::kTooLarge:
      return {frTooLarge, std::to_string(kMaxBodyBytes >> 20)};
    case HttpFailure::kNone:
    case HttpFailure::kOther:
      break;
  }
  return {frTransfer, response.error};
}

}  // namespace

TFetchedPage FetchPage(const TTheardParam& engine, const std::string& url, HttpClient& client,
                       const TProxyPool::TRoute* route) {
  HttpResponse response;
  HttpLimits limits{0, 0, kBrowserPageLimitMs, HttpComponent::kServer, std::nullopt};
  if (engine.UseXmlHttp == 0 || !FetchInBrowser(engine, url, response, route)) {
    limits = engine.UseXmlHttp == 0 ? ServerHttpLimits(engine.Timeout) : ClientHttpLimits();
    if (route != nullptr) limits.Proxy = route->Proxy.Url();
    response = client.Get(url, limits, route != nullptr ? route->Cookies : engine.Cookies.get());
  }
  TFetchedPage page;
  page.FinalHost = HostOfUrl(response.final_url.empty() ? url : response.final_url);
  page.Answered = response.status != 0;
  if (std::string host = VerificationHost(response, engine.Signs); !host.empty()) {
    page.Failure = frVerification;
    page.Detail = std::move(host);
  } else if (!response.completed) {
    std::tie(page.Failure, page.Detail) =
        TransferFailure(response, limits, page.FinalHost,
                        response.final_url.empty() ? url : response.final_url, route);
  } else if (response.status == kProxyAuthenticationRequired && route != nullptr &&
             !route->Proxy.Host.empty()) {
    // The pool's proxy turned the request down, not the engine.
    page.Failure = frProxyFailed;
    page.Detail = route->Proxy.Address();
  } else if (response.status != 200) {
    page.Failure = response.status == 403   ? frRefused
                   : response.status == 429 ? frRateLimited
                                            : frHttpStatus;
    page.Detail = std::to_string(response.status);
  } else {
    page.Text = LowerAscii(ResponseTextCp936(response.body, response.content_type));
    if (page.Text.empty()) page.Failure = frEmptyPage;
  }
  return page;
}

}  // namespace korvan
