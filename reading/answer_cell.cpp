#include "reading/answer_cell.h"

#include <charconv>

#include "text/string_helpers.h"

namespace korvan {

namespace {

// The first number of a cell's text ("1,3" gives 1); 0 for "?" and "-".
long FirstPlace(std::string_view text) {
  long place = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), place);
  return error == std::errc() && end != text.data() ? place : 0;
}

}  // namespace

std::string AddressHost(std::string_view address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return LowerAscii(TrimBlanks(address));
  std::string_view rest = address.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (!rest.empty() && rest.front() == '[') {  // an IPv6 literal keeps its brackets
    const std::size_t close = rest.find(']');
    return LowerAscii(close == std::string_view::npos ? rest : rest.substr(0, close + 1));
  }
  return LowerAscii(rest.substr(0, rest.find(':')));
}

bool SourceIsSite(std::string_view source_host, std::string_view site_host) {
  return !site_host.empty() && source_host.find(site_host) != std::string_view::npos;
}

TAnswerCell AnswerCell(const std::vector<TAnswerSource>& sources, std::string_view site_host,
                       bool shown) {
  TAnswerCell cell;
  if (!shown || sources.empty()) {
    cell.Text = "-";
    return cell;
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const TAnswerSource& source = sources[i];
    const std::string host = source.Host.empty() ? AddressHost(source.Url) : source.Host;
    if (!SourceIsSite(host, site_host)) continue;
    if (!cell.Text.empty()) cell.Text += ',';
    cell.Text += std::to_string(i + 1);
    if (cell.Address.empty()) cell.Address = source.Url;
  }
  if (cell.Text.empty()) cell.Text = "?";
  return cell;
}

TAnswerCell CombineAsks(const std::vector<TAnswerCell>& asks) {
  if (asks.size() == 1) return asks.front();
  TAnswerCell combined;
  long best = 0;
  bool any_source = false;
  for (const TAnswerCell& ask : asks) {
    const long place = FirstPlace(ask.Text);
    if (!combined.Asks.empty()) combined.Asks += '/';
    combined.Asks += place > 0 ? std::to_string(place) : ask.Text;
    if (ask.Text != "-") any_source = true;
    if (place > 0 && (best == 0 || place < best)) {
      best = place;
      combined.Address = ask.Address;
    }
  }
  combined.Text = best > 0 ? std::to_string(best) : any_source ? "?" : "-";
  return combined;
}

TAskShare AskShare(std::string_view asks) {
  TAskShare share;
  while (!asks.empty()) {
    const std::size_t slash = asks.find('/');
    const std::string_view item = asks.substr(0, slash);
    if (FirstPlace(item) > 0) {
      ++share.Citing;
    } else if (item != "?" && item != "-") {
      return {};
    }
    ++share.Asked;
    if (slash == std::string_view::npos) break;
    asks.remove_prefix(slash + 1);
  }
  return share.Asked > 1 ? share : TAskShare{};
}

}  // namespace korvan
