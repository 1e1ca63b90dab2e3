// Base64 (RFC 4648, the standard alphabet with "=" padding). Pure,
// thread-safe, never throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvan {

// The base64 form of `bytes`; with `line_length` > 0 (a multiple of 4) a
// CR LF follows every `line_length` characters and the last line, as MIME
// bodies are written.
std::string Base64Encode(std::string_view bytes, std::size_t line_length = 0);

}  // namespace korvan
