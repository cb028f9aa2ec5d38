// SPDX-License-Identifier: Apache-2.0
// The digest routines the library exports, against RFC 1321's test suite.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zep/libzep.h"

namespace {

std::string hex(const unsigned char digest[16]) {
  std::string out;
  char two[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    out += two;
  }
  return out;
}

std::string md5(const std::string &text, size_t piece) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  for (size_t at = 0; at < text.size(); at += piece) {
    const size_t n = std::min(piece, text.size() - at);
    MD5Update(&ctx, reinterpret_cast<const unsigned char *>(text.data() + at), static_cast<unsigned>(n));
  }
  MD5Final(&ctx);
  // The digest is the last 16 bytes of the 104-byte context.
  return hex(reinterpret_cast<const unsigned char *>(&ctx) + sizeof ctx - 16);
}

TEST(Md5, Rfc1321TestSuiteWholeAndInPieces) {
  const struct {
    std::string text, digest;
  } vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &v : vectors) {
    // Whole, byte by byte, and in pieces that straddle the 64-byte blocks.
    for (size_t piece : {size_t(1000), size_t(1), size_t(7), size_t(63), size_t(64)})
      EXPECT_EQ(md5(v.text, piece), v.digest) << '"' << v.text << "\" in pieces of " << piece;
  }
}

}  // namespace
