// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: k3getopt over arbitrary argument vectors and option
// strings. The input is NUL-separated: the option string, then the words.
// Besides not faulting, a scan must always move forward, hand out arguments
// that lie inside the vector, and a scan started again from word 1 must give
// what a fresh scan gives, wherever the scan before it was abandoned: over
// another vector (the dispatcher hands each handler its own), over the same
// vector after the invocation's reset, and over the same vector when the
// abandoned scan had left word 1. (Setting optind back to 1 while the scan is
// still inside word 1 of the same vector cannot be told from going on.)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/argv.h"
#include "xt/session_state.h"
#include "zep/zepctlxt.h"

namespace {

using zep::fuzz::Argv;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Step {
  int result;
  int optind;
  std::string optarg;
  bool hasArg;
};

bool insideVector(Argv &args, const char *p) {
  for (int i = 0; i < args.argc(); ++i) {
    const char *word = args.argv()[i];
    if (p >= word && p <= word + std::strlen(word)) return true;
  }
  return false;
}

// Scans from word 1 for at most `limit` calls (all of it when negative).
std::vector<Step> scan(Argv &args, const char *optstring, int limit) {
  std::vector<Step> steps;
  // Every call consumes a character or a word, or ends the scan.
  int budget = 2;
  for (int i = 0; i < args.argc(); ++i) budget += static_cast<int>(std::strlen(args.argv()[i])) + 1;
  optind = 1;
  for (int calls = 0; limit < 0 || calls < limit; ++calls) {
    check(calls <= budget);
    const int before = optind;
    int c = k3getopt(args.argc(), args.argv(), optstring);
    check(optind >= before && optind <= args.argc());
    if (c == -1) break;
    // optarg means something only when an option was recognised.
    const bool hasArg = c != '?' && optarg != nullptr;
    if (hasArg) check(insideVector(args, optarg));
    steps.push_back(Step{c, optind, hasArg ? optarg : "", hasArg});
  }
  return steps;
}

bool same(const std::vector<Step> &a, const std::vector<Step> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].result != b[i].result || a[i].optind != b[i].optind || a[i].hasArg != b[i].hasArg ||
        a[i].optarg != b[i].optarg)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  g_verbo = 0;
  g_log = 0;
  // The first byte says after how many calls the first scan is abandoned.
  const int abandonAfter = data[0] % 16;
  std::vector<std::string> pieces(1);
  for (std::size_t i = 1; i < size && pieces.size() < 65; ++i) {
    if (data[i] == '\0') {
      pieces.emplace_back();
    } else {
      pieces.back() += static_cast<char>(data[i]);
    }
  }
  const std::string optstring = pieces.front();
  pieces.front() = "cmd";  // word 0, the command name
  Argv args(pieces);

  const char *options = optstring.c_str();
  std::vector<Step> fresh = scan(args, options, -1);

  (void)scan(args, options, abandonAfter);
  Argv copy(pieces);
  check(same(scan(copy, options, -1), fresh));

  (void)scan(args, options, abandonAfter);
  zep::xt::resetScannerPosition();
  check(same(scan(args, options, -1), fresh));

  (void)scan(args, options, abandonAfter);
  if (optind > 1) check(same(scan(args, options, -1), fresh));
  return 0;
}
