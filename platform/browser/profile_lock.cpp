#include "platform/browser/profile_lock.h"

namespace korvan {

bool ProfileLock::TryLock(const std::filesystem::path& profile) {
  if (Held()) return true;
  std::error_code ignored;
  std::filesystem::create_directories(profile.parent_path(), ignored);
  lock_file_ = profile;
  lock_file_ += ".lock";
  handle_ = LockFile(lock_file_);
  return Held();
}

void ProfileLock::UnlockAndRemove() {
  if (!Held()) return;
  UnlockAndRemoveFile(handle_, lock_file_);
  handle_ = kNone;
}

void ProfileLock::Unlock() {
  if (!Held()) return;
  UnlockFile(handle_);
  handle_ = kNone;
}

}  // namespace korvan
