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
  // Unlocks and removes the lock file, once the profile itself is gone.
  void UnlockAndRemove();

 private:
  static constexpr std::intptr_t kNone = -1;
  // Each system's lock: the held lock file's descriptor or HANDLE, or kNone.
  static std::intptr_t LockFile(const std::filesystem::path& lock_file);
  static void UnlockFile(std::intptr_t handle);
  // Removed in the order that keeps a korvan opening it meanwhile from
  // taking a lock of its own while this one is held.
  static void UnlockAndRemoveFile(std::intptr_t handle, const std::filesystem::path& lock_file);

  std::intptr_t handle_ = kNone;
  std::filesystem::path lock_file_;
};

}  // namespace korvan
