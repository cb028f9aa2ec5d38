// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_library.h"
#include "zep/zepctlxt.h"

namespace {

// Checks k3getopt word by word: what it returns, where it leaves optind and what it prints. scan
// drives it to the end of the options and folds the results into one string, so a whole run
// compares as text. The last two tests call it directly, to look at state carried from one call to
// the next.
struct Scan {
  std::string events;  // one letter per result; '?' errors, arguments in brackets
  int endIndex;
  std::string output;
};

Scan scan(std::vector<std::string> words, const char *optstring) {
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  g_verbo = 3;
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl t:");
  zeptest::Output out;
  Scan result;
  optind = 1;
  // The bound ends the loop even if the scanner never returns -1, so such a fault shows as a wrong
  // result instead of a hang.
  for (int guard = 0; guard < 50; ++guard) {
    int c = k3getopt(static_cast<int>(words.size()), argv.data(), optstring);
    if (c == -1) break;
    result.events += static_cast<char>(c);
    if (c != '?' && optarg != nullptr) result.events += "[" + std::string(optarg) + "]";
  }
  result.endIndex = optind;
  result.output = out.text();
  return result;
}

// In "-af v" the letter a comes from the cluster and f, last in its word, takes the next one:
// "af[v]", ending at index 3. "--" is consumed and leaves index 2, while a lone "-" is an ordinary
// word and leaves 1.
TEST(OptionScanner, ScansLikeTheToolDoes) {
  struct Case {
    std::vector<std::string> words;
    const char *optstring;
    std::string events;
    int endIndex;
    std::string output;
  } cases[] = {
      {{"x", "-a", "-b", "word"}, "ab", "ab", 3, ""},
      {{"x", "-ab", "word"}, "ab", "ab", 2, ""},
      {{"x", "-fname", "-g", "grp", "rest"}, "f:g:", "f[name]g[grp]", 4, ""},
      {{"x", "-af", "v"}, "af:", "af[v]", 3, ""},
      {{"x", "--", "-a"}, "a", "", 2, ""},
      {{"x", "-", "-a"}, "a", "", 1, ""},
      {{"x", "word", "-a"}, "a", "", 1, ""},  // never permutes
      {{"x", "-z", "-a"}, "a", "?a", 3, "zepctl t: ERROR: illegal option -- z\n"},
      {{"x", "-:"}, "a:", "?", 2, "zepctl t: ERROR: illegal option -- :\n"},
      {{"x", "-a", "-f"}, "af:", "a?", 3, "zepctl t: ERROR: option requires an argument -- f\n"},
      {{"x", "-zq"}, "q", "?q", 2, "zepctl t: ERROR: illegal option -- z\n"},
  };
  for (const auto &c : cases) {
    Scan s = scan(c.words, c.optstring);
    EXPECT_EQ(s.events, c.events) << c.words[1];
    EXPECT_EQ(s.endIndex, c.endIndex) << c.words[1];
    EXPECT_EQ(s.output, c.output) << c.words[1];
  }
}

TEST(OptionScanner, NewScanStartsAtAWordStartAfterAnAbandonedOne) {
  std::string a0 = "x", a1 = "-ix", a2 = "w";
  char *first[] = {a0.data(), a1.data(), a2.data(), nullptr};
  optind = 1;
  // The 'x' of "-ix" is still unread here. Were that place kept, the next call would go on inside
  // the old word instead of returning 'a' from the new argv.
  ASSERT_EQ(k3getopt(3, first, "ix"), 'i');  // abandoned inside "-ix"
  std::string b0 = "sub", b1 = "-a";
  char *second[] = {b0.data(), b1.data(), nullptr};
  optind = 1;
  EXPECT_EQ(k3getopt(2, second, "a"), 'a');
  EXPECT_EQ(k3getopt(2, second, "a"), -1);
}

TEST(OptionScanner, OptargIsNullForOptionsWithoutArgument) {
  std::string a0 = "x", a1 = "-f", a2 = "v", a3 = "-a";
  char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  optind = 1;
  ASSERT_EQ(k3getopt(4, argv, "af:"), 'f');
  ASSERT_STREQ(optarg, "v");
  // optarg still points at "v" from the call before, so the scanner has to clear it. scan relies
  // on this when it adds brackets only for a non-null optarg.
  ASSERT_EQ(k3getopt(4, argv, "af:"), 'a');
  EXPECT_EQ(optarg, nullptr);
}

}  // namespace
