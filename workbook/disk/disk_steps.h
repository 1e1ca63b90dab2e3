// The steps of the workbook's lock and of its crash-safe save that each
// system takes its own way; the sequences that call them are shared
// (file_lock.cpp, atomic_replace.cpp). A step that fails throws
// WorkbookError "cannot <what> <path>: <the system's words>" unless it says
// otherwise. The steps of a save may run on several threads for different
// targets (see atomic_replace.h); the lock's, on the main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/disk/file_identity.h"

namespace korvan::disk {

// An open file: a descriptor on POSIX systems, a HANDLE on Windows.
inline constexpr std::intptr_t kNoFile = -1;

// Whether a file that is open cannot be renamed over (Windows).
extern const bool kOpenFileBlocksRename;

// Opens `path` and locks it exclusively without waiting (a byte far beyond
// the end on Windows, so that reading it stays possible); kNoFile when
// another process holds the lock.
std::intptr_t OpenLocked(const std::string& path, const char* what);
// True when `file` is still the file that `path` names: a save by another
// process may have renamed a new file over it.
bool StillNamedBy(std::intptr_t file, const std::string& path);
void CloseFile(std::intptr_t file);

// Throws for the save of `target` unless `source`, whose permissions (or
// attributes) a new file takes, can be read; false instead of throwing when
// not `required`.
bool CheckModeSource(const std::string& source, const std::string& target, bool required);
// A fresh name beside `target` for a temporary file that the writer then
// creates itself, exclusively.
std::string TemporaryNameBeside(const std::string& target);
// Gives the written file `path` what it takes from `mode_source` (nothing
// when empty), flushes it to disk and returns its identity.
FileIdentity FlushNewFile(const std::string& path, const std::string& mode_source,
                          const std::string& target);
// Renames `from` to `to`, over it when `replace`; false when `replace` is
// false and `to` exists.
bool Rename(const std::string& from, const std::string& to, bool replace);
// The whole file `path` (at most 2 GiB), read at once, so that nothing later
// depends on a file another program may rewrite; throws "cannot open",
// "cannot read" or "not a regular file".
std::string ReadWholeFile(const std::string& path);

// Removes `path` if it can; never throws.
void RemoveFile(const std::string& path);
// Flushes the folder that holds `target` (nothing to do on Windows).
void FlushFolderOf(const std::string& target);

}  // namespace korvan::disk
