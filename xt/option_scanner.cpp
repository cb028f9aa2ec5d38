// SPDX-License-Identifier: Apache-2.0
// The option scanner every argument vector of the tool goes through. Unlike
// POSIX getopt it never permutes, prints through spadm_msg and always answers
// '?' for both kinds of error.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "runtime/report.h"
#include "xt/session_state.h"
#include "zep/zepctlxt.h"

namespace {

// Position inside the word at argv[optind]; 1 = at the start of a word.
int optpos = 1;
// Where the last call left the scan. A call that finds another vector or
// another word index is the start of a new scan (or a caller moved optind),
// so a position inside an earlier word is not carried over.
char **leftArgv = nullptr;
int leftOptind = -1;
// Where the argument of the last option began, when it was attached to the
// option letter in the same word (-Sx): word index and character position.
int attachedWord = -1;
int attachedPos = 0;

[[nodiscard]] int finish(char **argv, int result) {
  leftArgv = argv;
  leftOptind = optind;
  return result;
}

// The scanner's texts have always been built in 80 bytes.
constexpr std::size_t kScannerTextSize = 80;

void stepPastCharacter(const char *word) {
  ++optpos;
  if (word[optpos] == '\0') {
    ++optind;
    optpos = 1;
  }
}

}  // namespace

namespace zep::xt {

void resetScannerPosition() {
  optpos = 1;
  leftArgv = nullptr;
  leftOptind = -1;
}

bool giveBackArgument() {
  if (attachedWord >= 0 && attachedWord == optind - 1) {
    // The argument shares the option's word: the rest of that word is read
    // as further options, so the scan always moves forward.
    optind = attachedWord;
    optpos = attachedPos;
    leftOptind = optind;
    return true;
  }
  --optind;
  optpos = 1;
  leftOptind = optind;
  return false;
}

}  // namespace zep::xt

extern "C" int k3getopt(int argc, char **argv, const char *optstring) {
  // A scan that starts over (optind set back to 1) must not inherit a
  // position inside a word from an abandoned scan.
  if (argv != leftArgv || optind != leftOptind) optpos = 1;
  attachedWord = -1;
  if (optpos == 1) {
    if (optind >= argc || argv[optind] == nullptr) return finish(argv, -1);
    const char *word = argv[optind];
    if (word[0] != '-' || word[1] == '\0') return finish(argv, -1);
    if (std::strcmp(word, "--") == 0) {
      ++optind;
      return finish(argv, -1);
    }
  }
  const char *word = argv[optind];
  const int c = static_cast<unsigned char>(word[optpos]);
  ::optopt = c;

  const char *entry = (c == ':') ? nullptr : std::strchr(optstring, c);
  if (entry == nullptr || c == '\0') {
    zep::runtime::reportCut(kScannerTextSize, "%s ERROR: illegal option -- %c\n", g_hdr, c);
    stepPastCharacter(word);
    return finish(argv, '?');
  }

  if (entry[1] == ':') {
    if (word[optpos + 1] != '\0') {
      optarg = const_cast<char *>(word + optpos + 1);
      attachedWord = optind;
      attachedPos = optpos + 1;
      optind += 1;
    } else if (optind + 1 < argc) {
      optarg = argv[optind + 1];
      optind += 2;
    } else {
      zep::runtime::reportCut(kScannerTextSize, "%s ERROR: option requires an argument -- %c\n", g_hdr, c);
      optind += 1;
      optpos = 1;
      return finish(argv, '?');
    }
    optpos = 1;
    return finish(argv, c);
  }

  stepPastCharacter(word);
  optarg = nullptr;
  return finish(argv, c);
}
