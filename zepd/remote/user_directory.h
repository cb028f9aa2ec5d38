// SPDX-License-Identifier: Apache-2.0
// The card's login entries, its cfgUserAdmin group: user name (object 3),
// the upper-case hex MD5 digest of the password (object 4) and the
// privilege bit mask (object 5), in entries 1 to 16.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zep::zepd {

class CardDb;

struct UserEntry {
  int index = 0;  // 1-16
  std::string name;
  std::string digest;  // 32 upper-case hex digits
  std::uint32_t privilege = 0;
};

class UserDirectory {
 public:
  virtual ~UserDirectory() = default;
  virtual std::optional<UserEntry> find(const std::string& name) = 0;
  // Replaces the entry of that name, or takes the first unused entry;
  // false when all 16 are in use or the card cannot be written.
  [[nodiscard]] virtual bool store(const UserEntry& entry) = 0;
  virtual std::vector<UserEntry> list() = 0;
};

std::unique_ptr<UserDirectory> cardUsers(CardDb& db);

// Upper-case hex MD5 of a password, as the card stores it.
std::string passwordDigest(const std::string& password);

}  // namespace zep::zepd
