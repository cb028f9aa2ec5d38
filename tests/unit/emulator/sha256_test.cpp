// SPDX-License-Identifier: Apache-2.0
// The firmware image's digest against the published SHA-256 test vectors,
// with lengths around the block and padding boundaries checked against
// OpenSSL.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>

#include "emulator/sha256.h"

namespace {

// Checks zep::emu::sha256 in two ways: against fixed digests, including one for a million-byte
// message, and against OpenSSL's SHA256 on the same bytes. Both tests pass digests through hex,
// which writes the high nibble first in lowercase, as the expected strings are written, so a
// mismatch prints as readable text.
std::string hex(const unsigned char* bytes, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

TEST(Sha256, PublishedVectors) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    const auto digest = zep::emu::sha256(c.message);
    EXPECT_EQ(hex(digest.data(), digest.size()), c.digest) << c.message.size() << " bytes";
  }
}

TEST(Sha256, EveryLengthAroundTheBlocksAgreesWithOpenSsl) {
  std::string message;
  // The message grows by one byte after each comparison, so size equals message.size() here. The
  // range crosses the padding limit at 55 and 56 bytes and the block limit at 64, and their
  // repeats one and two blocks later.
  for (int size = 0; size <= 200; ++size) {
    const auto ours = zep::emu::sha256(message);
    unsigned char theirs[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), theirs);
    EXPECT_EQ(hex(ours.data(), ours.size()), hex(theirs, sizeof theirs)) << size << " bytes";
    // Bytes run from 'A' to '}' and repeat every 61, out of step with the 64-byte block, so
    // neighbouring blocks differ.
    message += static_cast<char>('A' + size % 61);
  }
}

}  // namespace
