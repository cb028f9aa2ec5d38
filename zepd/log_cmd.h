// SPDX-License-Identifier: Apache-2.0
// zepd's commands on the card's logs: seeding large logs for tests and
// benchmarks, showing what the card holds, and the simulated firmware crash.
#pragma once

#include <string>

namespace zep::zepd {

// zepd log fill [--state DIR] [--sel N] [--zeplog N] [--trace-lines N] [--trace-width W]
// zepd log dump [--state DIR] zeplog|sel|trace|coredump
// zepd log add  [--state DIR] zeplog|sel|trace TEXT
// The state directory defaults to ZEP_LOCAL_STATE, then /var/lib/zep/local.
[[nodiscard]] int logCommand(int argc, char** argv);

// The reason a crash is recorded with: `given`, or the usual one.
std::string crashReason(const std::string& given);

// The firmware crashes: a core dump is saved and the crash logged.
// 0, or 1 after a message on standard error.
[[nodiscard]] int crashCard(const std::string& stateDir, const std::string& reason);

}  // namespace zep::zepd
