// SPDX-License-Identifier: Apache-2.0
// Failure texts: printf-formatted (checked where they are written), cut to
// the message buffer they are built in, printed through spadm_msg, and
// answered with the failure status.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "zep/zepctlxt.h"

namespace zep::runtime {

// The size of the buffer a report is built in unless a caller says otherwise:
// a text longer than one command line is cut to it.
inline constexpr std::size_t kReportSize = SPADM_CMD_LEN;

// Prints the text at level 2 (errors); SPADM_FAILURE.
[[gnu::format(printf, 1, 2)]] int report(const char *form, ...);

// Prints the text at `level`; SPADM_FAILURE.
[[gnu::format(printf, 2, 3)]] int reportAt(int level, const char *form, ...);

// Prints the text at level 2, cut to `size` bytes with its NUL (at most
// SPADM_REPLY_LEN); SPADM_FAILURE.
[[gnu::format(printf, 2, 3)]] int reportCut(std::size_t size, const char *form, ...);

// Builds the text in a buffer of the caller's (a message buffer the tool
// keeps, such as msg) and prints it at level 2; SPADM_FAILURE.
[[gnu::format(printf, 3, 4)]] int reportIn(char *buf, std::size_t size, const char *form, ...);

// A failure text whose one "%s" is a header given when it is printed (the
// tool's name, g_hdr) and which has no other conversion. The check is made
// where the text is written, so that tables and option scanners can hold such
// texts as data and still have them checked.
class HeadedForm {
 public:
  consteval HeadedForm(const char *text) : text_(text) {
    if (!wellFormed(text)) throw "a headed form has one %s and no other conversion";
  }
  const char *text() const { return text_; }

 private:
  static consteval bool wellFormed(const char *text) {
    int headers = 0;
    for (const char *at = text; *at != '\0'; ++at) {
      if (*at != '%') continue;
      if (at[1] != 's') return false;
      ++headers;
      ++at;
    }
    return headers == 1;
  }
  const char *text_;
};

// Prints `form` with `header` for its "%s" at level 2, cut to `size` bytes
// with its NUL (at most SPADM_REPLY_LEN); SPADM_FAILURE.
int reportHeaded(HeadedForm form, const char *header, std::size_t size = kReportSize);

// The same, built in a buffer of the caller's.
int reportHeadedIn(char *buf, std::size_t size, HeadedForm form, const char *header);

// The family's one body.
[[gnu::format(printf, 4, 0)]] int reportv(char *buf, std::size_t size, int level, const char *form, va_list args);

}  // namespace zep::runtime
