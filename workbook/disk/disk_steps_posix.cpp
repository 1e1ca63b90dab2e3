// The lock and save steps on POSIX systems: flock, mkstemp, fsync, rename
// and renameat2 without replacing.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "workbook/disk/atomic_replace.h"
#include "workbook/disk/disk_steps.h"
#include "workbook/disk/workbook_error.h"

namespace korvan::disk {

const bool kOpenFileBlocksRename = false;

namespace {

[[noreturn]] void ThrowErrno(const char* what, const std::string& path, int error) {
  throw WorkbookError(std::string("cannot ") + what + " " + path + ": " + std::strerror(error),
                      FailureOfErrno(error));
}

// The same with the system's words begun in lower case, as the messages of
// opening a workbook read on every system.
[[noreturn]] void ThrowOpenError(const char* what, const std::string& path, int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
  throw WorkbookError(std::string("cannot ") + what + " " + path + ": " + text,
                      FailureOfErrno(error));
}

[[noreturn]] void ThrowSaveError(const std::string& target, int error) {
  ThrowErrno("save", target, error);
}

}  // namespace

std::intptr_t OpenLocked(const std::string& path, const char* what) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(what, path, errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return kNoFile;
    ThrowErrno(what, path, error);
  }
  return fd;
}

bool StillNamedBy(std::intptr_t file, const std::string& path) {
  struct stat by_fd {};
  struct stat by_name {};
  if (::fstat(static_cast<int>(file), &by_fd) != 0 || ::stat(path.c_str(), &by_name) != 0) {
    return false;
  }
  return by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

void CloseFile(std::intptr_t file) { ::close(static_cast<int>(file)); }

bool CheckModeSource(const std::string& source, const std::string& target, bool required) {
  struct stat mode_of {};
  if (::stat(source.c_str(), &mode_of) == 0) return true;
  if (required) ThrowSaveError(target, errno);
  return false;
}

// Reserves a fresh name and frees it again for the writer.
std::string TemporaryNameBeside(const std::string& target) {
  const std::filesystem::path file(target);
  std::string pattern =
      (file.parent_path() / (detail::SavingTemporaryPrefix(target) + "XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) ThrowSaveError(target, errno);
  ::close(fd);
  ::unlink(pattern.c_str());
  return pattern;
}

// The permission bits always; the owner where the process may give it.
FileIdentity FlushNewFile(const std::string& path, const std::string& mode_source,
                          const std::string& target) {
  struct stat mode_of {};
  const bool have_mode = !mode_source.empty() && ::stat(mode_source.c_str(), &mode_of) == 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) ThrowSaveError(target, errno);
  if (have_mode && ::fchown(fd, mode_of.st_uid, mode_of.st_gid) != 0) {
    // Not allowed for an ordinary user on someone else's file: keep ours.
  }
  std::optional<FileIdentity> written;
  const bool ok = (!have_mode || ::fchmod(fd, mode_of.st_mode & 07777) == 0) && ::fsync(fd) == 0 &&
                  (written = IdentityOfOpenFile(fd));
  const int error = errno;
  ::close(fd);
  if (!ok) ThrowSaveError(target, error);
  return *written;
}

bool Rename(const std::string& from, const std::string& to, bool replace) {
  if (replace) {
    if (::rename(from.c_str(), to.c_str()) != 0) ThrowSaveError(to, errno);
    return true;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) ThrowSaveError(to, errno);
  // A file system without the flag: a link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  struct stat existing {};
  if (::lstat(to.c_str(), &existing) == 0) return false;
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowSaveError(to, errno);
  return true;
}

std::string ReadWholeFile(const std::string& path) {
  constexpr off_t kMaxFileSize = off_t{1} << 31;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowOpenError("open", path, errno);
  const auto close_and_throw = [&](int error) {
    ::close(fd);
    ThrowOpenError("read", path, error);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) close_and_throw(errno);
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw WorkbookError("cannot open " + path + ": not a regular file",
                        WorkbookFailure::kNotWorkbook);
  }
  if (st.st_size > kMaxFileSize) {
    ::close(fd);
    throw WorkbookError("cannot open " + path + ": the file is larger than 2 GiB");
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) close_and_throw(errno);
    if (n == 0) break;  // the file shrank while being read
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

void FlushFolderOf(const std::string& target) {
  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowSaveError(target, errno);
  const bool ok = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!ok) ThrowSaveError(target, error);
}

}  // namespace korvan::disk
