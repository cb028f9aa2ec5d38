// SPDX-License-Identifier: Apache-2.0
// sslcsrgen against a scripted card: generation, polling, download and the
// refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_card.h"
#include "support/row_trace.h"
#include "zep/zepctlxt_ssl.h"

namespace {

using ssltest::call;
using ssltest::ScriptedCard;
using zeptest::Output;
using zeptest::Reply;

// Runs sslcsrgen through its stages: start the generation, poll the status until it is ready, then
// fetch the CSR with getFile. The options pick the stages: none runs them all, -g stops after the
// generation, -u checks the status once and downloads, and -s just shows the status. Each stage
// must succeed before the next begins, which the tests prove from the card's log, its waits and
// the exact text printed.
const std::string kWipe40 = "\r" + std::string(40, ' ') + "\r";
// A wipe returns to the line start, overwrites the progress message with spaces and returns again.
// It must be at least as long as the message: 40 spaces cover the 30 characters of "Generating
// CSR, please wait...", and 49 cover the 40 of the download message.
const std::string kWipe49 = "\r" + std::string(49, ' ') + "\r";
// Status replies are hexadecimal text closed by CR LF, and the value 0 means ready.
const Reply kInProgress{"0x40040006\r\n"};
const Reply kReady{"0x0\r\n"};

class CsrGen : public ::testing::Test {
 protected:
  ScriptedCard card;
  // By default the card accepts the start of a generation. A test that scripts the same command
  // again replaces this reply.
  void SetUp() override { card.on("sslcsrgen -g", {{"\r\n"}}); }
};

TEST_F(CsrGen, NoOptionsGeneratesThenDownloadsAfterTwoWaits) {
  // A wait follows each poll that is not ready, so three polls with the third one ready give two
  // waits of 20.
  card.on("sslcsrgen -s", {kInProgress, kInProgress, kReady});
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen"}), 0);
  EXPECT_EQ(out.text(), "Generating CSR, please wait..." + kWipe40 + "Downloading CSR from ZEP, please wait..." +
                            kWipe49 + "SSL CSR successfully generated and downloaded from ZEP\n");
  EXPECT_EQ(card.waits, (std::vector<unsigned>{20, 20}));
  EXPECT_EQ(card.lines(), (std::vector<std::string>{"k3debug propget FIRMWARE_REVISION", "sslcsrgen -g", "sslcsrgen -s",
                                                    "sslcsrgen -s", "sslcsrgen -s"}));
  EXPECT_EQ(card.log.back(), "getFile sslcsr sslcsr");
}

TEST_F(CsrGen, StatusOptionActsAtOnceAndDropsTheRest) {
  card.on("sslcsrgen -s", {{"0x40040006\r\n"}});
  Output out;
  // The -g before -s starts nothing, and the -q after it is not looked at.
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen", "-g", "-s", "-q"}), 0);
  EXPECT_EQ(out.text(), "0x40040006\r\n");
  EXPECT_EQ(card.lines().back(), "sslcsrgen -s");
  // The two lines are the firmware revision query and the status request.
  EXPECT_EQ(card.lines().size(), 2u) << "nothing generated";
}

TEST_F(CsrGen, StatusRefusedWithEmptyReplyShowsError) {
  card.on("sslcsrgen -s", {{"", 6}});
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen", "-s"}), 6);
  EXPECT_EQ(out.text(), "zepctl sslcsrgen: Firmware: ERROR");
}

TEST_F(CsrGen, DownloadAloneChecksTheStatusFirst) {
  struct Case {
    Reply status;
    int result;
    std::string text;
    bool downloads;
  };
  // A status that was read but is not ready returns 255 and is printed as eight hexadecimal digits
  // without 0x. When the firmware refuses the status request itself, its own code is returned,
  // here 9.
  const std::vector<Case> cases = {
      {kInProgress, 255, "zepctl sslcsrgen: ERROR: ssl CSR generation in progress, rc = 40040006\n", false},
      {{"0x80000001\r\n"}, 255, "zepctl sslcsrgen: ERROR: ssl CSR download failed, rc = 80000001\n", false},
      {{"", 9}, 9, "zepctl sslcsrgen: Firmware: ERROR", false},
      {kReady, 0, "Downloading CSR from ZEP, please wait..." + kWipe49 + "SSL CSR successfully downloaded from ZEP\n",
       true},
      // Too short to hold a line end: reads as an empty text, that is 0.
      {{"x"},
       0,
       "Downloading CSR from ZEP, please wait..." + kWipe49 + "SSL CSR successfully downloaded from ZEP\n",
       true},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    // Takes the place of the fixture's card, so each row starts with an empty log and no replies
    // but its own.
    ScriptedCard fresh;
    fresh.on("sslcsrgen -s", {c.status});
    Output out;
    EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen", "-u"}), c.result) << c.text;
    EXPECT_EQ(out.text(), c.text);
    EXPECT_EQ(fresh.log.back().rfind("getFile ", 0) == 0, c.downloads) << c.text;
  }
}

TEST_F(CsrGen, FileNeedsTheDownloadSwitchWhenGenerating) {
  Output out;
  // The combination is refused before anything is generated, although -g alone would be valid.
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen", "-g", "-f", "my.csr"}), 255);
  EXPECT_EQ(out.text(), "sslcsrgen ERROR: -f opts without -u opts\n");
  EXPECT_EQ(card.lines().size(), 1u) << "only the firmware level was read";
}

TEST_F(CsrGen, GenerateAndDownloadToTheNamedFile) {
  card.on("sslcsrgen -s", {kReady});
  Output out;
  // The directory need not exist, since the scripted transfer just logs the name it is given.
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen", "-g", "-u", "-f", "/nonexistent/ssl_unit.csr"}), 0);
  EXPECT_EQ(card.log.back(), "getFile /nonexistent/ssl_unit.csr sslcsr");
  EXPECT_TRUE(card.waits.empty()) << "ready at the first poll";
}

TEST_F(CsrGen, GenerateAloneDoesNotDownload) {
  card.on("sslcsrgen -s", {kReady});
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen", "-g"}), 0);
  EXPECT_EQ(out.text(), "Generating CSR, please wait..." + kWipe40 + "SSL CSR successfully generated\n");
  EXPECT_EQ(card.log.back(), "cmd sslcsrgen -s");
}

// After twelve polls that never saw the CSR ready the handler says why and
// never downloads nor claims success.
TEST_F(CsrGen, TwelvePollsWithoutReadyFail) {
  struct Case {
    Reply poll;
    int result;
    std::string message;
  };
  // A status other than "in progress", such as 3, does not end the polling early. If no poll ever
  // yields a status, the firmware's refusal code 5 is shown in its place. A transport failure is
  // the one case that returns its own code, 520, with the transport's text.
  const std::vector<Case> cases = {
      {kInProgress, 255, "zepctl sslcsrgen: ERROR: SSL CSR generation failed, status = 40040006\n"},
      {{"0x3\r\n"}, 255, "zepctl sslcsrgen: ERROR: SSL CSR generation failed, status = 00000003\n"},
      {{"busy\n", 5}, 255, "zepctl sslcsrgen: ERROR: SSL CSR generation failed, status = 00000005\n"},
      {{"", 0, 520}, 520, "zepctl sslcsrgen: ERROR - no answer in time\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard fresh;
    fresh.on("sslcsrgen -g", {{"\r\n"}});
    fresh.on("sslcsrgen -s", {c.poll});
    fresh.errorTexts[520] = "no answer in time";
    Output out;
    EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen"}), c.result) << c.message;
    EXPECT_EQ(out.text(), "Generating CSR, please wait..." + kWipe40 + c.message);
    // The twelfth poll is followed by a wait as well, so polls and waits are equal in number here.
    EXPECT_EQ(fresh.waits, std::vector<unsigned>(12, 20));
    // The firmware revision query and the start command, then the twelve polls.
    EXPECT_EQ(fresh.lines().size(), 2u + 12u);
    EXPECT_EQ(fresh.log.back(), "cmd sslcsrgen -s") << "no download";
  }
}

TEST_F(CsrGen, LastStatusReadCountsWhenLaterPollsAreRefused) {
  std::vector<Reply> polls = {{"0x7\r\n"}};
  // With the status 7 above this fills the twelve polls. The message must name 7 and not the
  // refusal code 4, so a status once read outlives later refusals.
  for (int i = 0; i < 11; ++i) polls.push_back({"", 4});
  card.on("sslcsrgen -s", polls);
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen", "-g"}), 255);
  EXPECT_NE(out.text().find("status = 00000007\n"), std::string::npos) << out.text();
}

TEST_F(CsrGen, RefusedStartShowsWhy) {
  card.on("sslcsrgen -g", {{"ERROR: CSR key size 1000 is not supported\n", 3}});
  Output out;
  // The firmware's code 3 is not passed on: a start that fails returns 255, and the firmware's
  // text appears without the command's prefix.
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen", "-g"}), 255);
  EXPECT_EQ(out.text(), "Generating CSR, please wait..." + kWipe40 + "ERROR: CSR key size 1000 is not supported\n");

  ScriptedCard unreachable;
  // A transport failure at the start also returns 255, unlike one during the polls, and prints the
  // transport's text alone.
  unreachable.on("sslcsrgen -g", {{"", 0, 517}});
  unreachable.errorTexts[517] = "remote controller unreachable";
  Output again;
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen"}), 255);
  EXPECT_EQ(again.text(), "Generating CSR, please wait..." + kWipe40 + "remote controller unreachable\n");
}

TEST_F(CsrGen, FailedDownloadReportsTheTransfer) {
  card.on("sslcsrgen -s", {kReady});
  // One queued failure is enough to end the command. There is no retry here as in sslcertdownload,
  // where a second fetch would have succeeded.
  card.getFileStatuses = {521};
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen", "-u"}), 521);
  EXPECT_EQ(out.text().find("successfully"), std::string::npos);
}

}  // namespace
