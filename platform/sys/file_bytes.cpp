#include "platform/sys/file_bytes.h"

#include <fstream>

#include "platform/sys/wide_text.h"

namespace korvan {

std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t max_bytes) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < max_bytes && in.read(buffer, sizeof buffer).gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (bytes.size() > max_bytes) bytes.resize(max_bytes);
  return bytes;
}

std::FILE* OpenFileToWrite(const std::string& path, bool append) {
#ifdef _WIN32
  return _wfopen(FsPath(path).c_str(), append ? L"ab" : L"wb");
#else
  return std::fopen(path.c_str(), append ? "ab" : "wb");
#endif
}

}  // namespace korvan
