#include <windows.h>

#include "platform/browser/profile_lock.h"

namespace korvan {

bool ProfileLock::TryLock(const std::filesystem::path& profile) {
  if (Held()) return true;
  std::error_code ignored;
  std::filesystem::create_directories(profile.parent_path(), ignored);
  const std::wstring lock_file = profile.wstring() + L".lock";
  // Sharing nothing: a second korvan's open fails until this handle closes.
  // Not inheritable, so the browser never holds it.
  const HANDLE file = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

void ProfileLock::Unlock() {
  if (!Held()) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}

}  // namespace korvan
