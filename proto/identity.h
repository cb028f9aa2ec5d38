// SPDX-License-Identifier: Apache-2.0
// The card's identity values: the objects every invocation reads to tell
// the card's platform (its type, its name, its platform number). They do
// not change while a card is served, so in revision 2 the login reply
// carries them and the client answers those reads from that connection's
// copy; every other read goes to the card.
#pragma once

#include <array>

namespace zep::proto {

struct ObjectAddress {
  int group = 0, object = 0, index = 0;
  bool operator==(const ObjectAddress&) const = default;
};

inline constexpr std::array<ObjectAddress, 3> kIdentityObjects = {{
    {1, 2, 0},   // the controller type
    {1, 6, 0},   // the controller's name
    {17, 7, 0},  // the platform number
}};

[[nodiscard]] constexpr bool isIdentityObject(const ObjectAddress& address) {
  for (const ObjectAddress& known : kIdentityObjects) {
    if (known == address) return true;
  }
  return false;
}

}  // namespace zep::proto
