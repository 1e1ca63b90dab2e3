// The lock and save steps on Windows: LockFileEx, FlushFileBuffers and
// MoveFileExW. The new file keeps the security of the folder it is made in
// and takes the old file's kept attributes; no folder is flushed.
#include <windows.h>

#include <random>

#include "platform/sys/wide_text.h"
#include "workbook/disk/atomic_replace.h"
#include "workbook/disk/disk_steps.h"
#include "workbook/disk/name_exists.h"
#include "workbook/disk/win32_file.h"

namespace korvan::disk {

const bool kOpenFileBlocksRename = true;

namespace {

// The locked byte: far beyond the end of any workbook, so that the lock,
// which Windows enforces on reads and writes of the bytes it covers, stands
// in no reader's way.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The old file's attributes that the new one takes. Not read-only: a
// read-only file is not replaced (the rename fails) and the save goes beside.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

HANDLE ToHandle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

// Every kind of sharing: the file must stay replaceable by the rename of a
// save.
std::intptr_t OpenLocked(const std::string& path, const char* what) {
  win32::Handle file(win32::OpenShared(path, GENERIC_READ));
  if (!file.valid()) win32::ThrowSystemError(what, path, GetLastError());
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION) return kNoFile;
    win32::ThrowSystemError(what, path, error);
  }
  return reinterpret_cast<std::intptr_t>(file.release());
}

bool StillNamedBy(std::intptr_t file, const std::string& path) {
  win32::Handle by_name(win32::OpenShared(path, 0));
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return by_name.valid() && GetFileInformationByHandle(ToHandle(file), &a) &&
         GetFileInformationByHandle(by_name.get(), &b) && SameFile(a, b);
}

void CloseFile(std::intptr_t file) { CloseHandle(ToHandle(file)); }

bool CheckModeSource(const std::string& source, const std::string& target, bool required) {
  if (NameExists(source)) return true;
  if (required) win32::ThrowSystemError("save", target, ERROR_FILE_NOT_FOUND);
  return false;
}

// The writer creates the file exclusively, so a name taken in between fails
// the save, never is written through.
std::string TemporaryNameBeside(const std::string& target) {
  thread_local std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kNameLetters - 2);
  const std::filesystem::path folder = FsPath(target).parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = detail::SavingTemporaryPrefix(target);
    for (int i = 0; i < 6; ++i) name += kNameLetters[letter(random)];
    const std::string path = Utf8OfPath(folder / FsPath(name));
    if (!NameExists(path)) return path;
  }
  throw WorkbookError("cannot save " + target + ": no free name for a temporary file beside it");
}

FileIdentity FlushNewFile(const std::string& path, const std::string& mode_source,
                          const std::string& target) {
  win32::Handle file(win32::OpenShared(path, GENERIC_READ | GENERIC_WRITE));
  if (!file.valid()) win32::ThrowSystemError("save", target, GetLastError());
  if (!mode_source.empty()) {
    const DWORD old = GetFileAttributesW(WideFromUtf8(mode_source).c_str());
    FILE_BASIC_INFO basic{};
    if (old != INVALID_FILE_ATTRIBUTES && (old & kKeptAttributes) &&
        GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
      basic.FileAttributes = (basic.FileAttributes & ~kKeptAttributes) | (old & kKeptAttributes);
      SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
    }
  }
  if (!FlushFileBuffers(file.get())) win32::ThrowSystemError("save", target, GetLastError());
  const std::optional<FileIdentity> identity =
      IdentityOfOpenFile(reinterpret_cast<std::intptr_t>(file.get()));
  if (!identity) win32::ThrowSystemError("save", target, GetLastError());
  return *identity;
}

bool Rename(const std::string& from, const std::string& to, bool replace) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), flags)) return true;
  const DWORD error = GetLastError();
  if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return false;
  win32::ThrowSystemError("save", to, error);
}

std::string ReadWholeFile(const std::string& path) { return win32::ReadWholeFile(path); }

void RemoveFile(const std::string& path) { DeleteFileW(WideFromUtf8(path).c_str()); }

void FlushFolderOf(const std::string&) {}

}  // namespace korvan::disk
