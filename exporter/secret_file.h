// SPDX-License-Identifier: Apache-2.0
// A password from a file: the first line of a regular file only its owner
// may read, as zepd takes its password files. The text is wiped when the
// object goes.
#pragma once

#include <string>

namespace zep::exporter {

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

// False with the reason in `error` (which never holds the secret).
[[nodiscard]] bool readSecretFile(const std::string &path, Secret &secret, std::string &error);

// Compares two secrets in a time that does not depend on where they differ
// or on their lengths.
[[nodiscard]] bool sameSecret(const std::string &a, const std::string &b);

}  // namespace zep::exporter
