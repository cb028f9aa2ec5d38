// SPDX-License-Identifier: Apache-2.0
// sslcertupload, sslcertdownload and sslcertview against a scripted card.
#include <gtest/gtest.h>

#include "support/process.h"

#include <fstream>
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

// Runs the certificate upload, download and view handlers against a scripted card that hands out
// queued transfer statuses and replies and records commands, transfers and waits. An upload puts
// the file on the card as sslcert and then sends the firmware its sslcertdownload command. A
// download goes the other way: sslcertget prepares the file, then getFile fetches it. Both repeat
// failed transfers with a wait of 3 in between, up to a limit that the tests reach. This fixture
// gives the upload tests a card and a readable file.
class CertUpload : public ::testing::Test {
 protected:
  ScriptedCard card;
  // Tests run as parallel processes: each gets a directory of its own.
  zeptest::TempDir dir;
  // Members are initialized in the order of their declaration, so dir has to stay above path.
  std::string path = dir.file("cert.pem");
  // The temporary stream is closed at the end of the statement, so the line is on disk before a
  // test body runs.
  void SetUp() override { std::ofstream(path) << "-----BEGIN CERTIFICATE-----\n"; }
};

TEST_F(CertUpload, TransfersThenHasTheFirmwareInstallIt) {
  // Two queued failures, then the queue is used up and the third transfer succeeds.
  card.putFileStatuses = {515, 515};
  // The options are appended with a space of their own to a command that already ends in one,
  // hence the two spaces here and the single trailing space when no option is given.
  card.on("sslcertdownload  -t 0x1", {{"", 0}});
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcertupload, {"sslcertupload", "-t", "0x1", "-f", path}), 0);
  // Each failed transfer says so itself.
  EXPECT_EQ(out.text(),
            "zepctl sslcertupload: Transport: ERROR: (RC=515)\n"
            "zepctl sslcertupload: Transport: ERROR: (RC=515)\n"
            "SSL certificate successfully uploaded to ZEP\n");
  EXPECT_EQ(card.waits, (std::vector<unsigned>{3, 3})) << "a wait before each retry";
  // The firmware level read comes before these four entries and is left out of the comparison.
  const std::vector<std::string> tail(card.log.end() - 4, card.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"putFile " + path + " sslcert", "putFile " + path + " sslcert",
                                            "putFile " + path + " sslcert", "cmd sslcertdownload  -t 0x1"}));
}

TEST_F(CertUpload, MissingFileFailsBeforeAnyTransfer) {
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcertupload, {"sslcertupload", "-f", path + ".none"}), 255);
  EXPECT_EQ(out.text(), "zepctl sslcertupload: ERROR: cannot open ssl certificate file \"" + path + ".none\"\n");
  EXPECT_EQ(card.log.size(), 1u) << "only the firmware level was read";
}

TEST_F(CertUpload, SixFailedTransfersEndWithTheTransportError) {
  // Six is the limit of attempts. With one status fewer in the queue the last transfer would
  // succeed.
  card.putFileStatuses = std::deque<int>(6, 515);
  card.errorTexts[515] = "local I/O failure";
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcertupload, {"sslcertupload", "-f", path}), 515);
  // Six reports of the transfers, then the handler's own.
  std::string expected;
  for (int i = 0; i < 7; ++i) expected += "zepctl sslcertupload: ERROR - local I/O failure\n";
  EXPECT_EQ(out.text(), expected);
  // Waits fall between attempts, so six attempts make five waits and none follows the last.
  EXPECT_EQ(card.waits, std::vector<unsigned>(5, 3));
  EXPECT_EQ(card.lines().size(), 1u) << "the firmware was never asked to install";
}

TEST_F(CertUpload, RefusedSixTimes) {
  // The single scripted reply answers each of the six install requests.
  card.on("sslcertdownload ", {{"", 4}});
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcertupload, {"sslcertupload", "-f", path}), 4);
  // A refusal is reported once, after the last attempt. An empty reply gets this general text with
  // the code in eight hexadecimal digits; a reply with text, as in the second half, is shown
  // itself.
  EXPECT_EQ(out.text(),
            "zepctl sslcertupload: Firmware: ERROR sending upload request to firmware, "
            "rc = 00000004\n");
  // One firmware revision query and six install requests.
  EXPECT_EQ(card.lines().size(), 1u + 6u);
  EXPECT_EQ(card.waits, std::vector<unsigned>(5, 3));

  // The fixture's card still exists here, but the handler talks to the card made last.
  ScriptedCard worded;
  worded.on("sslcertdownload ", {{"ERROR: certificate does not match the CSR key\n", 7}});
  Output again;
  EXPECT_EQ(call(spadm_cmd_sslcertupload, {"sslcertupload", "-f", path}), 7);
  EXPECT_EQ(again.text(), "zepctl sslcertupload: Firmware: ERROR: certificate does not match the CSR key\n");
}

