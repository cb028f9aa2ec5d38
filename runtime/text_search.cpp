// SPDX-License-Identifier: Apache-2.0
// Finding a marker such as "NEXTRECORD=" in a firmware reply.
#include <string_view>

#include "zep/zepctlxt_runtime.h"

extern "C" char *strsearch(const char *text, const char *needle) {
  if (text == nullptr || needle == nullptr || *text == '\0' || *needle == '\0') return nullptr;
  const std::string_view haystack(text);
  const auto at = haystack.find(needle);
  if (at == std::string_view::npos) return nullptr;
  return const_cast<char *>(text + at);
}
