// The running executable's own file and its folder, in UTF-8: POSIX
// resolves /proc/self/exe (symbolic links followed); Windows takes
// GetModuleFileNameW. The folder ends in its separator ("/", or "\\" on
// Windows), so that a file name can be appended. Empty when it cannot be
// found. Thread-safe, never throws.
#pragma once

#include <string>

namespace korvan {

// The executable's full file name, as renamed by the user (e.g.
// "/opt/rank/korvan-1.2").
std::string ExecutablePath();
std::string ExecutableDir();

}  // namespace korvan
