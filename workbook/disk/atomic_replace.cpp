// The atomic save: the same sequence on every system over the steps each
// system takes its own way (disk_steps_<system>.cpp).
#include "workbook/disk/atomic_replace.h"

#include <filesystem>

#include "workbook/disk/disk_steps.h"
#include "workbook/disk/file_lock.h"
#include "workbook/disk/name_exists.h"
#include "workbook/disk/workbook_error.h"

namespace korvan {

namespace detail {

// Built by appending: GCC 12 at -O3 misreads `"." + std::string` as an
// overlapping copy (-Wrestrict).
std::string SavingTemporaryPrefix(const std::string& target) {
  std::string prefix = ".";
  prefix += Utf8OfPath(FsPath(target).filename());
  prefix += ".saving-";
  return prefix;
}

}  // namespace detail

namespace {

// Writes a temporary file beside `target` and commits it there: nothing when
// `replace` is false and `target` exists.
std::optional<FileIdentity> WriteAndCommit(const std::string& target,
                                           const std::string& mode_source,
                                           const std::function<void(const std::string&)>& write,
                                           WorkbookLock* lock, bool replace) {
  const bool have_source = disk::CheckModeSource(mode_source, target, replace);
  const std::string temp = disk::TemporaryNameBeside(target);
  FileIdentity identity;
  bool committed = true;
  try {
    write(temp);
    identity = disk::FlushNewFile(temp, have_source ? mode_source : std::string(), target);
    if (lock) lock->PrepareRelock(temp);
    committed = disk::Rename(temp, target, replace);
    if (!committed) disk::RemoveFile(temp);
  } catch (const WorkbookError&) {
    if (lock) lock->AbortRelock();
    disk::RemoveFile(temp);
    throw;
  } catch (const std::exception& e) {
    if (lock) lock->AbortRelock();
    disk::RemoveFile(temp);
    throw WorkbookError("cannot save " + target + ": " + e.what());
  }
  if (!committed) {
    if (lock) lock->AbortRelock();
    return std::nullopt;
  }
  if (lock) lock->CommitRelock();
  disk::FlushFolderOf(target);
  return identity;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& target,
                            const std::function<bool(std::string_view)>& saved_name) {
  constexpr std::string_view kSaving = ".saving-";
  constexpr std::size_t kRandomPart = 6;
  const std::string own_name = Utf8OfPath(FsPath(target).filename());
  std::filesystem::path folder = FsPath(target).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = Utf8OfPath(it->path().filename());
    // Only ".<saved name>.saving-XXXXXX", and only regular files.
    if (name.size() < 1 + kSaving.size() + kRandomPart || name[0] != '.') continue;
    const std::size_t saving = name.size() - kRandomPart - kSaving.size();
    if (std::string_view(name).substr(saving, kSaving.size()) != kSaving) continue;
    const std::string_view saved = std::string_view(name).substr(1, saving - 1);
    if (saved_name ? !saved_name(saved) : saved != own_name) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

FileIdentity ReplaceFileAtomically(const std::string& target, const std::string& mode_source,
                                   const std::function<void(const std::string&)>& write,
                                   WorkbookLock* lock) {
  return *WriteAndCommit(target, mode_source, write, lock, true);
}

std::optional<FileIdentity> WriteNewFileAtomically(
    const std::string& target, const std::string& mode_source,
    const std::function<void(const std::string&)>& write) {
  return WriteAndCommit(target, mode_source, write, nullptr, false);
}

}  // namespace korvan
