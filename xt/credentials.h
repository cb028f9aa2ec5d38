// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>

namespace zep::xt {

// Reads one line of at most 255 characters from standard input and stores it
// without its line end; a line that ends at the end of input keeps all its
// characters. Empty at end of input.
void readUserName(char *userName, size_t size);

}  // namespace zep::xt
