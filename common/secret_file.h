// SPDX-License-Identifier: Apache-2.0
// A password kept in memory only as long as it is needed (wiped when it
// goes), and the one way a password is read from a file: the first line of
// a regular file that only its owner may read.
#pragma once

#include <cstddef>
#include <string>

namespace zep::common {

class Secret {
 public:
  Secret() = default;
  ~Secret();
  Secret(const Secret &) = delete;
  Secret &operator=(const Secret &) = delete;
  const std::string &text() const { return text_; }
  std::string &text() { return text_; }

 private:
  std::string text_;
};

// Wipes a buffer so that the compiler cannot leave the write out.
void wipe(void *data, std::size_t size);

// False with `error` saying why ("cannot read the password file PATH", "...
// may be read by others (chmod 600 it)", "... holds no password"). A FIFO or
// device is refused without blocking; a link another user planted in a
// shared sticky directory is not followed.
[[nodiscard]] bool readSecretFile(const std::string &path, Secret &secret, std::string &error);

}  // namespace zep::common
