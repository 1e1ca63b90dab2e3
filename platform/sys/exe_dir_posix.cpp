#include <cstdlib>

#include "platform/sys/exe_dir.h"

namespace korvan {

std::string ExecutablePath() {
  char* real = realpath("/proc/self/exe", nullptr);
  if (!real) return {};
  std::string path = real;
  std::free(real);
  return path;
}

}  // namespace korvan
