#include "platform/browser/profile_lock.h"

namespace korvan {

bool ProfileLock::TryLock(const std::filesystem::path& profile) {
  if (Held()) return true;
  std::error_code ignored;
  std::filesystem::create_directories(profile.parent_path(), ignored);
  std::filesystem::path lock_file = profile;
  lock_file += ".lock";
  handle_ = LockFile(lock_file);
  return Held();
}

void ProfileLock::Unlock() {
  if (!Held()) return;
  UnlockFile(handle_);
  handle_ = kNone;
}

}  // namespace korvan
