#include "engines/param_page.h"

#include "engines/http_date.h"
#include "engines/run_globals.h"
#include "platform/http/http_client.h"
#include "platform/http/response_text.h"
#include "platform/sys/date_text.h"

namespace korvan {

namespace {
constexpr long kConnectMs = 5000;
}  // namespace

void FetchParamPage(std::string& text) { FetchParamPage(text, kParamPageUrl); }

void FetchParamPage(std::string& text, const std::string& address) {
  text.clear();
  const HttpResponse response = SystemHttpClient().Get(address, ServerHttpLimits(kConnectMs));
  if (!response.completed || response.status != 200) return;
  text = ResponseTextCp936(response.body, response.content_type);
  // A date that no row can hold (year 10000 and on) is not used: the local
  // clock stays, and the header is kept for the console line.
  const double date = ParseHttpDate(response.date);
  if (FormatDateYmd(date).empty()) {
    UnusableDateHeader = response.date;
  } else {
    RunDate = date;
  }
}

}  // namespace korvan
