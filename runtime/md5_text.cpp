// SPDX-License-Identifier: Apache-2.0
// Password digests as the controller stores them: the MD5 of the typed text,
// sent as 32 upper-case hexadecimal digits.
#include <cstring>

#include "zep/zepctlxt_runtime.h"

extern "C" int md5_encrypt(const char *text, unsigned char *digest) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const unsigned char *>(text), static_cast<unsigned int>(std::strlen(text)));
  MD5Final(&context);
  std::memcpy(digest, context.digest, sizeof context.digest);
  // The context held the password's bytes.
  explicit_bzero(&context, sizeof context);
  return 0;
}

extern "C" int bin2hex(const unsigned char *bytes, int count, char *out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char *at = out;
  for (int i = 0; i < count; ++i) {
    *at++ = kDigits[bytes[i] >> 4];
    *at++ = kDigits[bytes[i] & 0x0f];
  }
  *at = '\0';
  return 0;
}
