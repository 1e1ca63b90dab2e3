#include "platform/crypto/hmac_sha256.h"

#include <gtest/gtest.h>

#include "platform/crypto/base64.h"

namespace korvan {
namespace {

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

// RFC 4231 test cases 1, 2 and 6 (a key longer than SHA-256's block), and
// the empty key and message.
TEST(HmacSha256Test, GivesThePublishedValues) {
  EXPECT_EQ(Hex(HmacSha256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(Hex(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(Hex(HmacSha256(std::string(131, '\xaa'),
                           "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_EQ(Hex(HmacSha256("", "")),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

// RFC 4648's vectors, and MIME's lines of 76 characters.
TEST(Base64Test, EncodesThePublishedVectorsAndWrapsLines) {
  const char* const kVectors[][2] = {{"", ""},
                                     {"f", "Zg=="},
                                     {"fo", "Zm8="},
                                     {"foo", "Zm9v"},
                                     {"foob", "Zm9vYg=="},
                                     {"fooba", "Zm9vYmE="},
                                     {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : kVectors) EXPECT_EQ(Base64Encode(plain), encoded) << plain;
  EXPECT_EQ(Base64Encode(HmacSha256("Jefe", "what do ya want for nothing?")),
            "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");
  const std::string wrapped = Base64Encode(std::string(60, '\xff'), 76);
  EXPECT_EQ(wrapped, std::string(76, '/') + "\r\n" + std::string(4, '/') + "\r\n");
  EXPECT_EQ(Base64Encode(std::string(57, 'a'), 76).size(), 78u);  // exactly one line
}

}  // namespace
}  // namespace korvan
