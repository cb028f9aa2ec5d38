// SPDX-License-Identifier: Apache-2.0
// Credentials typed in at the terminal (-i).
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "xt/credentials.h"
#include "zep/zepctlxt.h"

extern "C" int getPasswordFromUser(char *buf) {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return -1;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return -1;
  // One blank-free word of at most 255 characters; at the end of input the
  // buffer keeps what it held.
  if (std::scanf("%255s", buf) != 1) {
    // nothing read
  }
  std::fputs("\n", stdout);
  std::fflush(stdout);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return 0;
}

namespace zep::xt {

void readUserName(char *userName, size_t size) {
  char line[256] = "";
  if (std::fgets(line, sizeof line, stdin) == nullptr) {
    userName[0] = '\0';
    return;
  }
  // Only a line end is taken off: input that ends without one (end of input
  // typed after the name, or a name of the full 255 characters) keeps its
  // last character.
  size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
  if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
  std::snprintf(userName, size, "%s", line);
}

}  // namespace zep::xt