TEST_F(CertUpload, AcceptedOnARetry) {
  // Replies are used in order: the first request is refused, the second accepted, which leaves one
  // wait between them.
  card.on("sslcertdownload ", {{"busy\n", 4}, {"", 0}});
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcertupload, {"sslcertupload", "-f", path}), 0);
  EXPECT_EQ(card.waits, std::vector<unsigned>{3});
}

TEST(CertDownload, PreparesThenFetchesAfterAWait) {
  ScriptedCard card;
  card.on("sslcertget  -t 2", {{"", 0}});
  card.getFileStatuses = {521};
  zeptest::TempDir dir;
  const std::string path = dir.file("down.pem");
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcertdownload, {"sslcertdownload", "-t", "2", "-f", path}), 0);
  EXPECT_EQ(out.text(),
            "zepctl sslcertdownload: Transport: ERROR: (RC=521)\n"
            "SSL certificate successfully downloaded from the ZEP\n");
  // One wait follows the prepare command, before the first fetch, and the other comes before the
  // retry.
  EXPECT_EQ(card.waits, (std::vector<unsigned>{3, 3}));
  EXPECT_EQ(card.log.back(), "getFile " + path + " sslcert");
  std::remove(path.c_str());
}

TEST(CertDownload, FirmwareRefusals) {
  struct Case {
    Reply prepare;
    int result;
    std::string text;
  };
  // Firmware code 1 is read as a missing feature and gets its own message. Another code, such as
  // 7, drops the reply's text and is reported like a transport error, as is the real transport
  // status 517.
  const std::vector<Case> cases = {
      {{"", 1}, 1, "ERROR: SSL certificate download is not supported on the target ZEP\n"},
      {{"ignored\n", 7}, 7, "zepctl sslcertdownload: Transport: ERROR: (RC=7)\n"},
      {{"", 0, 517}, 517, "zepctl sslcertdownload: Transport: ERROR: (RC=517)\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    card.on("sslcertget ", {c.prepare});
    Output out;
    EXPECT_EQ(call(spadm_cmd_sslcertdownload, {"sslcertdownload"}), c.result);
    EXPECT_EQ(out.text(), c.text);
    // rfind from position 0 tests for a prefix: the last entry is still the command, so no getFile
    // came after it.
    EXPECT_EQ(card.log.back().rfind("cmd ", 0), 0u) << "nothing fetched";
  }
}

TEST(CertDownload, FiveFailedFetches) {
  ScriptedCard card;
  card.on("sslcertget ", {{"", 0}});
  card.getFileStatuses = std::deque<int>(5, 521);
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcertdownload, {"sslcertdownload"}), 521);
  // Each fetch has a wait before it, the first included, so five fetches make five waits, where
  // the upload's six transfers also make five.
  EXPECT_EQ(card.waits, std::vector<unsigned>(5, 3));
  // Without -f the local file is named sslcert, like the file on the card.
  EXPECT_EQ(card.log.back(), "getFile sslcert sslcert");
}

TEST(CertView, SendsTheLineAsTyped) {
  ScriptedCard card;
  card.on("sslcertview -t 1 -A ", {{"CN=card\n"}});
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcertview, {"sslcertview", "-t", "1", "-A"}), 0);
  EXPECT_EQ(out.text(), "CN=card\n");
  EXPECT_EQ(card.lines().front(), "k3debug propget FIRMWARE_REVISION");

  ScriptedCard korva4;
  // For this card type the handler skips the firmware revision query, so the view command is the
  // sole line sent.
  card_type = CARD_KORVA4;
  korva4.on("sslcertview ", {{"", 3}});
  Output again;
  EXPECT_EQ(call(spadm_cmd_sslcertview, {"sslcertview"}), 3);
  // A refusal without text gives this bare message, which has no line end.
  EXPECT_EQ(again.text(), "zepctl sslcertview: Firmware: ERROR");
  EXPECT_EQ(korva4.lines(), std::vector<std::string>{"sslcertview "});
}

}  // namespace
