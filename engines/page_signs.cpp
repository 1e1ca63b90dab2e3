#include "engines/page_signs.h"

#include <array>
#include <utility>

#include "platform/sys/codepage.h"
#include "text/string_helpers.h"
#include "text/wildcard.h"

namespace korvan {

bool AddPageSign(TPageSigns& signs, std::string_view line) {
  const std::array<std::pair<std::string_view, std::vector<std::string>*>, 7> keys = {{
      {"验证网址", &signs.VerifyAddress},
      {"验证页面", &signs.VerifyPage},
      {"脚本页面", &signs.ScriptPage},
      {"无结果页面", &signs.NoResultPage},
      {"结果块", &signs.ResultBlock},
      {"AI回答块", &signs.AiAnswerBlock},
      {"AI回答非来源", &signs.AiAnswerNotSource},
  }};
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view key = TrimBlanks(line.substr(0, equals));
  const std::string text = LowerAscii(TrimBlanks(line.substr(equals + 1)));
  if (text.empty()) return false;
  if (key == Cp936Text("卡片占名次")) {
    signs.CardsTakeRank = text == Cp936Text("是") || text == "1";
    return true;
  }
  for (const auto& [name, list] : keys) {
    if (key == Cp936Text(name)) {
      list->push_back(text);
      return true;
    }
  }
  return false;
}

bool HoldsSign(std::string_view text, const std::vector<std::string>& signs) {
  for (const std::string& sign : signs) {
    if (text.find(sign) != std::string_view::npos) return true;
  }
  return false;
}

namespace {

// The tag at the start of `text` after blanks and comments ("<h3 ...>"), or
// empty when text or the end comes first.
std::string_view LeadingTag(std::string_view text) {
  for (;;) {
    const std::size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos || text[at] != '<') return {};
    text.remove_prefix(at);
    if (text.starts_with("<!--")) {
      const std::size_t end = text.find("-->");
      if (end == std::string_view::npos) return {};
      text.remove_prefix(end + 3);
      continue;
    }
    const std::size_t end = text.find('>');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  }
}

bool MatchesAny(std::string_view tag, const std::vector<std::string>& patterns) {
  if (tag.empty()) return false;
  for (const std::string& pattern : patterns) {
    if (IsWildMatch(tag, pattern)) return true;
  }
  return false;
}

}  // namespace

bool IsResultBlock(std::string_view block, const TPageSigns& signs) {
  if (signs.ResultBlock.empty()) return true;
  const std::string_view opening = LeadingTag(block);
  if (MatchesAny(opening, signs.ResultBlock)) return true;
  if (opening.empty()) return false;
  const auto inside = static_cast<std::size_t>(opening.data() + opening.size() - block.data());
  return MatchesAny(LeadingTag(block.substr(inside)), signs.ResultBlock);
}

}  // namespace korvan
