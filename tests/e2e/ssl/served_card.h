// SPDX-License-Identifier: Apache-2.0
// The certificate tests' served card: root's password is this folder's own;
// each run gives its environment and working directory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/served_card.h"

namespace ssltest {

inline constexpr const char *kRootPassword = "Ssl-root-9secret";

class ServedCard : public zeptest::ServedCard {
 public:
  explicit ServedCard(const std::string &platform) : zeptest::ServedCard(platform, kRootPassword) {}

  zeptest::Result zepctl(const std::vector<std::string> &words, std::vector<std::string> env = {},
                         const std::string &cwd = "") {
    zeptest::RunOptions options;
    options.env = std::move(env);
    options.cwd = cwd;
    return zeptest::ServedCard::zepctl(words, options);
  }
};

}  // namespace ssltest
