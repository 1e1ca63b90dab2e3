// Windows file handling shared by the workbook layer's Windows side: system
// error codes as WorkbookError, shared opening, whole-file reads. Paths are
// UTF-8 and go to the W functions. Windows only; thread-safe.
#pragma once

#include <windows.h>

#include <string>

#include "platform/sys/win32_system.h"
#include "workbook/disk/workbook_error.h"

namespace korvan::win32 {

// The kind of failure a system error code stands for.
WorkbookFailure FailureOfSystemError(DWORD error);

// Throws "cannot <what> <path>: <system text>" for `error`.
[[noreturn]] void ThrowSystemError(const std::string& what, const std::string& path, DWORD error);

// Opens an existing file with every kind of sharing, so that others may
// still read, write, rename and replace it; `access` as for CreateFileW.
HANDLE OpenShared(const std::string& path, DWORD access);

// The whole file `path` (at most 2 GiB); throws WorkbookError ("cannot open",
// "cannot read", "not a regular file").
std::string ReadWholeFile(const std::string& path);

}  // namespace korvan::win32
