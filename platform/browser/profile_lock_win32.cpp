#include <windows.h>

#include "platform/browser/profile_lock.h"

namespace korvan {

std::intptr_t ProfileLock::LockFile(const std::filesystem::path& lock_file) {
  // Sharing nothing: a second korvan's open fails until this handle closes.
  // Not inheritable, so the browser never holds it.
  const HANDLE file = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNone : reinterpret_cast<std::intptr_t>(file);
}

void ProfileLock::UnlockFile(std::intptr_t handle) {
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

void ProfileLock::UnlockAndRemoveFile(std::intptr_t handle,
                                      const std::filesystem::path& lock_file) {
  // A file open without sharing cannot be deleted: closed first. A korvan
  // that opens it in between keeps it, and the deletion fails.
  CloseHandle(reinterpret_cast<HANDLE>(handle));
  DeleteFileW(lock_file.c_str());
}

}  // namespace korvan
