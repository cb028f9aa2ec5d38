// SPDX-License-Identifier: Apache-2.0
// The log tests' served card: root's password is this folder's own, and
// zepctl accepts the daemon's certificate unverified.
#pragma once

#include <string>
#include <vector>

#include "support/served_card.h"

namespace logtest {

inline constexpr const char *kRootPassword = "Logs-root-7secret";

class ServedCard : public zeptest::ServedCard {
 public:
  explicit ServedCard(const std::string &platform) : zeptest::ServedCard(platform, kRootPassword) {}

  zeptest::Result zepctl(const std::vector<std::string> &words, const std::string &password = kRootPassword) const {
    zeptest::RunOptions options;
    options.env = {"ZEP_INSECURE=1"};
    return zeptest::ServedCard::zepctl(words, options, password);
  }
};

}  // namespace logtest
