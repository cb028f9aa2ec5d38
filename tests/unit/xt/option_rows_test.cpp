// SPDX-License-Identifier: Apache-2.0
// The option rows scanner on a small grammar of its own, and the rows of the
// subcommands built on it against the help's option rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/log_options.h"
#include "commands/log_paging.h"
#include "config/config_options.h"
#include "config/getconfig_options.h"
#include "xt/option_rows.h"
#include "xt/session_state.h"

namespace {

using zep::xt::OptionKind;

// Runs the row-driven option scanner on a six-row toy grammar, then holds the rows of four real
// subcommands against the help table. scan and scanLog each turn a word list into an argv, rewind
// the scanner, call scanOptionRows and hand back the status with the filled options. The scanner
// and the callbacks work through globals (optind, g_verbo, kept, actions), so each helper sets
// what it depends on before it scans.
struct Toy {
  std::string name;
  int index = 0, count = 0;
  bool n = false, i = false, q = false;
};

// Failure texts in the order they were reported, each ended by ";". The grammar's lambda captures
// nothing and act takes no argument, so both leave their results in these variables, and scan
// copies them into Scanned.
std::string kept;
int actionStatus = 0;
int actions = 0;
int act() {
  ++actions;
  return actionStatus;
}

// The limits are inclusive: 'n' takes "abcd" but not "abcde", and 'i' takes 1 to 16. The number
// after each failure text is the status that failure leaves. 'z' has a null help argument, yet it
// still appears in the option letters.
constexpr zep::xt::OptionRow<Toy> kToyRows[] = {
    {'n', OptionKind::Text, "<name>", &Toy::n, &Toy::name, nullptr, 4, "name too long", 21},
    {'i', OptionKind::Index, "<index>", &Toy::i, nullptr, &Toy::index, 16, "bad index", 22},
    {'c', OptionKind::Count, "", nullptr, nullptr, &Toy::count},
    {'q', OptionKind::Flag, "", &Toy::q},
    {'a', OptionKind::Action, "", nullptr, nullptr, nullptr, 0, nullptr, 0, act},
    {'z', OptionKind::Ignored, nullptr},
};

struct Scanned {
  int status;
  Toy toy;
  std::string kept;
  int actions;
};

// The words are taken by value because argv points into their buffers, which must be writable and
// outlive the scan. "toy" fills the command's place at index 0, so the options start at index 1.
Scanned scan(std::vector<std::string> words, int withAction = 0) {
  words.insert(words.begin(), "toy");
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl toy:");
  g_verbo = 0;  // the scanner's own texts are its test's
  kept.clear();
  actions = 0;
  actionStatus = withAction;
  const zep::xt::OptionGrammar<Toy> grammar{kToyRows, "unknown", 23,
                                            [](const char *text) { kept += std::string(text) + ";"; }};
  Scanned result{};
  // optind is global and still holds the end of the previous scan, so without this the next one
  // would start past its first words.
  optind = 1;
  zep::xt::resetScannerPosition();
  result.status = zep::xt::scanOptionRows(static_cast<int>(words.size()), argv.data(), grammar, result.toy);
  result.kept = kept;
  result.actions = actions;
  g_verbo = 3;
  return result;
}

TEST(OptionRows, OptionStringComesFromTheRows) {
  // Letters follow row order, and a colon marks the kinds that take an argument: Text and Index
  // do, while Count, Flag, Action and Ignored do not.
  EXPECT_EQ(zep::xt::optionLetters<Toy>(kToyRows), "n:i:cqaz");
  EXPECT_EQ(zep::xt::optionLetters<zep::cfgw::ConfigOptions>(zep::cfgw::kConfigOptions), "f:g:o:i:pcsw");
  EXPECT_EQ(zep::xt::optionLetters<zep::cfg::GetconfigOptions>(zep::cfg::kGetconfigOptions), "f:g:i:u:hp");
}

TEST(OptionRows, EachKindAndTheFailuresItLeaves) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string kept;
    std::string name;
    int index, count;
    bool n, i, q;
  };
  // In the first row "-c" and "-cq" count 2 and also set q. A refused index still lands in its
  // field (17 and 99 stay), while a refused text does not. A missing argument, as in "-q -n",
  // gives the grammar's own text and status 23, like an unknown letter. In the last row "word"
  // ends the scan, so the "-c" behind it is not counted.
  const Case cases[] = {
      {{"-n", "abcd", "-i", "16", "-c", "-cq"}, 0, "", "abcd", 16, 2, true, true, true},
      // Too long: seen, not taken; an earlier value stays.
      {{"-n", "ab", "-n", "abcde"}, 21, "name too long;", "ab", 0, 0, true, false, false},
      {{"-i", "0"}, 22, "bad index;", "", 0, 0, false, true, false},
      {{"-i", "17"}, 22, "bad index;", "", 17, 0, false, true, false},
      {{"-i", "x"}, 22, "bad index;", "", 0, 0, false, true, false},
      // The scan goes on after a failure, and the last failure's status counts.
      {{"-i", "99", "-n", "abcdef"}, 21, "bad index;name too long;", "", 99, 0, true, true, false},
      {{"-x", "-q"}, 23, "unknown;", "", 0, 0, false, false, true},
      {{"-q", "-n"}, 23, "unknown;", "", 0, 0, false, false, true},
      {{"-z", "-q", "word", "-c"}, 0, "", "", 0, 0, false, false, true},
  };
  for (const Case &c : cases) {
    const Scanned s = scan(c.words);
    const std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(s.status, c.status) << what;
    EXPECT_EQ(s.kept, c.kept) << what;
    EXPECT_EQ(s.toy.name, c.name) << what;
    EXPECT_EQ(s.toy.index, c.index) << what;
    EXPECT_EQ(s.toy.count, c.count) << what;
    EXPECT_EQ(s.toy.n, c.n) << what;
    EXPECT_EQ(s.toy.i, c.i) << what;
    EXPECT_EQ(s.toy.q, c.q) << what;
  }
}

