#include "query/verification_host.h"

#include "reading/verification_signs.h"

namespace korvan {

std::string VerificationHost(const HttpResponse& response, const TPageSigns& signs) {
  for (const std::string& location : response.redirects) {
    if (IsVerificationAddress(location, signs)) return HostOfUrl(location);
  }
  if (IsVerificationAddress(response.final_url, signs)) return HostOfUrl(response.final_url);
  for (const auto& [name, value] : response.headers) {
    if (IsChallengeHeader(name, value)) return HostOfUrl(response.final_url);
  }
  return {};
}

}  // namespace korvan
