#include "reading/page_fingerprint.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace korvan {

namespace {

constexpr std::size_t kFingerprintBytes = 8 << 10;
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::uint64_t BlockFingerprint(std::string_view block) {
  block = block.substr(0, kFingerprintBytes);
  std::uint64_t hash = kFnvOffset;
  bool in_tag = false;
  bool blank_pending = false;
  bool any = false;
  for (const char c : block) {
    if (in_tag) {
      in_tag = c != '>';
      continue;
    }
    if (c == '<') {
      in_tag = true;
      blank_pending = any;
      continue;
    }
    if (IsBlank(c)) {
      blank_pending = any;
      continue;
    }
    if (blank_pending) hash = (hash ^ static_cast<unsigned char>(' ')) * kFnvPrime;
    blank_pending = false;
    hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    any = true;
  }
  return any ? hash : 0;
}

bool RepeatsFirstPage(const std::vector<std::uint64_t>& first_page,
                      const std::vector<std::uint64_t>& later_page) {
  const auto visible = [](const std::vector<std::uint64_t>& page) {
    std::vector<std::uint64_t> kept;
    std::copy_if(page.begin(), page.end(), std::back_inserter(kept),
                 [](std::uint64_t f) { return f != 0; });
    return kept;
  };
  std::vector<std::uint64_t> first = visible(first_page);
  const std::vector<std::uint64_t> later = visible(later_page);
  if (first.size() < 2 || later.size() < 2) return false;
  std::sort(first.begin(), first.end());
  const auto shared = std::count_if(later.begin(), later.end(), [&](std::uint64_t f) {
    return std::binary_search(first.begin(), first.end(), f);
  });
  return shared * 5 >= static_cast<std::ptrdiff_t>(later.size()) * 4;
}

}  // namespace korvan
