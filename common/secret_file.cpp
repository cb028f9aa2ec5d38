// SPDX-License-Identifier: Apache-2.0
#include "common/secret_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/fd.h"
#include "common/safe_file.h"

namespace zep::common {

// Reads a password from the start of a file into a Secret, whose destructor wipes the text it
// holds. Type and permission are checked with fstat on the descriptor already open, so they
// describe the very file that is then read, even if the path is renamed meanwhile.
void wipe(void *data, std::size_t size) { explicit_bzero(data, size); }

Secret::~Secret() { wipe(text_.data(), text_.size()); }

bool readSecretFile(const std::string &path, Secret &secret, std::string &error) {
  const Fd fd(openForReading(path));
  struct stat st {};
  if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "cannot read the password file " + path;
    return false;
  }
  // Any group or other bit refuses the file: 0640 and 0604 fail, 0600 and 0400 pass.
  if ((st.st_mode & 077) != 0) {
    error = "the password file " + path + " may be read by others (chmod 600 it)";
    return false;
  }
  char buffer[512];
  const ssize_t n = read(fd.get(), buffer, sizeof buffer);
  std::string &text = secret.text();
  if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  wipe(buffer, sizeof buffer);
  if (auto end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
  if (text.empty()) {
    error = "the password file " + path + " holds no password";
    return false;
  }
  return true;
}

}  // namespace zep::common
