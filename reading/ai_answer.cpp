#include "reading/ai_answer.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "reading/link_target.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

bool IsTagEnd(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '>' || c == '/';
}

// Whether page[at] begins tag `name` ("<div" followed by a blank, "/" or ">").
bool OpensTag(std::string_view page, std::size_t at, std::string_view name) {
  return page.substr(at + 1, name.size()) == name &&
         (at + 1 + name.size() >= page.size() || IsTagEnd(page[at + 1 + name.size()]));
}

// Where the element holding page[from] ends: the "</div>" that closes the
// div around it; the page's size when none does. Comments, scripts and
// styles are passed over whole, so that a "<div" quoted in them counts not.
std::size_t HoldersEnd(std::string_view page, std::size_t from) {
  long depth = 0;
  std::size_t at = from;
  while ((at = page.find('<', at)) != std::string_view::npos) {
    std::string_view skip_to;
    if (page.substr(at, 4) == "<!--") {
      skip_to = "-->";
    } else if (OpensTag(page, at, "script")) {
      skip_to = "</script";
    } else if (OpensTag(page, at, "style")) {
      skip_to = "</style";
    }
    if (!skip_to.empty()) {
      const std::size_t end = FindBytes(page, skip_to, at + 1);
      if (end == std::string_view::npos) return page.size();
      at = end + skip_to.size();
      continue;
    }
    if (OpensTag(page, at, "div")) {
      ++depth;
    } else if (page.substr(at, 5) == "</div" && (at + 5 >= page.size() || IsTagEnd(page[at + 5]))) {
      if (--depth < 0) return at;
    }
    ++at;
  }
  return page.size();
}

}  // namespace

TAiAnswer ReadAiAnswer(std::string_view page, const TPageSigns& signs) {
  TAiAnswer answer;
  std::size_t begin = std::string_view::npos;
  for (const std::string& landmark : signs.AiAnswerBlock) {
    const std::size_t at = FindBytes(page, landmark);
    if (at < begin) begin = at;
  }
  if (begin == std::string_view::npos) return answer;
  answer.Shown = true;
  const std::string_view block = page.substr(begin, HoldersEnd(page, begin) - begin);

  std::unordered_set<std::string> seen;  // targets without their "#..." part
  std::size_t at = 0;
  while ((at = block.find("<a", at)) != std::string_view::npos &&
         answer.Sources.size() < kMostAnswerSources) {
    if (at + 2 < block.size() && !IsTagEnd(block[at + 2])) {
      at += 2;
      continue;
    }
    const std::size_t tag_end = std::min(block.find('>', at), block.size());
    const std::string_view tag = block.substr(at, tag_end - at);
    at = tag_end;
    std::string target = LinkTarget(AttributeValue(tag, "href"));
    if (target.empty() || HoldsSign(target, signs.AiAnswerNotSource)) continue;
    if (!seen.insert(target.substr(0, target.find('#'))).second) continue;
    std::string host = HostOf(target);
    answer.Sources.push_back({std::move(target), std::move(host)});
  }
  return answer;
}

}  // namespace korvan
