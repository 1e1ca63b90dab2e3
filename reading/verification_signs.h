// Whether a page or an address is that of a verification page (a captcha,
// an anti-spider check): by the engine's own signs (TPageSigns) and by the
// signs any engine may show: an address whose path holds "captcha", "verify"
// or "antispider", and the challenge of a content network in front of a
// site. query/verification_host.h applies them to an HTTP answer.
//
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "engines/page_signs.h"

namespace korvan {

// Whether an address leads to a verification page: the engine's
// verification addresses, or a path that holds one of the words above.
bool IsVerificationAddress(std::string_view url, const TPageSigns& signs);

// Whether a response header (name and value as the answer holds them) is the content network's
// challenge.
bool IsChallengeHeader(std::string_view name, std::string_view value);

// True when a fetched page (lower-cased, code page 936) holds the text of a
// verification page.
bool IsVerificationPage(std::string_view page, const TPageSigns& signs);

// The lower-cased host of an absolute address ("" when it has none).
std::string HostOfUrl(std::string_view url);

}  // namespace korvan
