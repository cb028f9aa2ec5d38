// SPDX-License-Identifier: Apache-2.0
// getconfigGetNthField: one field of the first line of a reply.
#include <cstring>

#include "zep/zepctlxt_config.h"

extern "C" int getconfigGetNthField(const char *text, int n, const char *separator, char *out, int outSize) {
  if (text == nullptr || separator == nullptr || separator[0] == '\0' || text[0] == '\0' || out == nullptr ||
      outSize < 1 || n < 0)
    return GETCFG_NO_FIELD;
  std::memset(out, 0, static_cast<size_t>(outSize));
  const size_t sepLength = std::strlen(separator);
  const char *start = text;
  for (int i = 0; i < n; ++i) {
    const char *sep = std::strstr(start, separator);
    const char *newline = std::strchr(start, '\n');
    if (sep == nullptr || (newline != nullptr && newline < sep)) return GETCFG_NO_FIELD;
    start = sep + sepLength;
  }
  // The field ends at the next separator or at the line end, whichever is first;
  // a field with no separator after its start is not found.
  const char *end = std::strstr(start, separator);
  if (end == nullptr) return GETCFG_NO_FIELD;
  const char *newline = std::strchr(start, '\n');
  if (newline != nullptr && newline < end) end = newline;
  size_t length = static_cast<size_t>(end - start);
  if (length >= static_cast<size_t>(outSize)) return -1;
  std::memcpy(out, start, length);
  return 0;
}
