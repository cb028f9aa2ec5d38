// SPDX-License-Identifier: Apache-2.0
// fwupdate's option scan and the command lines it builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_card.h"
#include "support/row_trace.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_fwupdate.h"

namespace {

using fwtest::fwupdate;
using fwtest::ScriptedCard;

// Runs fwupdate with lists of option words against a ScriptedCard, which hands out prepared
// answers and records the lines sent to it. A test makes the card first, then sets answers and
// globals such as card_type or g_tp_tout, runs the command, and compares its result, printed text
// and recorded lines. Texts and lines are mostly compared whole, so spacing and misspellings in
// the expected strings are part of what is checked.
const std::string kHdr = "zepctl fwupdate:";

TEST(FwupdateRefusals, NothingIsSentAndOneErrorIsShown) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const std::string longName(160, 'f');
  // One character shorter than longName, so it gets past the "dirname too long" check and is
  // refused only by the later one on the image path.
  const std::string longestName(159, 'f');
  // The output is compared whole, so each row also shows that a single error is printed, even
  // where the words break two rules: "-p -g -f x -d y" reports the first clash and says nothing of
  // -f with -d. The 120 backslashes are within the length allowed for a directory name, so their
  // refusal comes from the TFTP path check.
  const Case cases[] = {
      {{}, kHdr + " ERROR: invalid command line, no options/arguments entered.\n"},
      {{"-g", "-p"}, kHdr + " ERROR: only one of the three is allowed, -g | -M | -p\n"},
      {{"-p", "-g", "-f", "x", "-d", "y"}, kHdr + " ERROR: only one of the three is allowed, -g | -M | -p\n"},
      {{"-f", "x", "-d", "y", "-u"}, kHdr + " ERROR: only one of the two is allowed, -f | -d\n"},
      {{"-p", "-a", "10.0.0.1"}, kHdr + " ERROR: cannot specify \"-a <IP>\" along with the -p option.\n"},
      {{"-a", "10.0.0.1", "-p", "-u"}, kHdr + " ERROR: cannot specify \"-a <IP>\" along with the -p option.\n"},
      {{"-g", "-u", "-f", "firmimg.bin"},
       kHdr + " ERROR: please replace the \"-f <filename>\" with the \"-d /path/from/tftp/root/\" option.\n"},
      {{"-u", "-M"}, kHdr + " ERROR: -M option not supported for this OS.\n"},
      {{"-t", "zz"}, kHdr + " ERROR: -t opt argument.\n"},
      {{"-f", longName}, kHdr + " ERROR: filename too long\n"},
      {{"-d", longName}, kHdr + " ERROR: dirname too long\n"},
      {{"-S"}, kHdr + "  fwupdStatusPoll is not implimited for this OS\n"},
      {{"-x"}, kHdr + " ERROR: illegal option -- x\n"},
      {{"-u", "-f"}, kHdr + " ERROR: option requires an argument -- f\n"},
      // Pieces that would not fit the 255 characters of the line are refused
      // rather than cut.
      {{"-g", "-a", std::string(250, '1')}, kHdr + " ERROR: TFTP server address too long\n"},
      {{"-g", "-u", "-d", std::string(120, '\\')}, kHdr + " ERROR: TFTP path too long\n"},
      {{"-p", "-d", longestName}, kHdr + " ERROR: image path too long\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    // A new card for each row, so the empty records below speak for this row alone.
    ScriptedCard card;
    auto run = fwupdate(c.words);
    EXPECT_EQ(run.result, 255) << c.out;
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(card.lines().empty()) << c.out;
    EXPECT_TRUE(card.transfers.empty()) << c.out;
  }
}

TEST(FwupdateRefusals, UploadIsRefusedOnOlderRemoteCards) {
  const std::string text = "ERROR: The -p option is not supported remotely with the target \nZEP configuration\n";
  ScriptedCard card;
  g_bRemote = 1;
  auto run = fwupdate({"-p"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, text);

  // A Korva 4, or a card on the newer transport, takes the upload remotely.
  card_type = CARD_KORVA4;
  card.objects[{17, 7, 0}] = {"5"};
  // The file does not exist, so no upload is expected to succeed; the check is only that the
  // remote refusal is not what gets printed.
  EXPECT_NE(fwupdate({"-p", "-f", "/nonexistent/firmimg.dm1"}).out, text);
  // Back to the refused card type while g_bRemote is still 1, so that the transport type alone has
  // to lift the refusal.
  card_type = CARD_KORVA3;
  g_spadmTransportType = 4;
  EXPECT_NE(fwupdate({"-p"}).out, text);
}

TEST(FwupdateOptions, EndingOptionsActInTheOrderGiven) {
  ScriptedCard card;
  card.statuses({{"4 Programming image\n"}});
  // -s acts as soon as the scan reaches it: the -u before it sends no update, and the -M after it,
  // an error in itself, is never looked at.
  auto status = fwupdate({"-u", "-s", "-M"});
  EXPECT_EQ(status.result, 0);
  EXPECT_EQ(status.out, "4 Programming image\n");
  EXPECT_EQ(card.lines(), std::vector<std::string>{"d_fwupdate -s"});

  // With the order turned round -M ends the run first, so the count of lines stays at the one sent
  // above.
  auto refused = fwupdate({"-M", "-s"});
  EXPECT_EQ(refused.result, 255);
  EXPECT_EQ(card.lines().size(), 1u);

  // -t with a hexadecimal number ends at once: nothing else is done.
  EXPECT_EQ(fwupdate({"-t", "1f", "-M"}).result, 0);
  // -g with -p is normally refused, but that clash is judged after the scan, and -t has ended the
  // run by then.
  EXPECT_EQ(fwupdate({"-g", "-p", "-t", "0x10"}).result, 0);
  EXPECT_EQ(card.lines().size(), 1u);
}

TEST(FwupdateOptions, StatusQueryPassesFailuresOn) {
  ScriptedCard card;
  // The second value is the firmware's own return code: it becomes the result, and the reply is
  // shown behind "Firmware:".
  card.statuses({{"update failed\n", 7}});
  auto failed = fwupdate({"-s"});
  EXPECT_EQ(failed.result, 7);
  EXPECT_EQ(failed.out, kHdr + " Firmware: update failed\n");

  // The third value says that the call itself failed. It becomes the result although the firmware
  // code is 0, and the message comes from errorTexts.
  card.statuses({{"", 0, 520}});
  card.errorTexts[520] = "no answer in time";
  auto lost = fwupdate({"-s"});
  EXPECT_EQ(lost.result, 520);
  EXPECT_EQ(lost.out, kHdr + " ERROR - no answer in time\n");
}

TEST(FwupdateOptions, LineWordsFollowTheOptionOrder) {
  struct Case {
    std::vector<std::string> words;
    std::string line;  // empty: nothing is sent
  };
  // Most options bring a space on each side, hence the double spaces: "d_fwupdate " and " -D " and
  // " -c " join to "d_fwupdate  -D  -c ". The address brings none after it, so a single space
  // precedes -c there. -f, -d and -i only store a value and send nothing by themselves.
  const Case cases[] = {
      {{"-c"}, "d_fwupdate  -c "},
      {{"-D", "-c"}, "d_fwupdate  -D  -c "},
      {{"-w"}, "d_fwupdate  -w "},
      {{"-f", "firmimg.bin"}, ""},
      {{"-d", "/srv/images"}, ""},
      {{"-i", "ops"}, ""},
      // The scan stops at the first word that is not an option.
      {{"-c", "30", "-D"}, "d_fwupdate  -c "},
      {{"-a", "10.1.2.3", "-c"}, "d_fwupdate  -a 10.1.2.3 -c "},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    // The reply exists to show that a successful direct line prints nothing: the output is
    // expected to be empty even for -c.
    card.commands["d_fwupdate  -c "] = {"image verified\n"};
    auto run = fwupdate(c.words);
    EXPECT_EQ(run.result, 0) << c.line;
    EXPECT_EQ(run.out, "") << c.line;
    // An empty line in the table means no line at all, not one blank line sent.
    EXPECT_EQ(card.lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

TEST(FwupdateOptions, DirectLineFailuresEndWithTheirStatus) {
  ScriptedCard card;
  card.commands["d_fwupdate  -c "] = {"image checksum mismatch\n", 3};
  auto bad = fwupdate({"-c"});
  EXPECT_EQ(bad.result, 3);
  EXPECT_EQ(bad.out, kHdr + " Firmware: image checksum mismatch\n");

  // Replaces the answer above with a failed call, whose number 517 is both the result and part of
  // the message.
  card.commands["d_fwupdate  -c "] = {"", 0, 517};
  auto lost = fwupdate({"-c"});
  EXPECT_EQ(lost.result, 517);
  EXPECT_EQ(lost.out, kHdr + " Transport: ERROR: (RC=517)\n");
}

TEST(FwupdateOptions, ClientIdentifierKeepsNineteenCharacters) {
  struct Case {
    std::vector<std::string> words;
    std::string line;
  };
  // "zepctl_LINUX" takes 12 of the 19 characters, leaving 7 for every -i together, each led by an
  // underscore. "ab" uses 3, so "cdefgh" is cut to "_cde"; after "abcde" only the underscore of
  // "x" fits; after "abcdef" nothing does. The identifier closes the line wherever -i stood among
  // the words.
  const Case cases[] = {
      {{"-u"}, "d_fwupdate  -u  -i zepctl_LINUX"},
      {{"-i", "0123456789", "-u"}, "d_fwupdate  -u  -i zepctl_LINUX_012345"},
      {{"-u", "-i", "ab", "-i", "cdefgh"}, "d_fwupdate  -u  -i zepctl_LINUX_ab_cde"},
      {{"-u", "-i", "abcde", "-i", "x"}, "d_fwupdate  -u  -i zepctl_LINUX_abcde_"},
      {{"-u", "-i", "abcdef", "-i", "x"}, "d_fwupdate  -u  -i zepctl_LINUX_abcdef"},
      {{"-u", "-w", "30"}, "d_fwupdate  -u  -w  -i zepctl_LINUX"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    // A state of 0 reports the update as finished, so following it ends at the first query.
    card.statuses({{"0 done\n"}});
    fwupdate(c.words);
    // Only the update lines are compared, which keeps any status queries out of the count.
    EXPECT_EQ(card.updateLines(), std::vector<std::string>{c.line});
  }
}

TEST(FwupdateOptions, TransportTimeoutIsRaisedToTwenty) {
  ScriptedCard card;
  // Twenty is a floor and not a fixed setting: 5 is raised to it, while 45 further down stays. The
  // global keeps its new value after the command returns.
  g_tp_tout = 5;
  fwupdate({"-c"});
  EXPECT_EQ(g_tp_tout, 20);
  g_tp_tout = 45;
  fwupdate({"-c"});
  EXPECT_EQ(g_tp_tout, 45);
}

TEST(FwupdateExports, UnsupportedHelpersAndTable) {
  ScriptedCard card;
  // The helpers are called directly here and not through fwupdate, so the test fills in the
  // message header itself.
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl fwupdate:");
  EXPECT_EQ(spadm_repair_mode(), 0);
  EXPECT_EQ(fwupdStatusPoll(), 255);

  // Compared by index, so the order of the table counts as well as its content, down to the last
  // row with its empty name. This list needs at least FWUPD_FILENAME_ROWS entries, or the loop
  // would read past its end.
  const FwupdFilenameRow expected[] = {{5, "firmimg.dm1"}, {1, "firmimg.bin"}, {2, "firmimg.rm1"},
                                       {3, "firmimg.bm1"}, {4, "firmimg.cm1"}, {6, ""}};
  for (int i = 0; i < FWUPD_FILENAME_ROWS; ++i) {
    EXPECT_EQ(filenameTbl[i].platform, expected[i].platform);
    EXPECT_STREQ(filenameTbl[i].name, expected[i].name);
  }
}

}  // namespace
