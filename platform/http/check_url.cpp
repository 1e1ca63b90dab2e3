// The address check of both HTTP components and the browser, one rule for
// every system; and the masking that every error text of this component
// goes through.
#include <algorithm>

#include "platform/http/http_client.h"
#include "platform/http/http_cookie_match.h"
#include "platform/http/http_headers.h"
#include "text/string_helpers.h"

namespace korvan {

void CheckUrl(const std::string& url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0 || url.find_first_of("/?#") < scheme_end) {
    throw HttpError("cannot open the HTTP request: malformed address " + MaskedUserInfo(url));
  }
  const std::string scheme = LowerHeaderName(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") {
    throw HttpError("cannot open the HTTP request: not an http address " + MaskedUserInfo(url));
  }
  if (CookieTargetOf(url).host.empty()) {
    throw HttpError("cannot open the HTTP request: malformed address " + MaskedUserInfo(url));
  }
}

std::string WithoutUserInfo(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t scheme; (scheme = text.find("://", from)) != std::string_view::npos;) {
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
    const std::size_t at = text.substr(start, end - start).rfind('@');
    out += text.substr(from, start - from);
    if (at == std::string_view::npos) {
      from = start;
    } else {
      out += "***";
      from = start + at;
    }
  }
  return out + std::string(text.substr(from));
}

bool CarriesSecretsSafely(std::string_view url) {
  const CookieTarget target = CookieTargetOf(MaskedUserInfo(url));
  if (target.secure) return true;
  if (!LowerHeaderName(url.substr(0, 7)).starts_with("http://")) return false;
  const std::string& host = target.host;
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  int parts = 0;
  std::size_t from = 0;
  for (; parts < 4 && from <= host.size(); ++parts) {
    const std::size_t dot = std::min(host.find('.', from), host.size());
    const std::string_view part = std::string_view(host).substr(from, dot - from);
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(part)) > 255 || (parts == 0 && part != "127")) {
      return false;
    }
    from = dot + 1;
  }
  return parts == 4 && from == host.size() + 1;
}

}  // namespace korvan
