// SPDX-License-Identifier: Apache-2.0
#include "exporter/secret_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/safe_file.h"

namespace zep::exporter {

Secret::~Secret() { OPENSSL_cleanse(text_.data(), text_.size()); }

bool readSecretFile(const std::string &path, Secret &secret, std::string &error) {
  // A FIFO or device is refused without blocking; a link another user
  // planted in a shared sticky directory is not followed.
  zep::common::Fd fd(zep::common::openForReading(path));
  struct stat st {};
  if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "cannot read the password file " + path;
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    error = "the password file " + path + " may be read by others (chmod 600 it)";
    return false;
  }
  char buffer[512];
  const ssize_t n = read(fd.get(), buffer, sizeof buffer);
  std::string &text = secret.text();
  if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  OPENSSL_cleanse(buffer, sizeof buffer);
  if (auto end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
  if (text.empty()) {
    error = "the password file " + path + " holds no password";
    return false;
  }
  return true;
}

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
