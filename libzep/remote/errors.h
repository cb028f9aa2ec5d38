// SPDX-License-Identifier: Apache-2.0
// Statuses of the remote transport and the texts errorText gives for them:
// the detail of the last failure when the status matches it, else a plain
// text for the status.
#pragma once

#include <string>

namespace zep::remote {

// Remembers the detail of a failure and returns its status.
int fail(int status, std::string detail);
void clearError();
// Forgets the detail kept for `status` only.
void clearError(int status);
// Writes the text for `status` into buf; false when the status is not one
// of the remote transport's.
[[nodiscard]] bool errorText(int status, char* buf, int capacity);

}  // namespace zep::remote
