#include "reading/link_target.h"

#include <algorithm>
#include <cstdint>

#include "reading/answer_cell.h"
#include "reading/tag_attributes.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

// The engine's own redirects: the path, and the parameters that may carry
// the target.
constexpr std::string_view kRedirectPaths[] = {"/url", "/link", "/ck/a", "/search/redirect",
                                               "/interstitial"};
constexpr std::string_view kTargetParams[] = {"q", "url", "u", "target"};
// Attributes of a result block that hold its real address.
constexpr std::string_view kAddressAttributes[] = {"mu", "data-mdurl", "data-url", "data-landurl"};

// Whether `text` in any letter case is `lower`.
bool IsLowerOf(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && LowerAscii(text) == lower;
}

// Where the host of an absolute address ("//host/..." too) begins; 0 for a
// relative one.
std::size_t HostStart(std::string_view url) {
  const std::string scheme = LowerAscii(url.substr(0, 8));
  if (scheme.starts_with("http://")) return 7;
  if (scheme.starts_with("https://")) return 8;
  if (url.substr(0, 2) == "//") return 2;
  return 0;
}

// Base64 (standard or for addresses) to bytes; stops at the first byte that
// is neither.
std::string DecodeBase64(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+' || c == '-') {
      v = 62;
    } else if (c == '/' || c == '_') {
      v = 63;
    } else {
      break;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// Reads the attributes of the tag that begins at text[at] ("<name ..."),
// calling visit(name, value) for each; returns where the tag ends (behind
// its ">", or the text's end).
template <typename Visit>
std::size_t ReadAttributes(std::string_view text, std::size_t at, const Visit& visit) {
  std::size_t i = at + 1;
  while (i < text.size() && !IsTagSpace(text[i]) && text[i] != '>') ++i;  // the tag's name
  bool self_closing = false;
  return ReadTagAttributes(text, i, self_closing, visit);
}

}  // namespace

std::string DecodeAddress(std::string_view text) {
  return PercentDecoded(ReplaceAll(std::string(text), "&amp;", "&"));
}

std::string HostOf(std::string_view url) {
  const std::size_t start = HostStart(url);
  if (start == 0) return {};
  std::size_t end = start;
  while (end < url.size() && url[end] != '/' && url[end] != '?' && url[end] != '#' &&
         url[end] != '\\') {
    ++end;
  }
  std::string host = LowerAscii(url.substr(start, end - start));
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
  if (host.find('.') == std::string::npos) return {};
  return host;
}

std::string_view PathOf(std::string_view url) {
  const std::size_t start = HostStart(url);
  if (start == 0) return url.substr(0, url.find_first_of("?#"));
  const std::size_t slash = url.find('/', start);
  if (slash == std::string_view::npos) return {};
  const std::string_view rest = url.substr(slash);
  return rest.substr(0, rest.find_first_of("?#"));
}

bool IsRedirectPath(std::string_view url) {
  const std::string_view path = PathOf(url);
  return std::any_of(std::begin(kRedirectPaths), std::end(kRedirectPaths),
                     [&](std::string_view p) { return IsLowerOf(path, p); });
}

std::string RedirectTarget(std::string_view href) {
  const std::size_t query = href.find('?');
  if (query == std::string_view::npos) return {};
  // The parameters carry the target percent-escaped once more.
  const std::string_view params = href.substr(query + 1);
  for (const std::string_view name : kTargetParams) {
    std::size_t at = 0;
    while ((at = FindBytes(params, std::string(name) + "=", at)) != std::string_view::npos) {
      const bool starts =
          at == 0 || params[at - 1] == '&' || params[at - 1] == ';' || params[at - 1] == '?';
      const std::size_t value_start = at + name.size() + 1;
      at = value_start;
      if (!starts) continue;
      std::size_t value_end = params.find('&', value_start);
      if (value_end == std::string_view::npos) value_end = params.size();
      // The value is escaped once as a parameter; an address escaped twice
      // shows its host only after a second decoding.
      std::string value = DecodeAddress(params.substr(value_start, value_end - value_start));
      if (name == "u" && IsLowerOf(std::string_view(value).substr(0, 2), "a1")) {
        value = DecodeBase64(value.substr(2));
      }
      if (!HostOf(value).empty()) return value;
      value = DecodeAddress(value);
      if (!HostOf(value).empty()) return value;
    }
  }
  return {};
}

std::string LinkTarget(std::string_view href) {
  href = TrimBlanks(href);
  // A direct address keeps its escapes: it stays the address it is.
  std::string url = ReplaceAll(href, "&amp;", "&");
  if (IsRedirectPath(url)) return RedirectTarget(href);
  return HostOf(url).empty() ? std::string() : url;
}

bool IsAddressAttribute(std::string_view name) {
  return std::any_of(std::begin(kAddressAttributes), std::end(kAddressAttributes),
                     [&](std::string_view a) { return IsLowerOf(name, a); });
}

std::string_view AttributeValue(std::string_view tag, std::string_view name) {
  std::string_view found;
  bool seen = false;
  ReadAttributes(tag, 0, [&](std::string_view attribute, std::string_view value) {
    if (!seen && IsLowerOf(attribute, name)) {
      found = value;
      seen = true;
    }
  });
  return found;
}

std::string ResultAddress(std::string_view block, std::string_view site_host) {
  std::string first_attribute;
  std::size_t at = 0;
  while ((at = block.find('<', at)) != std::string_view::npos) {
    if (at + 1 >= block.size() ||
        !((block[at + 1] | 0x20) >= 'a' && (block[at + 1] | 0x20) <= 'z')) {
      ++at;
      continue;
    }
    const bool link = (block[at + 1] | 0x20) == 'a' &&
                      (at + 2 >= block.size() || IsTagSpace(block[at + 2]) || block[at + 2] == '>');
    std::string found;
    at = ReadAttributes(block, at, [&](std::string_view name, std::string_view value) {
      if (!found.empty()) return;
      const bool real_address = IsAddressAttribute(name);
      if (!real_address && !(link && IsLowerOf(name, "href"))) return;
      std::string target = LinkTarget(value);
      if (target.empty()) return;
      if (real_address && first_attribute.empty()) first_attribute = target;
      if (SourceIsSite(HostOf(target), site_host)) found = std::move(target);
    });
    if (!found.empty()) return found;
  }
  return first_attribute;
}

}  // namespace korvan
