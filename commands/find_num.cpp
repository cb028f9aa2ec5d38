// SPDX-License-Identifier: Apache-2.0
// spadm_util_find_num: the page and record counts the firmware puts at the
// end of its log replies.
#include <cctype>
#include <cstring>

#include "commands/log_paging.h"
#include "zep/zepctlxt_logs.h"

namespace {

[[nodiscard]] bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

extern "C" int spadm_util_find_num(char *text, uint32_t *value) {
  if (text == nullptr || value == nullptr) return 1;
  std::size_t end = std::strlen(text);
  while (end > 0 && !isDigit(text[end - 1])) --end;
  if (end == 0) return 1;
  std::size_t start = end;
  while (start > 0 && isDigit(text[start - 1])) --start;
  // Only the digits are converted, so whatever followed them is left out;
  // the text is ended after them for the moment, nothing is copied.
  const char after = text[end];
  text[end] = '\0';
  *value = zep::logs::readNumber(text + start);
  text[end] = after;
  if (start > 0) text[start - 1] = '\0';
  return 0;
}
