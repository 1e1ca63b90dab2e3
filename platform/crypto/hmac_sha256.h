// HMAC-SHA256 (RFC 2104 over SHA-256) through the system's cryptography:
// OpenSSL's libcrypto on POSIX, BCrypt on Windows. Thread-safe; never
// throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvan {

inline constexpr std::size_t kHmacSha256Bytes = 32;

// The 32 raw bytes of the HMAC of `message` under `key` (either may be
// empty), or an empty text when the system's library fails.
std::string HmacSha256(std::string_view key, std::string_view message);

}  // namespace korvan
