// SPDX-License-Identifier: Apache-2.0
// Firmware queries: debug properties, the firmware version text and check,
// and the platform type.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/firmware_version.h"
#include "scripted_controller.h"
#include "support/row_trace.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zeptest::printed;
using zeptest::Reply;
using zeptest::ScriptedController;

// Tests the routines that ask the firmware about itself, by k3debug lines or by an object read,
// and the comparison of dotted versions. A test scripts its replies in a ScriptedController under
// the exact command line or object number, calls the routine, and checks the result along with the
// screen text, the output buffer or the log of what was sent. Replies carry a text, a firmware
// code and a transport status, and much of the checking is about which of these reaches the
// caller.
constexpr char kRevision[] = "k3debug propget FIRMWARE_REVISION";

// The header is global and is not put back afterwards, so a test that expects one in its messages
// sets its own. The "%s" keeps a percent sign in the header from being read as a format.
void setHeader(const char *header) { std::snprintf(g_hdr_str, sizeof g_hdr_str, "%s", header); }

TEST(FirmwareVersionOrder, DottedComponentsCompareAsNumbers) {
  using zep::runtime::compareFirmwareVersions;
  struct Case {
    const char *version, *lowest;
    int sign;
  };
  // A missing component counts as zero, so "2" equals "2.0", and an empty version is older than
  // "2.0". In "2.10" against "2.9" the second parts compare as 10 and 9, where a text comparison
  // would give the opposite order.
  const Case cases[] = {
      {"2.0", "2.0", 0},  {"2.10", "2.0", 1},     {"2.0\n", "2.0", 0},    {"1.45", "2.0", -1}, {"10.1", "2.0", 1},
      {"2.10", "2.9", 1}, {"2.9", "2.10", -1},    {"2", "2.0", 0},        {"2.0.1", "2.0", 1}, {"2.00", "2.0", 0},
      {"", "2.0", -1},    {"3.0 beta", "2.0", 1}, {"1.99.99", "2.0", -1},
  };
  for (const auto &c : cases) {
    const int got = compareFirmwareVersions(c.version, c.lowest);
    // Only the sign matters: the expression turns a result of any size into -1, 0 or 1.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << '"' << c.version << "\" vs \"" << c.lowest << '"';
  }
}

TEST(VerifyZepFwVer, AcceptsNewEnoughAndRefusesOlderFirmware) {
  struct Case {
    Reply answer;
    int result;
    std::string out;
  };
  // This message carries no header, unlike the failure messages in the tests below.
  const std::string tooOld = "ERROR: This command is only supported on ZEP firmware version 2.0 or later.\n";
  const Case cases[] = {
      {{"FIRMWARE_REVISION=2.0"}, 0, ""},
      {{"FIRMWARE_REVISION=2.10"}, 0, ""},
      {{"FIRMWARE_REVISION=2.0\n"}, 0, ""},
      {{"FIRMWARE_REVISION=10.1\n"}, 0, ""},  // newer, though smaller as text
      {{"FIRMWARE_REVISION=1.45"}, 255, tooOld},
      {{"FIRMWARE_REVISION=1.99=2.5"}, 255, tooOld},  // the version ends at the next '='
      {{"FIRMWARE_REVISION=2.1\n", 3}, 0, ""},        // a code with a reply still carries the version
  };
  for (const auto &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedController card;
    card.commands[kRevision] = c.answer;
    auto [result, out] = printed([] { return verifyZepFwVer("2.0"); });
    EXPECT_EQ(result, c.result) << c.answer.text;
    EXPECT_EQ(out, c.out) << c.answer.text;
    // One question is enough: a second command would show in the log.
    EXPECT_EQ(card.log, std::vector<std::string>{std::string("cmd ") + kRevision});
  }
}

