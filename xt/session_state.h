// SPDX-License-Identifier: Apache-2.0
// Internal seams of the session code shared between its files.
#pragma once

namespace zep::xt {

// Puts the option scanner back at the start of a word.
void resetScannerPosition();

// Undoes the argument of the option just scanned, so that it is scanned again
// as options. When the argument was attached to the option in the same word,
// the scan resumes inside that word instead. Returns true in that case.
bool giveBackArgument();

}  // namespace zep::xt
