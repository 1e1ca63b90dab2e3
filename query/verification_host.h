// Whether an HTTP answer is a verification page by its addresses and
// headers (reading/verification_signs.h): a redirect to, or an answer ending
// on, a verification address, or the challenge header of a content network.
//
// Pure and thread-safe.
#pragma once

#include <string>

#include "engines/page_signs.h"
#include "platform/http/http_client.h"

namespace korvan {

// The host of the verification address a response ended on or was
// redirected to; for a verification header, the host of its final address.
// Empty when the response shows no such sign.
std::string VerificationHost(const HttpResponse& response, const TPageSigns& signs);

}  // namespace korvan