TEST(OptionRows, AnActionsStatusReplacesAnEarlierFailure) {
  // "-i 0" leaves 22 and the action then overwrites it with 0; in the opposite order the 22 comes
  // last and stays. A nonzero action status does not end the scan either, so "-a -a" runs act
  // twice.
  EXPECT_EQ(scan({"-i", "0", "-a"}, 0).status, 0);
  EXPECT_EQ(scan({"-a", "-i", "0"}, 0).status, 22);
  const Scanned twice = scan({"-a", "-a"}, 5);
  EXPECT_EQ(twice.status, 5);
  EXPECT_EQ(twice.actions, 2);
}

// The help's option rows of a subcommand are its listed rows, in order: "-x"
// and the argument text.
template <class Options>
void expectHelpMatches(const char *name, std::span<const zep::xt::OptionRow<Options>> rows) {
  const SpadmCmdRow *slot = nullptr;
  // Row 0 of a slot carries the subcommand's name and its options follow from row 1, which is why
  // r starts at 1.
  for (int s = 0; s < SPADM_CMD_SLOTS && spadm_cmdtable[s][0].name != nullptr; ++s)
    if (std::strcmp(spadm_cmdtable[s][0].name, name) == 0) slot = spadm_cmdtable[s];
  // A failed ASSERT returns from this function, so a null slot is not indexed below.
  ASSERT_NE(slot, nullptr) << name;
  int r = 1;
  for (const auto &row : rows) {
    // Skipping leaves r where it is, so the next listed row is compared with the same help row.
    // Null means unlisted; an empty string means listed without an argument.
    if (row.helpArgument == nullptr) continue;
    ASSERT_NE(slot[r].name, nullptr) << name << " -" << row.letter;
    EXPECT_EQ(std::string(slot[r].name), std::string("-") + row.letter) << name;
    EXPECT_STREQ(slot[r].argText, row.helpArgument) << name << " -" << row.letter;
    EXPECT_EQ(*row.helpArgument != '\0', zep::xt::takesArgument(row.kind)) << name << " -" << row.letter;
    ++r;
  }
  EXPECT_EQ(slot[r].name, nullptr) << name << ": the help lists an option without a row";
}

TEST(OptionRows, TheHelpListsTheRows) {
  expectHelpMatches<zep::cfgw::ConfigOptions>("config", zep::cfgw::kConfigOptions);
  expectHelpMatches<zep::cfg::GetconfigOptions>("getconfig", zep::cfg::kGetconfigOptions);
  expectHelpMatches<zep::logs::LogOptions>("getsel", zep::logs::kSelOptions);
  expectHelpMatches<zep::logs::LogOptions>("getzeplog", zep::logs::kZepLogOptions);
}

struct LogScan {
  int status;
  zep::logs::LogOptions options;
};

// The log listings stop at the first option without a row; what the others
// add to the firmware line keeps the order they were given in.
LogScan scanLog(std::vector<std::string> words) {
  words.insert(words.begin(), "getzeplog");
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  g_verbo = 0;
  // Unlike the toy grammar, this one has no failure text or callback, stops at an unknown option
  // with status 1 and reads numbers through readNumber, which takes "0x10" as 16.
  const zep::xt::OptionGrammar<zep::logs::LogOptions> grammar{zep::logs::kZepLogOptions, nullptr, 1, nullptr, true,
                                                              zep::logs::readNumber};
  LogScan result{};
  optind = 1;
  zep::xt::resetScannerPosition();
  result.status = zep::xt::scanOptionRows(static_cast<int>(words.size()), argv.data(), grammar, result.options);
  g_verbo = 3;
  return result;
}

TEST(OptionRows, LogListingsStopAtTheFirstUnknownOption) {
  // Each option passed on is added with a blank on both sides, hence the double blanks in the
  // expected text. -c, -s, -V and -m add nothing to it and show only in their fields.
  const LogScan given = scanLog({"-Z", "7", "-A", "-c", "0x10", "-s", "9", "-V", "-i", "-m"});
  EXPECT_EQ(given.status, 0);
  EXPECT_EQ(given.options.options, " -Z 7  -A  -i ");
  EXPECT_EQ(given.options.count, 16u);
  EXPECT_TRUE(given.options.countGiven);
  EXPECT_EQ(given.options.start, 9u);
  EXPECT_EQ(given.options.verbosity, 2);
  EXPECT_TRUE(given.options.noHeaders && given.options.countQuery && given.options.paging);

  // "-A" comes before the unknown "-x" and is kept; "-m" and "-c 3" come after it and are not
  // read.
  const LogScan stopped = scanLog({"-A", "-x", "-m", "-c", "3"});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.options.options, " -A ");
  EXPECT_FALSE(stopped.options.paging);
  EXPECT_FALSE(stopped.options.countGiven);
}

}  // namespace
