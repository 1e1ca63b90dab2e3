// The address check of both HTTP components and the browser, one rule for
// every system.
#include "platform/http/http_client.h"
#include "platform/http/http_cookie_match.h"
#include "platform/http/http_headers.h"

namespace korvan {

void CheckUrl(const std::string& url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0 || url.find_first_of("/?#") < scheme_end) {
    throw HttpError("cannot open the HTTP request: malformed address " + url);
  }
  const std::string scheme = LowerHeaderName(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") {
    throw HttpError("cannot open the HTTP request: not an http address " + url);
  }
  if (CookieTargetOf(url).host.empty()) {
    throw HttpError("cannot open the HTTP request: malformed address " + url);
  }
}

}  // namespace korvan
