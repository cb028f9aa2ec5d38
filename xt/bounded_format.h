// SPDX-License-Identifier: Apache-2.0
// Formatting into the fixed-size message buffers the tool's texts are built
// in: the result is cut to fit, as those buffers always have been.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

__attribute__((format(printf, 3, 4))) inline int boundedFormat(char *buf, size_t size, const char *form, ...) {
  va_list args;
  va_start(args, form);
  int length = std::vsnprintf(buf, size, form, args);
  va_end(args);
  return length;
}
