#include "platform/sys/open_page.h"

#include <filesystem>
#include <system_error>

#include "platform/sys/wide_text.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && LowerAscii(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

bool IsOpenableAddress(std::string_view address) {
  if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) {
    return false;
  }
  for (char c : address) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return false;
  }
  return true;
}

bool IsOpenableLocalPage(const std::string& path) {
  for (char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return false;
  }
  if (path.size() < 5 || LowerAscii(std::string_view(path).substr(path.size() - 5)) != ".html") {
    return false;
  }
  std::error_code ec;
  return std::filesystem::is_regular_file(FsPath(path), ec);
}

}  // namespace korvan
