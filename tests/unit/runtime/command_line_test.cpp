// SPDX-License-Identifier: Apache-2.0
// The command line builder every handler joins its firmware line with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/command_line.h"

namespace {

using zep::runtime::CommandLine;

TEST(CommandLine, ALineOfTheFullLengthIsSentAndOneCharacterMoreIsTheMarker) {
  struct Case {
    std::size_t start, piece;
    bool overflows;
  };
  const Case cases[] = {
      {0, 255, false}, {0, 256, true}, {254, 1, false}, {254, 2, true}, {255, 0, false}, {100, 200, true},
  };
  for (const auto &c : cases) {
    CommandLine line(std::string(c.start, 'a'));
    line.append(std::string(c.piece, 'b'));
    EXPECT_EQ(line.overflowed(), c.overflows) << c.start << "+" << c.piece;
    EXPECT_EQ(line.text(), c.overflows ? "!?" : std::string(c.start, 'a') + std::string(c.piece, 'b'));
  }
}

TEST(CommandLine, TheMarkerStaysAndWithLeavesTheLineAsItWas) {
  CommandLine line("getsel ");
  EXPECT_EQ(line.with(std::string(300, 'x')).text(), "!?");
  EXPECT_EQ(line.with("-c 5").text(), "getsel -c 5");
  EXPECT_EQ(line.text(), "getsel ");
  line.append(std::string(300, 'x')).append("ok");
  EXPECT_EQ(line.text(), "!?");
}

TEST(CommandLine, WordsAreJoinedAsSpadmCmdcatJoinsThem) {
  // A word whose blank no longer fits overflows the line; shorter words after
  // a long one do not bring it back.
  std::vector<std::string> texts = {"set", std::string(250, 'w'), "ab", "c"};
  for (std::size_t n = 0; n <= texts.size(); ++n) {
    std::vector<char *> words;
    for (std::size_t i = 0; i < n; ++i) words.push_back(texts[i].data());
    char line[SPADM_CMD_LEN];
    spadm_cmdcat(static_cast<int>(n), words.data(), line);
    EXPECT_EQ(std::string(line), CommandLine().appendWords(static_cast<int>(n), words.data()).text()) << n;
  }
  std::vector<char *> words;
  for (auto &t : texts) words.push_back(t.data());
  EXPECT_TRUE(CommandLine().appendWords(3, words.data()).overflowed());  // 4 + 251 + 3 = 258
}

}  // namespace
