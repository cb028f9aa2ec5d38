// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/scripted_library.h"
#include "zep/zepctlxt.h"

namespace {

// Takes the words by value because argv needs writable characters. The array has no null at its
// end, so the count alone bounds it.
std::string join(std::vector<std::string> words) {
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  char line[SPADM_CMD_LEN];
  // Filling the buffer with junk shows that spadm_cmdcat writes its own start and terminator. With
  // no words the line must still come back empty.
  std::memset(line, 'x', sizeof line);
  spadm_cmdcat(static_cast<int>(argv.size()), argv.data(), line);
  return line;
}

TEST(CommandLine, EveryWordIsFollowedByABlank) {
  EXPECT_EQ(join({"getsysinfo", "-d"}), "getsysinfo -d ");
  EXPECT_EQ(join({}), "");
}

TEST(CommandLine, ABudgetOf255Characters) {
  // Lengths plus one add up to exactly 255: the line fits.
  std::string a(127, 'a'), b(126, 'b');
  // 127 + 1 + 126 + 1 = 255, counting the blank after each word.
  EXPECT_EQ(join({a, b}), a + " " + b + " ");
  EXPECT_EQ(join({a, b}).size(), 255u);
  // One more character anywhere and the line becomes "!?" for good.
  EXPECT_EQ(join({a + "a", b}), "!?");
  EXPECT_EQ(join({a, b, "c"}), "!?");
  // The first word is already too long. The short one after it must neither be appended to "!?"
  // nor start a new line.
  EXPECT_EQ(join({std::string(300, 'z'), "c"}), "!?");
}

struct Printed {
  int result;
  std::string out;
};

// Runs f with ordinary and error output both enabled and returns its result with the text it
// printed. Tests that need another mask set g_verbo afterwards.
template <typename F>
Printed capture(F f) {
  g_verbo = 3;
  zeptest::Output out;
  int result = f();
  return {result, out.text()};
}

TEST(ReplyPrinting, FirmwareFailureIsErrorOutputWithHeader) {
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl getsysinfo:");
  auto ok = capture([] { return spadm_cmd_exit_msg(0, "reply\n"); });
  EXPECT_EQ(ok.result, 0);
  EXPECT_EQ(ok.out, "reply\n");
  // A non-zero code is returned unchanged, and the reply moves to error output behind the header.
  // The successful reply above is printed bare.
  auto failed = capture([] { return spadm_cmd_exit_msg(3, "bad\n"); });
  EXPECT_EQ(failed.result, 3);
  EXPECT_EQ(failed.out, "zepctl getsysinfo: Firmware: bad\n");
  g_verbo = 1;  // error output silenced, ordinary output kept
  zeptest::Output out;
  spadm_cmd_exit_msg(3, "bad\n");
  EXPECT_EQ(out.text(), "");
}

TEST(TransportFailure, LibraryTextOnOneLineUpTo75Characters) {
  zeptest::ScriptedLibrary fake;
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl getniccfg:");  // 18 characters
  const std::string head = "zepctl getniccfg: ERROR - ";            // 26 characters
  // The limit counts the line end: 26 for the head, 48 for this text and 1 for the newline make
  // 75, which stays on one line. The next text has 49, makes 76 and moves to a line of its own,
  // where the "- " is dropped.
  fake.errorTexts[600] = std::string(75 - 1 - head.size(), 'e');
  fake.errorTexts[601] = std::string(75 - head.size(), 'f');
  auto fits = capture([] { return spadm_tp_err_msg(600); });
  EXPECT_EQ(fits.result, 600);
  EXPECT_EQ(fits.out, head + fake.errorTexts[600] + "\n");
  EXPECT_EQ(fits.out.size(), 75u);
  auto wraps = capture([] { return spadm_tp_err_msg(601); });
  EXPECT_EQ(wraps.out, "zepctl getniccfg: ERROR \n" + fake.errorTexts[601] + "\n");
  // No text from the library: the fallback goes to ordinary output and to
  // error output, once under each mask that takes either.
  auto fallback = capture([] { return spadm_tp_err_msg(602); });
  EXPECT_EQ(fallback.result, 602);
  EXPECT_EQ(fallback.out, "zepctl getniccfg: Transport: ERROR: (RC=602)\n");
  for (int mask : {1, 2}) {
    g_verbo = mask;
    zeptest::Output out;
    spadm_tp_err_msg(602);
    EXPECT_EQ(out.text(), fallback.out) << "-v " << mask;
  }
  // This mask has neither the ordinary nor the error bit, so even the fallback is silent.
  g_verbo = 4;
  zeptest::Output none;
  spadm_tp_err_msg(602);
  EXPECT_EQ(none.text(), "");
}

TEST(PublicCommands, NameOneCharacterThenLineEnd) {
  zeptest::ScriptedLibrary fake;
  fake.commands["k3debug gethelp"] = {"getfanspeed \ngetpwr\ngetsysinfo x\nlast  ", 0};
  // One character, here the blank, stands between the name and the line end.
  EXPECT_EQ(spadmCheckFirmwarePublicCommand("getfanspeed"), 1);
  EXPECT_EQ(spadmCheckFirmwarePublicCommand("getsysinfo"), 0);  // "x" is not the line end
  EXPECT_EQ(spadmCheckFirmwarePublicCommand("getpw"), 1);       // "r" then the line end
  EXPECT_EQ(spadmCheckFirmwarePublicCommand("last "), 0);       // occurrence ends the text
  EXPECT_EQ(spadmCheckFirmwarePublicCommand("missing"), 0);
  EXPECT_EQ(spadmCheckFirmwarePublicCommand(nullptr), 0);
  // The name is in the text, but the failing code makes the reply count for nothing.
  fake.commands["k3debug gethelp"] = {"getfanspeed \n", 5};
  EXPECT_EQ(spadmCheckFirmwarePublicCommand("getfanspeed"), 0);
}

TEST(CommandTable, KnownCommandsAreExactMatches) {
  EXPECT_EQ(cmdTableKnownCommand("getsysinfo"), 1);
  EXPECT_EQ(cmdTableKnownCommand("k3debug"), 1);
  EXPECT_EQ(cmdTableKnownCommand("GETSYSINFO"), 0);
  // The table is searched here, not the firmware's help text, so a command that only the firmware
  // lists is unknown.
  EXPECT_EQ(cmdTableKnownCommand("getfanspeed"), 0);
  // An empty or null name counts as known.
  EXPECT_EQ(cmdTableKnownCommand(""), 1);
  EXPECT_EQ(cmdTableKnownCommand(nullptr), 1);
}

}  // namespace
