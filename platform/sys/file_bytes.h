// Reading a whole (small) file, up to a limit, and opening a file to write
// or append. The name is UTF-8 on both systems (a wide name on Windows).
// Thread-safe, never throws.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace korvan {

// The first `max_bytes` bytes of the file named `path` (a file-system name);
// nothing when it cannot be opened.
std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t max_bytes);

// The file named `path` opened in binary mode for appending, or written from
// empty; nullptr when it cannot be opened. The caller closes it.
std::FILE* OpenFileToWrite(const std::string& path, bool append);

}  // namespace korvan
