// An exclusive hold on a kept browser profile among korvan processes: a lock
// file "<profile>.lock" beside the profile folder, locked while the hold
// lasts (flock on POSIX systems, a handle that shares nothing on Windows).
// The system drops the lock when the process ends, however it ends, so a
// killed korvan never leaves its profile locked. The lock file is not handed
// to the browser. Not thread-safe; one per browser client.
#pragma once

#include <cstdint>
#include <filesystem>

namespace korvan {

class ProfileLock {
 public:
  ProfileLock() = default;
  ~ProfileLock() { Unlock(); }
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

  // Locks `profile`'s lock file, making its folder's parent when missing.
  // False when another process holds it or it cannot be made.
  bool TryLock(const std::filesystem::path& profile);
  bool Held() const { return handle_ != kNone; }
  void Unlock();

 private:
  static constexpr std::intptr_t kNone = -1;
  // Each system's lock: the held lock file's descriptor or HANDLE, or kNone.
  static std::intptr_t LockFile(const std::filesystem::path& lock_file);
  static void UnlockFile(std::intptr_t handle);

  std::intptr_t handle_ = kNone;
};

}  // namespace korvan
