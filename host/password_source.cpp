// SPDX-License-Identifier: Apache-2.0
#include "password_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/safe_file.h"
#include "zep/zepctl_global_options.h"

namespace zep::host {
namespace {

using zep::findGlobalOption;
using zep::GlobalOption;

// A letter missing from the option table counts as taking no argument, so the scan goes on to the
// next letter of the same word.
bool takesArgument(char c) {
  const GlobalOption *option = findGlobalOption(c);
  return option != nullptr && option->takesArgument;
}

bool givesBack(char c) {
  const GlobalOption *option = findGlobalOption(c);
  return option != nullptr && option->givesBack;
}

// Flags are only ever set, so a repeated option changes nothing and the order of options does not
// matter.
void note(CredentialOptions &seen, char c) {
  switch (c) {
    case 'r': seen.remote = true; break;
    case 'u': seen.user = true; break;
    case 'p': seen.password = true; break;
    case 'i': seen.typed = true; break;
    default: break;
  }
}

// On false, error holds the full message for the user. The type and mode checks and the read share
// one descriptor, so a file renamed into place meanwhile cannot slip past them.
bool readPrivateFile(const char *path, std::string &password, std::string &error) {
  // Never a link, and only a regular file: a FIFO would block the tool
  // forever, so it is refused without waiting.
  const zep::common::Fd file(zep::common::openRegular(path, O_RDONLY));
  const int fd = file.get();
  if (fd < 0 && errno == EINVAL) {
    error = std::string("ZEPCTL_PASSWORD_FILE ") + path + " is not a regular file";
    return false;
  }
  if (fd < 0) {
    error = std::string("cannot read ZEPCTL_PASSWORD_FILE ") + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = std::string("cannot read ZEPCTL_PASSWORD_FILE ") + path + ": " + std::strerror(errno);
    return false;
  }
  // Any group or other permission bit refuses the file: 0640 & 077 leaves 040, while 0600 and 0400
  // leave 0.
  if ((st.st_mode & 077) != 0) {
    error = std::string("ZEPCTL_PASSWORD_FILE ") + path + " may be read by others; make it private (chmod 600)";
    return false;
  }
  char buf[512];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n < 0) {
    error = std::string("cannot read ZEPCTL_PASSWORD_FILE ") + path + ": " + std::strerror(errno);
    return false;
  }
  password.assign(buf, static_cast<size_t>(n));
  // A plain memset of a buffer that is not read again may be optimised away; explicit_bzero is
  // not.
  explicit_bzero(buf, sizeof buf);
  // Without a newline find gives npos and the whole text is kept. "abc\r\nxyz" becomes "abc\r"
  // here and "abc" after the next line.
  password = password.substr(0, password.find('\n'));
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    error = std::string("ZEPCTL_PASSWORD_FILE ") + path + " holds no password on its first line";
    return false;
  }
  return true;
}

}  // namespace

CredentialOptions scanCredentialOptions(int argc, char **argv) {
  CredentialOptions seen;
  for (int i = 1; i < argc; ++i) {
    const char *word = argv[i];
    // The scan ends at the subcommand, so a later -i or -p of its own is not taken for a global
    // option.
    if (word[0] != '-' || word[1] == '\0' || std::strcmp(word, "--") == 0) break;
    for (int pos = 1; word[pos] != '\0'; ++pos) {
      char c = word[pos];
      note(seen, c);
      // -S gives its argument back: the rest of its word, or else the next
      // word, is scanned as options.
      if (givesBack(c)) continue;
      if (takesArgument(c)) {
        // For "-r host" the letter ends its word, so the next word is skipped as the argument; for
        // "-rhost" the break alone drops the rest.
        if (word[pos + 1] == '\0') ++i;
        break;
      }
    }
  }
  return seen;
}

// True with an empty password means that neither variable is set. The caller relies on this to add
// no -p, so a variable that is set but empty has to fail instead.
bool passwordFromEnvironment(std::string &password, std::string &error) {
  // Two sources would leave one silently unused: which one a script meant
  // is not ours to guess.
  if (std::getenv("ZEPCTL_PASSWORD") != nullptr && std::getenv("ZEPCTL_PASSWORD_FILE") != nullptr) {
    error = "both ZEPCTL_PASSWORD and ZEPCTL_PASSWORD_FILE are set; unset one of them";
    return false;
  }
  if (const char *value = std::getenv("ZEPCTL_PASSWORD"); value != nullptr) {
    if (*value == '\0') {
      error = "ZEPCTL_PASSWORD is set but empty";
      return false;
    }
    password = value;
    return true;
  }
  if (const char *path = std::getenv("ZEPCTL_PASSWORD_FILE"); path != nullptr) {
    if (*path == '\0') {
      error = "ZEPCTL_PASSWORD_FILE is set but empty";
      return false;
    }
    return readPrivateFile(path, password, error);
  }
  password.clear();
  return true;
}

}  // namespace zep::host
