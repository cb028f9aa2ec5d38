// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_library.h"
#include "support/row_trace.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_ops.h"

namespace {

using opstest::FakeLibrary;
using opstest::runHandler;
using zeptest::Input;

// Exercises the commands that reset the card or dump its state, comparing the firmware lines sent,
// the text printed and the code returned. zepreset turns a reset type into a number on the command
// line and asks for confirmation on standard input before a hard reset. zepdump sends a fixed
// series of commands and puts a boxed header before each reply, on standard output or in a file.
// This helper reduces the library's log to the firmware lines, in order and without their "cmd "
// prefix.
std::vector<std::string> sent(const FakeLibrary &lib) {
  std::vector<std::string> lines;
  for (const auto &r : lib.log) {
    if (r.rfind("cmd ", 0) == 0) lines.push_back(r.substr(4));
  }
  return lines;
}

// The prompt ends without a newline because the answer is typed on the same line; what follows in
// the captured output is therefore appended directly to it.
const std::string kWarning =
    "\nWarning: Hard reset will destroy the PCI configuration space in the ZEP.\n"
    "         A server reboot will be required in order to reconfigure this space\n"
    "         to allow normal activity.\n"
    "         Are you sure you want to proceed?  (Yes/No) = ";

TEST(Zepreset, LinesByResetTypeAndDelay) {
  struct Case {
    std::vector<std::string> words;
    std::string line;
  };
  // soft becomes 1 and graceful 2, while no type sends no number at all. The delay is passed on as
  // typed, even "x7", and a word after it is dropped: "30", "40" sends 30.
  const Case cases[] = {
      {{"zepreset"}, "kor3reset "},
      {{"zepreset", "soft"}, "kor3reset 1 "},
      {{"zepreset", "soft", "30"}, "kor3reset 1 30"},
      {{"zepreset", "soft", "30", "40"}, "kor3reset 1 30"},
      {{"zepreset", "graceful", "x7"}, "kor3reset 2 x7"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    FakeLibrary lib;
    lib.commands[c.line] = {"ZEP reset scheduled\n"};
    auto run = runHandler(spadm_cmd_tolmcreset, c.words);
    EXPECT_EQ(run.result, 0) << c.line;
    EXPECT_EQ(sent(lib), std::vector<std::string>{c.line});
    EXPECT_EQ(run.out, "ZEP reset scheduled\n");
  }
}

TEST(Zepreset, ResetTypeIsMatchedExactly) {
  FakeLibrary lib;
  // Capitals matter for the type, unlike for the confirmation: "Hard" is refused without a prompt
  // and without sending anything.
  auto run = runHandler(spadm_cmd_tolmcreset, {"zepreset", "Hard"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl zepreset: ERROR: invalid reset type, \"Hard\".\n");
  EXPECT_TRUE(lib.log.empty());
}

TEST(Zepreset, HardResetNeedsYesTyped) {
  struct Case {
    std::string answer;
    bool resets;
  };
  // Case is ignored and the newline may be missing, but the whole first line has to be the word:
  // "Yes " with a blank and "Yess" abort, and in "No\nYes\n" the second line is not considered.
  const Case cases[] = {
      {"Yes\n", true},        {"yes\n", true}, {"YES\n", true},   {"YES", true},     {"y\n", false},
      {"\n", false},          {"", false},     {"Yes \n", false}, {"Yess\n", false}, {"No\nYes\n", false},
      {"Yesterday\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    FakeLibrary lib;
    lib.commands["kor3reset 0 5"] = {"ZEP reset scheduled\n"};
    // The answer has to be in place before the handler runs, since the handler reads it during the
    // call.
    Input feed(c.answer);
    auto run = runHandler(spadm_cmd_tolmcreset, {"zepreset", "hard", "5"});
    // Declining is not an error; the result is 0 whether or not the reset was sent.
    EXPECT_EQ(run.result, 0);
    if (c.resets) {
      EXPECT_EQ(run.out, kWarning + "ZEP reset scheduled\n");
      EXPECT_EQ(sent(lib), std::vector<std::string>{"kor3reset 0 5"});
    } else {
      EXPECT_EQ(run.out, kWarning + "\nHard Reset aborted.\n");
      EXPECT_TRUE(sent(lib).empty());
    }
  }
}

TEST(Zepresetcfg, SendsTheCommandAndPassesTheCodeOn) {
  FakeLibrary lib;
  lib.commands["tolmcresetcfg "] = {"ERROR: busy\n", 6};
  auto run = runHandler(spadm_cmd_tolmcresetcfg, {"zepresetcfg"});
  EXPECT_EQ(run.result, 6);
  EXPECT_EQ(run.out, "zepctl zepresetcfg: Firmware: ERROR: busy\n");
}

// Builds the header expected before a section. The dump's title uses the same frame with line
// breaks inside the name, which spreads it over three starred lines.
std::string box(const std::string &name) {
  return "\n/*******************************************************************\n*   " + name +
         "\n********************************************************************/\n";
}

// Scripts a reply for getk3sensors on every card, so its absence from a dump is the handler's
// choice and not the lack of a reply.
void dumpCommands(FakeLibrary &lib) {
  for (const char *c : {"getsysinfo", "coredump", "memmap", "netstat", "getssninfo", "getk3sensors"}) {
    lib.commands[c] = {std::string(c) + " data\n"};
  }
}

TEST(Zepdump, BoxesInOrderAndTheSensorsOnlyOnKorva3) {
  for (int card : {CARD_KORVA3, CARD_PELO, CARD_KORVA4}) {
    SCOPED_TRACE(card);
    FakeLibrary lib;
    card_type = card;
    dumpCommands(lib);
    // getssninfo is followed by the sensors on Korva 3 and is the last section on the other two
    // cards, so the same failure yields 0 there and 3 here.
    lib.commands["getssninfo"].fwCode = 3;
    auto run = runHandler(spadm_cmd_tolmcdump, {"zepdump"});
    std::string expected = box("\n*   zepdump command\n*");
    std::vector<std::string> lines = {"getsysinfo", "coredump", "memmap", "netstat", "getssninfo"};
    if (card == CARD_KORVA3) lines.push_back("getk3sensors");
    for (const auto &c : lines) expected += box(c) + c + " data\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(sent(lib), lines);
    // The result is the last section's; a failing one before it does not stop the dump.
    EXPECT_EQ(run.result, card == CARD_KORVA3 ? 0 : 3);
  }
}

TEST(Zepdump, TransportFailureShowsTheLibraryTextAndGoesOn) {
  FakeLibrary lib;
  card_type = CARD_PELO;
  dumpCommands(lib);
  lib.commands["memmap"] = {"", 0, 569};
  // No text is registered for 520, so the output falls back to the bare code, whereas 569 has a
  // text that is shown alone.
  lib.commands["getssninfo"] = {"", 0, 520};
  lib.errorTexts[569] = "controller is being reset";
  auto run = runHandler(spadm_cmd_tolmcdump, {"zepdump"});
  EXPECT_NE(run.out.find(box("memmap") + "controller is being reset\n" + box("netstat")), std::string::npos);
  EXPECT_NE(run.out.find(box("getssninfo") + "Transport: ERROR: (RC=520)\n"), std::string::npos);
  EXPECT_EQ(run.result, 520);
  // Only error output: the sections' replies vanish, the failures stay.
  g_verbo = 2;
  // The boxed headers are suppressed together with the replies.
  run = runHandler(spadm_cmd_tolmcdump, {"zepdump"});
  EXPECT_EQ(run.out, "controller is being reset\nTransport: ERROR: (RC=520)\n");
}

TEST(Zepdump, IntoAFile) {
  FakeLibrary lib;
  card_type = CARD_PELO_MC;
  dumpCommands(lib);
  lib.commands["coredump"] = {"", 0, 569};
  lib.errorTexts[569] = "controller is being reset";
  char path[] = "/tmp/zepdumpXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The handler opens the file by its name, so the descriptor from mkstemp is not needed any
  // longer.
  close(fd);
  // The last -f wins; the first path could not be opened, yet no error is reported for it.
  auto run = runHandler(spadm_cmd_tolmcdump, {"zepdump", "-f", "/nonexistent/dir/x", "-f", path});
  std::FILE *file = std::fopen(path, "r");
  ASSERT_NE(file, nullptr);
  std::string written;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) written.append(buf, n);
  std::fclose(file);
  std::remove(path);
  EXPECT_EQ(run.result, 0);
  // The failure text goes to standard output even when dumping into a file; the file keeps the
  // coredump header with nothing below it.
  EXPECT_EQ(run.out, "controller is being reset\n");
  std::string expected = box("\n*   zepdump command\n*") + box("getsysinfo") + "getsysinfo data\n" + box("coredump") +
                         box("memmap") + "memmap data\n" + box("netstat") + "netstat data\n" + box("getssninfo") +
                         "getssninfo data\n";
  EXPECT_EQ(written, expected);
}

TEST(Zepdump, UnopenableOrFullFile) {
  FakeLibrary lib;
  dumpCommands(lib);
  // The file is opened before the first command, so a bad path costs no firmware traffic.
  auto run = runHandler(spadm_cmd_tolmcdump, {"zepdump", "-f", "/nonexistent/dir/x"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl zepdump: ERROR: cannot open file \"/nonexistent/dir/x\"\n");
  EXPECT_TRUE(lib.log.empty());

  std::FILE *full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // On /dev/full writes fail for lack of space. Without buffering the failure shows at the write
  // itself; a buffered stream would accept the header and fail only when flushed.
  std::setvbuf(full, nullptr, _IONBF, 0);
  zeptest::Output capture;
  // The helpers are called directly here, so the prefix for their error messages has to be set by
  // hand.
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl zepdump:");
  EXPECT_EQ(tolmcdump_print_header("memmap", full), 255);
  // tolmcdump_cmd writes the section header itself and gives up with 255 when that fails.
  EXPECT_EQ(tolmcdump_cmd("netstat", full), 255);
  std::fclose(full);
  EXPECT_EQ(capture.text(),
            "zepctl zepdump: ERROR: could not write header for \"memmap\" command\n"
            "zepctl zepdump: ERROR: could not write header for \"netstat\" command\n");
}

TEST(Zepdump, HeaderAlone) {
  FakeLibrary lib;
  zeptest::Output capture;
  // A null file selects standard output.
  EXPECT_EQ(tolmcdump_print_header("netstat", nullptr), 0);
  EXPECT_EQ(capture.text(), box("netstat"));
}

}  // namespace