TEST(VerifyZepFwVer, NoVersionTextIsAFirmwareFailure) {
  setHeader("zepctl sslcsrgen:");
  // The text has no line end, and the output is compared whole, so adding one would fail the test.
  const std::string message = "zepctl sslcsrgen: Firmware: ERROR: Could not return target firmware version.";
  struct Case {
    Reply answer;
    int result;
  };
  const Case cases[] = {
      {{"", 5}, 5},                       // the firmware's code is passed on
      {{"FIRMWARE_REVISION\n", 7}, 7},    // a reply without '=' holds no version
      {{"FIRMWARE_REVISION\n", 0}, 255},  // even when the firmware called it a success
      {{"", 0}, 255},
  };
  for (const auto &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedController card;
    card.commands[kRevision] = c.answer;
    auto [result, out] = printed([] { return verifyZepFwVer("2.0"); });
    EXPECT_EQ(result, c.result) << c.answer.text << c.answer.fwCode;
    EXPECT_EQ(out, message) << c.answer.text << c.answer.fwCode;
    // Error output, not ordinary output.
    auto [quiet, none] = printed([] { return verifyZepFwVer("2.0"); }, SPADM_MSG_OUT);
    // The mask hides the message but must not change the returned code.
    EXPECT_EQ(quiet, c.result);
    EXPECT_EQ(none, "");
  }
}

TEST(VerifyZepFwVer, TransportFailureIsReportedAndPassedOn) {
  setHeader("zepctl zepreset:");
  ScriptedController card;
  // The third member is the transport status. It is returned unchanged, and its text is looked up
  // in errorTexts.
  card.commands[kRevision] = {"", 0, 517};
  card.errorTexts[517] = "controller unreachable";
  auto [result, out] = printed([] { return verifyZepFwVer("2.0"); });
  EXPECT_EQ(result, 517);
  EXPECT_EQ(out, "zepctl zepreset: ERROR - controller unreachable\n");
}

TEST(GetTolmcFwVersion, ShortFormIsTheTextAfterTheFirstEquals) {
  struct Case {
    Reply answer;
    int result;
    std::string out;
  };
  // Unlike verifyZepFwVer(), which stops at the next '=', this form keeps everything after the
  // first one, line end included. A firmware code or a transport failure both become 1.
  const Case cases[] = {
      {{"FW_VERSION=2.31 (build 7)\n"}, 0, "2.31 (build 7)\n"},
      {{"A=B=C"}, 0, "B=C"},
      {{"no version here\n"}, 0, ""},
      {{"FW_VERSION=2.31\n", 4}, 1, ""},
      {{"", 0, 520}, 1, ""},
  };
  for (const auto &c : cases) {
    ScriptedController card;
    // The blank at the end belongs to the key: the short form sends the line with it, and a key
    // without it would not match.
    card.commands["k3debug fwver "] = c.answer;
    char out[SPADM_FWVER_LEN];
    // The old text shows that the buffer is emptied even when the call fails or finds no '='.
    std::strcpy(out, "stale");
    auto [result, screen] = printed([&] { return getTolmcFwVersion(out, 0); });
    EXPECT_EQ(result, c.result) << c.answer.text;
    EXPECT_EQ(std::string(out), c.out) << c.answer.text;
    EXPECT_EQ(screen, "") << "the caller reports failures";
  }
}

TEST(GetTolmcFwVersion, FullFormIsTheWholeReplyAndALineEnd) {
  ScriptedController card;
  card.commands["k3debug fwver -b"] = {"FW_VERSION=2.31\nBOOT=1.2"};
  char out[SPADM_FWVER_LEN];
  EXPECT_EQ(getTolmcFwVersion(out, 1), 0);
  // The reply had no line end of its own; the full form adds one.
  EXPECT_STREQ(out, "FW_VERSION=2.31\nBOOT=1.2\n");
  EXPECT_EQ(card.log, std::vector<std::string>{"cmd k3debug fwver -b"});
}

TEST(GetTolmcFwVersion, LongRepliesAreCutToFitTheBuffer) {
  ScriptedController card;
  const std::string longText(1000, 'v');
  card.commands["k3debug fwver -b"] = {longText};
  card.commands["k3debug fwver "] = {"V=" + longText};
  // The 8 spare bytes keep their '#' unless the routine writes past its buffer.
  char out[SPADM_FWVER_LEN + 8];
  std::memset(out, '#', sizeof out);
  getTolmcFwVersion(out, 1);
  // 318 characters, the line end and the closing NUL make 320 bytes, so the cut leaves room for
  // both.
  EXPECT_EQ(std::string(out), std::string(318, 'v') + "\n");
  std::memset(out, '#', sizeof out);
  getTolmcFwVersion(out, 0);
  // With no line end to add, one more character fits. All 319 are 'v', so the dropped "V=" takes
  // none of the room.
  EXPECT_EQ(std::string(out), std::string(319, 'v'));
  EXPECT_EQ(out[SPADM_FWVER_LEN], '#');
}

