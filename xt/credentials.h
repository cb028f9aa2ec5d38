#pragma once

#include <cstddef>

namespace zep::xt {

// Reads one line of at most 255 characters from standard input and stores it
// without its last character (normally the line end); empty at end of input.
void readUserName(char *userName, size_t size);

}  // namespace zep::xt
