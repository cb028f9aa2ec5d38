// SPDX-License-Identifier: Apache-2.0
// The fwupdate tests' served card: root's password is this folder's own.
#pragma once

#include <string>

#include "support/served_card.h"

namespace fwtest {

inline constexpr const char *kRootPassword = "Fw8-root-secret";

class ServedCard : public zeptest::ServedCard {
 public:
  explicit ServedCard(const std::string &platform) : zeptest::ServedCard(platform, kRootPassword) {}
};

}  // namespace fwtest
