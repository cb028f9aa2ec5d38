// SPDX-License-Identifier: Apache-2.0
// Rehearsed failures kept in the card's state: rules that make the next N
// operations, or those of the next T seconds, fail in a chosen way. Every
// operation of the card asks the table first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/sql.h"

namespace zep::emu {

enum class FaultKind {
  kCommand,         // a firmware command answers `code` with `reply`
  kObjectStatus,    // an object access fails with library status `code`
  kObjectFwStatus,  // an object access answers firmware status `code`
  kTransport,       // any operation (or the one named by target) fails with status `code`
};

struct FaultRule {
  std::int64_t id = 0;
  FaultKind kind = FaultKind::kCommand;
  // kCommand: the leading words of the command line ("getsysinfo", "k3debug fwver");
  // objects: "" for all, "G" for a group, "G.O" for one object;
  // kTransport: "" for all operations, or one operation name (see kOperationNames).
  std::string target;
  int code = 0;
  std::string reply;
  int remaining = -1;        // uses left; -1 = no limit
  std::int64_t expires = 0;  // time (seconds since the epoch) it stops; 0 = never
};

// Operation names a transport rule may be limited to.
inline constexpr std::string_view kOperationNames[] = {"open",     "command",  "object-get", "object-set",
                                                       "file-get", "file-put", "host-param"};

std::string_view faultKindName(FaultKind kind);
std::optional<FaultKind> faultKindByName(std::string_view name);

void addFault(Database &db, FaultRule &rule);
std::vector<FaultRule> listFaults(Database &db, std::int64_t now);
void clearFaults(Database &db);

// Whether the table holds any rule, live or spent: a read only, for an
// operation to learn that no rule can fire before it takes the write lock.
[[nodiscard]] bool anyFaults(Database &db);

// The first live rule of `kind` that matches `subject`, with one use taken
// from it. Call inside the operation's transaction. Subjects: the command
// line's words joined by single blanks; "G.O" for objects; the operation
// name for transport rules.

std::optional<FaultRule> takeFault(Database &db, FaultKind kind, std::string_view subject, std::int64_t now);

}  // namespace zep::emu