TEST(K3debugCmd, SendsTheDebugLineAndCopiesTheWholeReply) {
  ScriptedController card;
  const std::string reply = "FIRMWARE_REVISION=2.1\n" + std::string(3000, 'x');
  card.commands["k3debug propget FIRMWARE_REVISION"] = {reply, 6};
  std::string out(SPADM_REPLY_LEN, '\0');
  int fwCode = -1;
  auto [status, screen] = printed([&] { return k3debug_cmd("propget FIRMWARE_REVISION", out.data(), &fwCode); });
  // The firmware's code 6 does not make the call fail; it comes back only through fwCode.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fwCode, 6);
  EXPECT_EQ(std::string(out.c_str()), reply);
  EXPECT_EQ(screen, "");
}

TEST(K3debugCmd, TransportFailureLeavesTheOutputsAlone) {
  ScriptedController card;
  card.commands["k3debug hwstatus"] = {"", 0, 520};
  char out[SPADM_REPLY_LEN] = "untouched";
  int fwCode = -1;
  auto [status, screen] = printed([&] { return k3debug_cmd("hwstatus", out, &fwCode); });
  EXPECT_EQ(status, 520);
  EXPECT_EQ(fwCode, -1);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(screen, "");
}

TEST(K3debugCmd, AnOverlongSubcommandIsCutToTheLineBuffer) {
  ScriptedController card;
  char out[SPADM_REPLY_LEN];
  int fwCode = 0;
  k3debug_cmd(std::string(400, 'p').c_str(), out, &fwCode);
  ASSERT_EQ(card.log.size(), 1u);
  // "k3debug " takes 8 characters and the closing NUL one more; the subcommand gets the rest of
  // the line.
  EXPECT_EQ(card.log[0], "cmd k3debug " + std::string(SPADM_CMD_LEN - 1 - 8, 'p'));
}

TEST(GetZepPFType, ReadsIdZepTypeAsHexadecimal) {
  struct Case {
    const char *value;
    int type;
  };
  // The text is read in base 16, so "1a" is 16 + 10 = 26. "zz" has no hex digit and gives type 0,
  // still with a successful result.
  const Case cases[] = {{"5", 5}, {"4\n", 4}, {"0x3", 3}, {"1a", 26}, {"zz", 0}};
  for (const auto &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedController card;
    card.objects[{1, 2, 0}] = {c.value};
    int type = -1;
    auto [result, out] = printed([&] { return GetZepPFType(&type); });
    EXPECT_EQ(result, 0) << c.value;
    EXPECT_EQ(type, c.type) << c.value;
    EXPECT_EQ(out, "");
    EXPECT_EQ(card.log, std::vector<std::string>{"get 1/2/0"});
    // The last number is the size of the buffer offered for the value.
    EXPECT_EQ(card.reads, (std::vector<zeptest::ObjectRead>{{3, {1, 2, 0}, 80}}));
  }
}

TEST(GetZepPFType, FailedReadIsReportedWithTheFirmwareCode) {
  setHeader("zepctl getzeplog:");
  struct Case {
    zeptest::Reply object;
    std::string out;
  };
  // Either kind of failure returns 255. The message shows the firmware code even when the
  // transport failed, so status 569 is printed as RC = 0.
  const Case cases[] = {
      {{"5", 3, 0}, "zepctl getzeplog: ERROR: objectIdGet failure for pfTypeStr RC = 3\n"},
      {{"5", 0, 569}, "zepctl getzeplog: ERROR: objectIdGet failure for pfTypeStr RC = 0\n"},
  };
  for (const auto &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedController card;
    card.objects[{1, 2, 0}] = c.object;
    int type = -1;
    auto [result, out] = printed([&] { return GetZepPFType(&type); });
    EXPECT_EQ(result, 255);
    // A failed read leaves the caller's type as it was, though the reply held "5".
    EXPECT_EQ(type, -1);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
