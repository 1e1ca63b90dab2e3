#include "reading/verification_signs.h"

#include <algorithm>

#include "text/string_helpers.h"

namespace korvan {

namespace {

// Words of a path that leads to a verification page on any host.
constexpr std::string_view kVerificationPathWords[] = {"captcha", "verify", "antispider"};

// A challenge of the content network in front of a site: its header (name,
// a text of the value) and the title of its page.
constexpr std::string_view kChallengeHeader = "cf-mitigated";
constexpr std::string_view kChallengeValue = "challenge";
constexpr std::string_view kChallengePage = "<title>just a moment...</title>";

// Host and path of an address, lower-cased, without the query; only the
// path of a relative one.
std::string HostAndPath(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("?#"));
  return LowerAscii(std::string(url));
}

}  // namespace

bool IsVerificationAddress(std::string_view url, const TPageSigns& signs) {
  const std::string host_path = HostAndPath(url);
  if (HoldsSign(host_path, signs.VerifyAddress)) return true;
  const std::size_t slash = host_path.find('/');
  if (slash == std::string::npos) return false;
  const std::string_view path = std::string_view(host_path).substr(slash);
  return std::any_of(
      std::begin(kVerificationPathWords), std::end(kVerificationPathWords),
      [&](std::string_view word) { return path.find(word) != std::string_view::npos; });
}

std::string HostOfUrl(std::string_view url) {
  if (url.find("://") == std::string_view::npos) return {};
  std::string host = HostAndPath(url);
  host.resize(std::min(host.find('/'), host.size()));
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (const std::size_t colon = host.rfind(':');
      colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    host.resize(colon);
  }
  return host;
}

bool IsChallengeHeader(std::string_view name, std::string_view value) {
  return name == kChallengeHeader &&
         LowerAscii(std::string(value)).find(kChallengeValue) != std::string::npos;
}

bool IsVerificationPage(std::string_view page, const TPageSigns& signs) {
  return page.find(kChallengePage) != std::string_view::npos || HoldsSign(page, signs.VerifyPage);
}

}  // namespace korvan
