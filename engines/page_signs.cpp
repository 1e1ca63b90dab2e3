#include "engines/page_signs.h"

#include <array>
#include <utility>

#include "platform/sys/codepage.h"
#include "text/string_helpers.h"

namespace korvan {

bool AddPageSign(TPageSigns& signs, std::string_view line) {
  const std::array<std::pair<std::string_view, std::vector<std::string>*>, 4> keys = {{
      {"验证网址", &signs.VerifyAddress},
      {"验证页面", &signs.VerifyPage},
      {"脚本页面", &signs.ScriptPage},
      {"无结果页面", &signs.NoResultPage},
  }};
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view key = TrimBlanks(line.substr(0, equals));
  const std::string text = LowerAscii(TrimBlanks(line.substr(equals + 1)));
  if (text.empty()) return false;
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

}  // namespace korvan
