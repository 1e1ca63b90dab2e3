#include "services/service_json.h"

namespace korvan {

namespace {

// Why `body` exceeds the bounds, or empty. For JSON the depth is exact and
// the count of values an upper bound (each array and object, and each
// element after a comma); for other text the parser refuses what the scan
// lets pass.
std::string BeyondBounds(std::string_view body) {
  int depth = 0;
  std::size_t values = 1;
  bool in_string = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped byte, a quote too
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > kMostServiceJsonDepth) {
          return "答案的 JSON 嵌套超过 " + std::to_string(kMostServiceJsonDepth) + " 层，不能使用";
        }
        ++values;
        break;
      case ']':
      case '}':
        --depth;
        break;
      case ',':
        ++values;
        break;
      default:
        continue;
    }
    if (values > kMostServiceJsonValues) {
      return "答案的 JSON 多于 " + std::to_string(kMostServiceJsonValues) + " 个值，不能使用";
    }
  }
  return std::string();
}

}  // namespace

nlohmann::json ParseServiceJson(std::string_view body, std::string* refused) {
  std::string beyond = BeyondBounds(body);
  if (refused != nullptr) *refused = beyond;
  if (!beyond.empty()) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
}

}  // namespace korvan
