// SPDX-License-Identifier: Apache-2.0
// Following an update through "d_fwupdate -s": the texts, the waits and the
// status the command ends with.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "scripted_card.h"
#include "support/row_trace.h"
#include "zep/zepctlxt.h"

namespace {

using fwtest::fwupdate;
using fwtest::ScriptedCard;
using zeptest::Reply;

// Runs the fwupdate command against a scripted card and compares the exact screen text, the
// result, the lines sent and the waits. A test first gives the card its answers to the status
// query, then runs the command, then reads the counters the card kept. The TFTP tests (-g) start
// with the loading text and may go on to programming, while the direct tests (-u without -g) start
// at programming. Both paths give up with 255 once sixty polls are counted.
const std::string kHdr = "zepctl fwupdate:";
// Wipes a progress text in place: back to column one, 75 blanks over it, and back again, so the
// next text starts on the same line.
const std::string kBlank = "\r" + std::string(75, ' ') + "\r";
const std::string kLoading = "Loading file from TFTP server. Please wait...";
const std::string kUpdating = "Updating firmware, please wait...";
const std::string kResetNotice =
    "\nFirmware was updated successfully.  The ZEP will now be reset to\n"
    "activate the new firmware.  As a result, the ZEP will appear\n"
    "offline temporarily and will then be available for use.\n";

const std::vector<std::string> kTftpWords = {"-g", "-u", "-a", "127.0.0.1", "-d", "fw\\k3"};

TEST(FwupdateTftp, LineCarriesAddressAndPath) {
  struct Case {
    std::vector<std::string> words;
    std::string line;
  };
  // Backslashes in the path are doubled on the line, so fw\k3 is sent as fw\\k3. The -i part comes
  // with -u, and a missing -d after an address is sent as an empty quoted path.
  const Case cases[] = {
      {kTftpWords, "d_fwupdate  -g  -u  -a 127.0.0.1 -i zepctl_LINUX -d fw\\\\k3"},
      {{"-g", "-a", "10.0.0.9"}, "d_fwupdate  -g  -a 10.0.0.9 -d \"\""},
      {{"-g", "-d", "\\\\srv\\fw\\"}, "d_fwupdate  -g  -d \\\\\\\\srv\\\\fw\\\\"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    // One script serves all rows: without -u the command ends at state 3, and with -u it polls on
    // to state 0.
    card.statuses({{"3 File loaded\n"}, {"0 done\n"}});
    fwupdate(c.words);
    EXPECT_EQ(card.updateLines(), std::vector<std::string>{c.line});
  }
}

TEST(FwupdateTftp, LoadOnlyEndsWhenLoaded) {
  ScriptedCard card;
  card.statuses({{"2 Loading\n"}, {"2 Loading\n"}, {"3 Loaded\n"}});
  auto run = fwupdate({"-g", "-a", "127.0.0.1"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, kLoading + kBlank + "File transferred successfully\n");
  EXPECT_EQ(card.statusQueries(), 3);
  // A five-second wait goes with every query, including the one that ends the run.
  EXPECT_EQ(card.sleeps, (std::vector<unsigned>{5, 5, 5}));
}

TEST(FwupdateTftp, LoadThenProgram) {
  ScriptedCard card;
  card.statuses({{"2 Loading\n"}, {"3 Loaded\n"}, {"4 Programming\n"}, {"0 Done\n"}});
  auto run = fwupdate(kTftpWords);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, kLoading + kBlank + kUpdating + kBlank + "Firmware update completed successfully\n");
  EXPECT_EQ(card.statusQueries(), 4);
}

TEST(FwupdateTftp, EndsOfPolling) {
  struct Case {
    // A reply is its text, then the firmware's code, then the transport status. {"", -1} is
    // therefore a firmware code, and {"", 0, 569} a line that failed on the way.
    std::vector<Reply> statuses;
    int result;
    std::string tail;  // after the loading text
  };
  // The same reply can end differently by phase: code -1 is returned as a failure while loading,
  // but gives 0 once state 4 has been seen.
  const Case cases[] = {
      // A failure state the tool does not know ends with 255, its reply shown.
      {{{"2 Loading\n"}, {"8 Transfer failed: timeout\n"}}, 255, kBlank + "8 Transfer failed: timeout\n"},
      {{{"0x9 bad image\n"}}, 255, kBlank + "0x9 bad image\n"},
      {{{"ERROR: oops\n"}}, 255, kBlank + "ERROR: oops\n"},
      // A completed state while still loading is shown as it is.
      {{{"0 Done\n"}}, 0, kBlank + "0 Done\n"},
      // A query the card refuses ends with its code.
      {{{"2 Loading\n"}, {"no update running\n", 5}}, 5, kBlank + kHdr + " Firmware: no update running\n"},
      // The card going away while programming is the update's success.
      {{{"3 Loaded\n"}, {"4 Programming\n"}, {"", -1}},
       0,
       kBlank + kUpdating + kBlank + "Firmware was updated successfully\n"},
      {{{"2 Loading\n"}, {"", -1}}, -1, kBlank + kHdr + " Firmware: "},
      // Replies without a blank, and transport failures, only count the poll.
      {{{"2Loading\n"}, {"", 0, 569}, {"3 Loaded\n"}, {"0 Done\n"}},
       0,
       kBlank + kUpdating + kBlank + "Firmware update completed successfully\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    card.statuses(c.statuses);
    auto run = fwupdate(kTftpWords);
    EXPECT_EQ(run.result, c.result) << c.tail;
    EXPECT_EQ(run.out, kLoading + c.tail);
  }
}

TEST(FwupdateTftp, StuckCardEndsAfterSixtyPolls) {
  ScriptedCard card;
  card.statuses({{"2 Loading\n"}});
  auto run = fwupdate(kTftpWords);
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, kLoading + kBlank + "2 Loading\n");
  EXPECT_EQ(card.statusQueries(), 60);
  // Sixty polls of five seconds make 300 seconds of waiting, recorded by the test's own sleep()
  // and not spent.
  EXPECT_EQ(card.sleeps, std::vector<unsigned>(60, 5));

  // A card that stops answering keeps the last reply it gave.
  ScriptedCard gone;
  // Constructing this card makes it the current one, so later waits are recorded here. The first
  // card's counters have to be checked before this point.
  gone.statuses({{"2 Loading 40%\n"}, {"", 0, 569}});
  auto lost = fwupdate(kTftpWords);
  EXPECT_EQ(lost.result, 255);
  EXPECT_EQ(lost.out, kLoading + kBlank + "2 Loading 40%\n");
  EXPECT_EQ(gone.statusQueries(), 60);
}

TEST(FwupdateTftp, UpdateLineFailures) {
  ScriptedCard card;
  // The key must equal the built line to the character. On a mismatch the card would answer "0 ok"
  // and the refusal would not happen.
  card.commands["d_fwupdate  -g  -u  -a 127.0.0.1 -i zepctl_LINUX -d fw\\\\k3"] = {"TFTP server unreachable\n", 6};
  auto refused = fwupdate(kTftpWords);
  EXPECT_EQ(refused.result, 6);
  EXPECT_EQ(refused.out, kLoading + kBlank + kHdr + " Firmware: TFTP server unreachable\n");
  // A refused update line ends the command before any polling.
  EXPECT_EQ(card.statusQueries(), 0);

  // The same line now fails in transport instead of in the firmware, so the message changes from
  // "Firmware:" to "Transport:" and the status itself is the result.
  card.commands.begin()->second = {"", 0, 520};
  auto lost = fwupdate(kTftpWords);
  EXPECT_EQ(lost.result, 520);
  EXPECT_EQ(lost.out, kLoading + kBlank + kHdr + " Transport: ERROR: (RC=520)\n");
}

TEST(FwupdateDirect, LocalCardWaitsWhileProgramming) {
  ScriptedCard card;
  card.statuses({{"4 Programming\n"}, {"4 Programming\n"}, {"0 Done\n"}});
  auto run = fwupdate({"-u"});
  EXPECT_EQ(run.result, 0);
  // The blanking comes first even though no loading text was printed before it.
  EXPECT_EQ(run.out, kBlank + kUpdating + kBlank + "Firmware was updated successfully\n");
  // Two programming answers add a 90-second wait each: 5, query, 90, 5, query, 90, 5, query.
  EXPECT_EQ(card.sleeps, (std::vector<unsigned>{5, 90, 5, 90, 5}));
}

TEST(FwupdateDirect, LocalProgrammingWaitCountsAsEighteenPolls) {
  ScriptedCard card;
  card.statuses({{"4 Programming\n"}});
  auto run = fwupdate({"-u"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, kBlank + kUpdating + kBlank + "4 Programming\n");
  // 19 each: the fourth query reaches the limit.
  EXPECT_EQ(card.statusQueries(), 4);
  // The limit is checked after the long wait, so the fourth query still brings its 90 seconds: 4 *
  // (5 + 90) = 380.
  EXPECT_EQ(std::accumulate(card.sleeps.begin(), card.sleeps.end(), 0u), 4u * 95u);
}

TEST(FwupdateDirect, RemoteCardResetsAtProgramming) {
  ScriptedCard card;
  // The scripted card starts out local, so the remote flag is set after it is constructed.
  g_bRemote = 1;
  card.statuses({{"4 Programming\n"}});
  auto run = fwupdate({"-u"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, kBlank + kUpdating + kBlank + kResetNotice);
  // A remote card is not followed to state 0: the first programming answer already counts as
  // success, and the notice announces the reset.
  EXPECT_EQ(card.statusQueries(), 1);
  EXPECT_EQ(card.sleeps, std::vector<unsigned>{5});
}

TEST(FwupdateDirect, EndsOfPolling) {
  struct Case {
    std::vector<Reply> statuses;
    int result;
    std::string tail;
  };
  // Losing the card with code -1 gives success after a programming answer, as in the third row,
  // but is passed on as -1 when it is the first answer, as in the fourth.
  const Case cases[] = {
      {{{"0 Done\n"}}, 0, kBlank + "Firmware was updated successfully\n"},
      {{{"", 0, 569}, {"0 Done\n"}}, 0, kBlank + "Firmware was updated successfully\n"},
      {{{"4 Programming\n"}, {"", -1}}, 0, kBlank + "Firmware was updated successfully\n"},
      {{{"", -1}}, -1, kBlank + kHdr + " Firmware: "},
      {{{"no update\n", 2}}, 2, kBlank + kHdr + " Firmware: no update\n"},
      {{{"2 Loading\n"}}, 0, kBlank + "2 Loading\n"},
      {{{"a Image rejected: wrong platform\n"}}, 255, kBlank + "a Image rejected: wrong platform\n"},
      {{{"idle\n"}}, 255, kBlank + "idle\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    card.statuses(c.statuses);
    auto run = fwupdate({"-u", "-D"});
    EXPECT_EQ(run.result, c.result) << c.tail;
    EXPECT_EQ(run.out, kBlank + kUpdating + c.tail);
  }
}

TEST(FwupdateDirect, UnansweredCardEndsAtTheLimit) {
  ScriptedCard card;
  card.statuses({{"", 0, 569}});
  auto run = fwupdate({"-u"});
  EXPECT_EQ(run.result, 255);
  // No reply text was ever received, so nothing follows the blanking, not even a newline.
  EXPECT_EQ(run.out, kBlank + kUpdating + kBlank);
  EXPECT_EQ(card.statusQueries(), 60);
}

}  // namespace
