// Whether an answer is a verification page (a captcha, an anti-spider
// check): by the engine's own signs (TPageSigns) and by the signs any engine
// may show: a redirect to, or an answer ending on, an address whose path
// holds "captcha", "verify" or "antispider", and the challenge of a content
// network in front of a site.
//
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "engines/page_signs.h"
#include "platform/http/http_client.h"

namespace korvan {

// The host of the verification address a response ended on or was
// redirected to; for a verification header, the host of its final address.
// Empty when the response shows no such sign.
std::string VerificationHost(const HttpResponse& response, const TPageSigns& signs);

// True when a fetched page (lower-cased, code page 936) holds the text of a
// verification page.
bool IsVerificationPage(std::string_view page, const TPageSigns& signs);

// The lower-cased host of an absolute address ("" when it has none).
std::string HostOfUrl(std::string_view url);

}  // namespace korvan
