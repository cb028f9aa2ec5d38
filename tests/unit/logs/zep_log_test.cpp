// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scripted_card.h"
#include "support/row_trace.h"
#include "zep/zepctlxt.h"

namespace {

using logtest::runHandler;
using logtest::ScriptedCard;
using zeptest::Reply;

// The fixed-width page trailer: label, cursor, separator, count field, line end.
std::string trailer(unsigned cursor, int count) {
  char text[64];
  // The parts add up to 13 + 8 + 4 + 28 + 2 = 55 characters for any cursor and for counts of up to
  // 28 characters. The handler's check for a short reply is tested against this width.
  std::snprintf(text, sizeof text, "NEXTRECORD=0x%08x -- %-28d\r\n", cursor, count);
  return text;
}

// A ZEP log of `records` records numbered from 1, where cursor k starts at
// record k; a page request without a count gets at most `fill` records.
struct ZepLogModel {
  unsigned records;
  // This stays at 10 when a test names the record count alone, as in ZepLogModel{25}.
  unsigned fill = 10;
  Reply operator()(const std::string &line) const {
    unsigned cursor = 0;
    int count = 0;
    // The search skips whatever options stand before -s, such as -R or -A. Both the cursor and the
    // count must then be readable, or the line is refused with code 2.
    auto at = line.find("-s 0x");
    if (at == std::string::npos || std::sscanf(line.c_str() + at, "-s 0x%x -c %d -v", &cursor, &count) != 2) {
      return {"ERROR: bad line\n", 2};
    }
    // Cursor 0 asks for the start of the log, so 0 and 1 give the same page.
    unsigned first = cursor == 0 ? 1 : cursor;
    unsigned want = count == 0 ? fill : static_cast<unsigned>(count);
    std::string page;
    unsigned n = 0;
    for (unsigned k = first; k <= records && n < want; ++k, ++n) {
      page += "record " + std::to_string(k) + "\r\n";
    }
    // Cursor 0 tells the caller that nothing is left. With 25 records and pages of 10 the cursors
    // are 11, 21 and then 0, because 21 + 5 = 26 is past the last record. A start beyond the end
    // gives an empty page and 0 as well.
    unsigned next = first + n > records ? 0 : first + n;
    return {page + trailer(next, static_cast<int>(n))};
  }
};

// The text matches what ZepLogModel puts before its trailer, so expected output can be written as
// a range of records.
std::string records(unsigned from, unsigned to) {
  std::string text;
  for (unsigned k = from; k <= to; ++k) text += "record " + std::to_string(k) + "\r\n";
  return text;
}

TEST(Getzeplog, FirstPageLineByPlatformType) {
  struct Case {
    const char *type;
    std::vector<std::string> words;
    std::string line;
  };
  // The lines are compared to the character, doubled blanks included. Type "4" goes without -R,
  // while "8" and "1" get it. With -m and no count the request asks for a page of 24.
  const Case cases[] = {
      {"4", {"getzeplog"}, "getkorvalog -s 0x0 -c 0 -v"},
      {"8", {"getzeplog"}, "getkorvalog  -R -s 0x0 -c 0 -v"},
      {"4", {"getzeplog", "-A", "-s", "0x1f", "-c", "7"}, "getkorvalog  -A -s 0x1f -c 7 -v"},
      {"4", {"getzeplog", "-Z", "9", "-A"}, "getkorvalog  -Z 9  -A -s 0x0 -c 0 -v"},
      {"1", {"getzeplog", "-m"}, "getkorvalog  -R -s 0x0 -c 24 -v"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card(c.type);
    // Cursor 0 ends the listing at once, so the first line is the only one recorded.
    card.firmware = [](const std::string &) { return Reply{trailer(0, 0)}; };
    auto run = runHandler(spadm_cmd_getzeplog, c.words);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(card.lines(), std::vector<std::string>{c.line});
  }
}

TEST(Getzeplog, ListsUntilCursorZeroAndPrintsTheTextBeforeTheTrailer) {
  ScriptedCard card;
  card.firmware = ZepLogModel{25};
  auto run = runHandler(spadm_cmd_getzeplog, {"getzeplog", "-v"});
  EXPECT_EQ(run.result, 0);
  // With -v the trailer's cursor part is printed once, after the last page, followed by the sum of
  // the records from the three pages.
  EXPECT_EQ(run.out, records(1, 25) + "NEXTRECORD=0x00000000\r\n25 records returned.\r\n");
  EXPECT_EQ(card.lines(), (std::vector<std::string>{"getkorvalog -s 0x0 -c 0 -v", "getkorvalog -s 0xb -c 0 -v",
                                                    "getkorvalog -s 0x15 -c 0 -v"}));
}

TEST(Getzeplog, CountAndPagingSplitIntoPagesWithOnePromptBetween) {
  ScriptedCard card;
  card.firmware = ZepLogModel{100};
  auto run = runHandler(spadm_cmd_getzeplog, {"getzeplog", "-c", "30", "-m", "-v"}, "\n");
  EXPECT_EQ(run.result, 0);
  // The 30 records are split into a full page of 24 and the 6 that remain, starting at record 25,
  // or 0x19. The listing then ends because the count is reached, although the cursor is 31 and not
  // 0.
  EXPECT_EQ(card.lines(), (std::vector<std::string>{"getkorvalog -s 0x0 -c 24 -v", "getkorvalog -s 0x19 -c 6 -v"}));
  EXPECT_EQ(run.out,
            records(1, 24) + "[more]\r" + records(25, 30) + "NEXTRECORD=0x0000001f\r\n30 records returned.\r\n");
}

TEST(Getzeplog, PromptAnswersOneCharacterEachAndQStops) {
  struct Case {
    std::string input;
    int pages;
  };
  // Each character answers one prompt, the line end included.
  const Case cases[] = {{"q", 1}, {"Q", 1}, {"x\nq", 3}, {"", 5}, {"\n\n\n\n", 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    ScriptedCard card;
    card.firmware = ZepLogModel{120};
    auto run = runHandler(spadm_cmd_getzeplog, {"getzeplog", "-m", "-v"}, c.input);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(static_cast<int>(card.lines().size()), c.pages);
    int total = c.pages * 24;
    // After "q" the prompt is wiped with a carriage return and blanks before the summary. The
    // fifth page is not followed by a prompt, so there is nothing to wipe.
    std::string tail = c.pages == 5 ? "" : "\r       ";
    char cursor[40];
    // Stopping after one page leaves the cursor at record 25, or 0x00000019; after the fifth page
    // it is 0.
    std::snprintf(cursor, sizeof cursor, "NEXTRECORD=0x%08x\r\n", c.pages == 5 ? 0u : static_cast<unsigned>(total + 1));
    EXPECT_NE(run.out.find(tail + cursor + std::to_string(total) + " records returned.\r\n"), std::string::npos)
        << run.out;
  }
}

TEST(Getzeplog, EmptyPageEndsTheListingAndCountLimitsIt) {
  ScriptedCard card;
  // The cursor 0x40 would have the handler ask on without end, since this card gives the same
  // answer each time. The record count of 0 is what has to stop it.
  card.firmware = [](const std::string &) { return Reply{"nothing\r\n" + trailer(0x40, 0)}; };
  auto run = runHandler(spadm_cmd_getzeplog, {"getzeplog", "-v"});
  EXPECT_EQ(run.out, "nothing\r\nNEXTRECORD=0x00000040\r\n0 records returned.\r\n");

  ScriptedCard limited;
  // The card would fill a page with 30 records, so the limit of 5 has to travel in the request.
  // Without -v no cursor or total is printed.
  limited.firmware = ZepLogModel{100, 30};
  run = runHandler(spadm_cmd_getzeplog, {"getzeplog", "-c", "5"});
  EXPECT_EQ(run.out, records(1, 5));
  EXPECT_EQ(limited.lines(), std::vector<std::string>{"getkorvalog -s 0x0 -c 5 -v"});
}

TEST(Getzeplog, VeryVerboseShowsTheRequestFirst) {
  ScriptedCard card;
  card.firmware = ZepLogModel{3};
  auto run = runHandler(spadm_cmd_getzeplog, {"getzeplog", "-V", "-A", "-s", "2", "-c", "9"});
  // Nine records are asked for from record 2, but the log ends at 3, so two are returned and the
  // cursor is 0. -V brings the summary without -v being given.
  EXPECT_EQ(run.out, "nRecs=9, startrec=2, noHeaders=1, bufSz=4096 \r\n" + records(2, 3) +
                         "NEXTRECORD=0x00000000\r\n2 records returned.\r\n");
}

TEST(Getzeplog, RefusedCountsAndCountQueries) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  const std::string badCount = "zepctl getzeplog: ERROR: Invalid record count [-c], must be >= 1\n";
  const std::string badArg = "zepctl getzeplog: ERROR: INVALID ARGUMENT\n";
  // 3000000000 does not fit a 32-bit int and must be refused, not wrapped to another value. -i is
  // refused together with -A in either order.
  const Case cases[] = {
      {{"getzeplog", "-c", "0"}, badCount},
      {{"getzeplog", "-c", "-3"}, badCount},
      {{"getzeplog", "-c", "3000000000"}, badCount},
      {{"getzeplog", "-c", "junk"}, badCount},
      {{"getzeplog", "-i", "-A"}, badArg},
      {{"getzeplog", "-A", "-i"}, badArg},
      {{"getzeplog", "-i", "-m"}, badArg},
      {{"getzeplog", "-x"}, "zepctl getzeplog: ERROR: illegal option -- x\n"},
      {{"getzeplog", "-c"}, "zepctl getzeplog: ERROR: option requires an argument -- c\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    auto run = runHandler(spadm_cmd_getzeplog, c.words);
    EXPECT_EQ(run.result, 255);
    EXPECT_EQ(run.out, c.message);
    // The words are checked before anything is sent, so a refused call leaves no request behind.
    EXPECT_TRUE(card.lines().empty());
  }
}

TEST(Getzeplog, CountQueryAloneSendsTheBaseAndPassesTheReplyOn) {
  for (const char *type : {"4", "2"}) {
    ScriptedCard card(type);
    // This reply has no page trailer. A count query passes it on as it is, where a listing would
    // report an error.
    card.firmware = [](const std::string &) { return Reply{"Total Records: 12\r\n"}; };
    auto run = runHandler(spadm_cmd_getzeplog, {"getzeplog", "-i"});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.out, "Total Records: 12\r\n");
    // The type is made a std::string because == on two char pointers would compare addresses.
    EXPECT_EQ(card.lines(),
              std::vector<std::string>{std::string(type) == "4" ? "getkorvalog  -i " : "getkorvalog  -R  -i "});
  }
}

TEST(Getzeplog, ReplyShorterThanItsTrailerEndsWithAnError) {
  // 54 characters is one short of the 55 of a trailer. Nothing of the short text is shown, only
  // the error.
  for (std::string text : {std::string(""), std::string("short reply\r\n"), std::string(54, 'x')}) {
    ScriptedCard card;
    card.firmware = [&](const std::string &) { return Reply{text}; };
    auto run = runHandler(spadm_cmd_getzeplog, {"getzeplog", "-v"});
    EXPECT_EQ(run.result, 255);
    EXPECT_EQ(run.out, "zepctl getzeplog: ERROR: ZEP log page reply has no page trailer\n");
  }
  // Exactly a trailer is a page with nothing before it.
  ScriptedCard card;
  card.firmware = [](const std::string &) { return Reply{trailer(0, 0)}; };
  EXPECT_EQ(runHandler(spadm_cmd_getzeplog, {"getzeplog"}).result, 0);
}

TEST(Getzeplog, FailuresMidListingKeepThePagesAndSkipTheSummary) {
  struct Case {
    Reply failure;
    int result;
    std::string tail;
  };
  // The first row is a refusal by the firmware, with a code and a text; the second is a failed
  // transport, with a status and no text. The handler returns whichever number it was given.
  const Case cases[] = {
      {{"ERROR: log busy\n", 7}, 7, "zepctl getzeplog: Firmware: ERROR: log busy\n"},
      {{"", 0, 569}, 569, "zepctl getzeplog: Transport: ERROR: (RC=569)\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    ZepLogModel model{40};
    // The request is recorded before this runs, so size 1 is the first page. Its cursor of 11
    // makes the handler ask again, and that request fails.
    card.firmware = [&](const std::string &line) { return card.lines().size() == 1 ? model(line) : c.failure; };
    auto run = runHandler(spadm_cmd_getzeplog, {"getzeplog", "-v"});
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.out, records(1, 10) + c.tail);
  }
}

// The platform type decides whether a line carries -R, so neither command can go on without it.
TEST(Getzeplog, PlatformTypeFailureGives255) {
  ScriptedCard card;
  card.objects.erase({1, 2, 0});  // the platform type cannot be read
  auto run = runHandler(spadm_cmd_getzeplog, {"getzeplog"});
  EXPECT_EQ(run.result, 255);
  EXPECT_TRUE(card.lines().empty());
  EXPECT_EQ(runHandler(spadm_cmd_clrzeplog, {"clrzeplog"}).result, 255);
}

TEST(Clrzeplog, LineByPlatformTypeAndReply) {
  for (const char *type : {"4", "6"}) {
    ScriptedCard card(type);
    card.firmware = [](const std::string &) { return Reply{"ZEP log cleared\n"}; };
    auto run = runHandler(spadm_cmd_clrzeplog, {"clrzeplog"});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.out, "ZEP log cleared\n");
    EXPECT_EQ(card.lines(),
              std::vector<std::string>{std::string(type) == "4" ? "clearkorvalog " : "clearkorvalog  -R "});
  }
  ScriptedCard card;
  // With a firmware code the reply is printed behind the error prefix instead of being passed on
  // as it is.
  card.firmware = [](const std::string &) { return Reply{"denied\n", 3}; };
  auto run = runHandler(spadm_cmd_clrzeplog, {"clrzeplog"});
  EXPECT_EQ(run.result, 3);
  EXPECT_EQ(run.out, "zepctl clrzeplog: Firmware: denied\n");
}

TEST(Clrzeplog, DirectArgumentsAreJoinedWithinTheLineBudget) {
  ScriptedCard card;
  card.firmware = [](const std::string &) { return Reply{"ok\n"}; };
  runHandler(spadm_cmd_clrzeplog, {"clrzeplog", "a", "bc"});
  // "clearkorvalog " is 14 characters: a word of 240 and its blank fit, 241 do not.
  runHandler(spadm_cmd_clrzeplog, {"clrzeplog", std::string(240, 'w')});
  runHandler(spadm_cmd_clrzeplog, {"clrzeplog", std::string(241, 'w')});
  // Each argument is followed by one blank. The word of 240 makes a line of 14 + 240 + 1 = 255
  // characters; with 241 it would be 256, and "!?" is sent in its place.
  EXPECT_EQ(card.lines(),
            (std::vector<std::string>{"clearkorvalog a bc ", "clearkorvalog " + std::string(240, 'w') + " ", "!?"}));
}

}  // namespace
