// SPDX-License-Identifier: Apache-2.0
// The report family: one place where a failure text is formatted and printed.
#include "runtime/report.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace zep::runtime {

// Formats a failure text into a buffer, prints it and answers SPADM_FAILURE. The variadic
// functions differ in whose buffer they use, its size and the level, and hand their arguments to
// reportv. The headed ones split their form around its "%s" and go through reportIn. A null or
// empty buffer prints nothing but still gives the failure status.
int reportv(char *buf, std::size_t size, int level, const char *form, va_list args) {
  if (buf == nullptr || size == 0) return SPADM_FAILURE;
  std::vsnprintf(buf, size, form, args);
  spadm_msg(level, buf);
  return SPADM_FAILURE;
}

int report(const char *form, ...) {
  char text[kReportSize];
  va_list args;
  va_start(args, form);
  reportv(text, sizeof text, SPADM_MSG_ERR, form, args);
  va_end(args);
  return SPADM_FAILURE;
}

int reportAt(int level, const char *form, ...) {
  char text[kReportSize];
  va_list args;
  va_start(args, form);
  reportv(text, sizeof text, level, form, args);
  va_end(args);
  return SPADM_FAILURE;
}

int reportCut(std::size_t size, const char *form, ...) {
  char text[SPADM_REPLY_LEN];
  va_list args;
  va_start(args, form);
  // The smaller size wins, since vsnprintf would otherwise be told that text is longer than it is.
  reportv(text, std::min(size, sizeof text), SPADM_MSG_ERR, form, args);
  va_end(args);
  return SPADM_FAILURE;
}

int reportIn(char *buf, std::size_t size, const char *form, ...) {
  va_list args;
  va_start(args, form);
  reportv(buf, size, SPADM_MSG_ERR, form, args);
  va_end(args);
  return SPADM_FAILURE;
}

int reportHeadedIn(char *buf, std::size_t size, HeadedForm form, const char *header) {
  const std::string_view text = form.text();
  const std::size_t at = text.find("%s");
  // HeadedForm's compile-time check guarantees that "%s" was found, so at + 2 stays within the
  // text.
  const std::string_view before = text.substr(0, at), after = text.substr(at + 2);
  return reportIn(buf, size, "%.*s%s%.*s", static_cast<int>(before.size()), before.data(), header,
                  static_cast<int>(after.size()), after.data());
}

int reportHeaded(HeadedForm form, const char *header, std::size_t size) {
  char text[SPADM_REPLY_LEN];
  return reportHeadedIn(text, std::min(size, sizeof text), form, header);
}

}  // namespace zep::runtime
