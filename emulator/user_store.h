// SPDX-License-Identifier: Apache-2.0
// The card's login entries (cfgUserAdmin, entries 1-16) as zepd needs them:
// read with the password digest the card keeps apart from the readable
// objects, and written so that the card's own rules move the digest there.
#pragma once

#include <string>
#include <vector>

#include "emulator/sql.h"

namespace zep::emu::users {

inline constexpr int kEntries = 16;

struct UserRow {
  int index = 0;
  std::string name;
  std::string digest;     // upper-case hexadecimal MD5, or empty
  std::string privilege;  // the privilege object's text ("0x1ff")
};

// Every entry that has a name object, in index order (unused ones included:
// the caller tells them apart by their name).
std::vector<UserRow> userRows(Database &db);
// Writes an entry's name, digest and privilege objects, creating them on a
// card that lacks them. Runs in the caller's transaction.
void storeUser(Database &db, const UserRow &row);

}  // namespace zep::emu::users
