// SPDX-License-Identifier: Apache-2.0
// What the host knows of the configuration database without asking the
// card: the secret objects of each group, which getconfig never prints.
#pragma once

#include <string>
#include <vector>

namespace zep::json {

struct SecretObject {
  std::string name;
  bool writable;
};

// The group's configuration objects that carry a secret bit, in table
// order; empty for an unknown group.
std::vector<SecretObject> secretObjects(const std::string &group);

}  // namespace zep::json
