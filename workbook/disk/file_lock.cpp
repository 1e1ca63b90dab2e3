#include "workbook/disk/file_lock.h"

#include "workbook/disk/disk_steps.h"
#include "workbook/disk/workbook_error.h"

namespace korvan {

namespace {

// A few tries: the file opened may have been replaced by a save of the
// process that held the lock just before it let go.
constexpr int kAttempts = 5;

[[noreturn]] void ThrowInUse(const char* what, const std::string& path) {
  throw WorkbookError(std::string("cannot ") + what + " " + path +
                          ": the workbook is in use by another running instance",
                      WorkbookFailure::kInUse);
}

}  // namespace

WorkbookLock::~WorkbookLock() {
  if (next_file_ != disk::kNoFile) disk::CloseFile(next_file_);
  Release();
}

void WorkbookLock::Acquire(const std::string& path) {
  Release();
  RefuseWorkbookOpenInOffice(path);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::intptr_t file = disk::OpenLocked(path, "open");
    if (file == disk::kNoFile) ThrowInUse("open", path);
    if (disk::StillNamedBy(file, path)) {
      file_ = file;
      path_ = path;
      return;
    }
    disk::CloseFile(file);
  }
  throw WorkbookError("cannot open " + path + ": the workbook keeps changing on disk");
}

void WorkbookLock::PrepareRelock(const std::string& new_file) {
  AbortRelock();
  next_file_ = disk::OpenLocked(new_file, "lock");
  if (next_file_ == disk::kNoFile) ThrowInUse("lock", new_file);
  if (disk::kOpenFileBlocksRename) Release();  // the new file's lock shuts others out
}

void WorkbookLock::CommitRelock() {
  if (next_file_ == disk::kNoFile) return;
  Release();
  file_ = next_file_;
  next_file_ = disk::kNoFile;
}

void WorkbookLock::AbortRelock() {
  if (next_file_ == disk::kNoFile) return;
  disk::CloseFile(next_file_);
  next_file_ = disk::kNoFile;
  // The old file stays the workbook: where it had to be let go, lock it
  // again (another instance may have been quicker; then this one goes on
  // without the lock).
  if (disk::kOpenFileBlocksRename && file_ == disk::kNoFile && !path_.empty()) {
    try {
      file_ = disk::OpenLocked(path_, "open");
    } catch (const WorkbookError&) {
      file_ = disk::kNoFile;
    }
  }
}

void WorkbookLock::Release() {
  if (file_ != disk::kNoFile) disk::CloseFile(file_);
  file_ = disk::kNoFile;
}

}  // namespace korvan
