#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/browser/profile_lock.h"

namespace korvan {

bool ProfileLock::TryLock(const std::filesystem::path& profile) {
  if (Held()) return true;
  std::error_code ignored;
  std::filesystem::create_directories(profile.parent_path(), ignored);
  const std::string lock_file = profile.string() + ".lock";
  const int fd = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

void ProfileLock::Unlock() {
  if (!Held()) return;
  close(static_cast<int>(handle_));
  handle_ = kNone;
}

}  // namespace korvan
