#include <windows.h>
// BCrypt after windows.h, which it builds on.
#include <bcrypt.h>

#include "platform/crypto/hmac_sha256.h"

namespace korvan {

std::string HmacSha256(std::string_view key, std::string_view message) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                  BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
    return {};
  }
  std::string digest(kHmacSha256Bytes, '\0');
  // An empty key is passed as one byte of length 0: BCrypt refuses a null
  // secret.
  UCHAR no_key = 0;
  auto* key_bytes = key.empty() ? &no_key : reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCRYPT_SUCCESS(
      BCryptCreateHash(algorithm, &hash, nullptr, 0, key_bytes, static_cast<ULONG>(key.size()), 0));
  if (ok && !message.empty()) {
    ok = BCRYPT_SUCCESS(BCryptHashData(hash,
                                       reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                                       static_cast<ULONG>(message.size()), 0));
  }
  if (ok) {
    ok = BCRYPT_SUCCESS(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()),
                                         static_cast<ULONG>(digest.size()), 0));
  }
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok ? digest : std::string();
}

}  // namespace korvan
