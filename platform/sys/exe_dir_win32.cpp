#include <windows.h>

#include <string>

#include "platform/sys/exe_dir.h"
#include "platform/sys/wide_text.h"

namespace korvan {

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return {};  // longer than any Windows path
    path.resize(path.size() * 2);
  }
  return Utf8FromWide(path);
}

}  // namespace korvan
