#include "platform/sys/exe_dir.h"

#include <string_view>

namespace korvan {

std::string ExecutableDir() {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "\\/";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  const std::string path = ExecutablePath();
  const auto separator = path.find_last_of(kSeparators);
  if (separator == std::string::npos) return {};
  return path.substr(0, separator + 1);
}

}  // namespace korvan
