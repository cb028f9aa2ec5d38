// SPDX-License-Identifier: Apache-2.0
// Password digests: MD5 through the controller library, as upper-case hex.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zep/zepctlxt_runtime.h"

namespace {

std::string hex(const unsigned char *bytes, int count) {
  std::string out(static_cast<size_t>(count > 0 ? 2 * count + 1 : 1) + 4, '#');
  bin2hex(bytes, count, out.data());
  EXPECT_EQ(out.back(), '#') << "wrote past 2 x count + 1";
  return out.c_str();
}

std::string digestText(const char *password) {
  unsigned char digest[SPADM_MD5_LEN + 1];
  digest[SPADM_MD5_LEN] = 0x5a;
  EXPECT_EQ(md5_encrypt(password, digest), 0);
  EXPECT_EQ(digest[SPADM_MD5_LEN], 0x5a) << "wrote past the 16-byte digest";
  return hex(digest, SPADM_MD5_LEN);
}

TEST(Bin2Hex, TwoUpperCaseDigitsPerByteHighHalfFirst) {
  const unsigned char bytes[] = {0x00, 0xAF};
  EXPECT_EQ(hex(bytes, 2), "00AF");
  const unsigned char edges[] = {0x0f, 0xf0, 0xff, 0x10, 0x09, 0xa0};
  EXPECT_EQ(hex(edges, 6), "0FF0FF1009A0");
}

TEST(Bin2Hex, NoBytesGiveAnEmptyText) {
  const unsigned char bytes[] = {0x12};
  EXPECT_EQ(hex(bytes, 0), "");
  EXPECT_EQ(hex(bytes, -3), "");
}

TEST(Md5Encrypt, KnownDigestsOfTheWholeText) {
  struct Case {
    const char *text;
    const char *digest;
  };
  // RFC 1321's own test suite, a common password, and one of 20 characters
  // (the longest the configuration accepts).
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
      {"calvin", "E6E66B8981C1030D5650DA159E79539A"},
      {"abcdefghij0123456789", "40D3C7318FE7296E78AFEB1C3E649BCF"},
  };
  for (const auto &c : cases) EXPECT_EQ(digestText(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5Encrypt, HexTextFitsOverThePasswordItself) {
  // How the configuration writer uses the pair: the digest text replaces the
  // typed password in its own buffer.
  char password[33] = "secret";
  unsigned char digest[SPADM_MD5_LEN];
  md5_encrypt(password, digest);
  bin2hex(digest, SPADM_MD5_LEN, password);
  EXPECT_EQ(std::strlen(password), 32u);
  EXPECT_STREQ(password, "5EBE2294ECD0E0F08EAB7690D2A6EE69");
}

}  // namespace
