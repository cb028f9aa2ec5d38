// SPDX-License-Identifier: Apache-2.0
#include "exporter/secret_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace zep::exporter {

bool sameSecret(const std::string &a, const std::string &b) {
  // Digests of equal length hide the lengths; CRYPTO_memcmp hides where
  // they differ.
  unsigned char da[EVP_MAX_MD_SIZE], db[EVP_MAX_MD_SIZE];
  unsigned int la = 0, lb = 0;
  if (EVP_Digest(a.data(), a.size(), da, &la, EVP_sha256(), nullptr) != 1 ||
      EVP_Digest(b.data(), b.size(), db, &lb, EVP_sha256(), nullptr) != 1 || la != lb) {
    return false;
  }
  return CRYPTO_memcmp(da, db, la) == 0;
}

}  // namespace zep::exporter
