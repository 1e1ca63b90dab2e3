#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/browser/profile_lock.h"

namespace korvan {

std::intptr_t ProfileLock::LockFile(const std::filesystem::path& lock_file) {
  const int fd = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return kNone;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return kNone;
  }
  return fd;
}

void ProfileLock::UnlockFile(std::intptr_t handle) { close(static_cast<int>(handle)); }

void ProfileLock::UnlockAndRemoveFile(std::intptr_t handle,
                                      const std::filesystem::path& lock_file) {
  // Unlinked while locked: a korvan that opened it before finds it locked,
  // one that comes after makes a new one.
  unlink(lock_file.c_str());
  close(static_cast<int>(handle));
}

}  // namespace korvan
