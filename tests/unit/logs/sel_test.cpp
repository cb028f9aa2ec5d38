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

// A SEL of `total` records; a page gets at most `fill` of those asked for,
// and ends in the page's record count.
struct SelModel {
  unsigned total;
  // The most records a page returns whatever was asked, which lets a test force short pages.
  unsigned fill = 1000;
  Reply operator()(const std::string &line) const {
    if (line == "getsel -i") return {"Number of records: " + std::to_string(total) + "\n"};
    auto at = line.find("-s ");
    int skip = 0, count = 0;
    if (at == std::string::npos || std::sscanf(line.c_str() + at, "-s %d -c %d -v", &skip, &count) != 2) {
      return {"ERROR: bad line\n", 2};
    }
    std::string page;
    unsigned n = 0;
    // Records are numbered from 1, so a skip of 10 starts at record 11; with count 15 and fill 10
    // the page ends at 20.
    for (unsigned k = static_cast<unsigned>(skip) + 1; k <= total && n < static_cast<unsigned>(count) && n < fill;
         ++k, ++n) {
      page += "sel " + std::to_string(k) + "\n";
    }
    // The blank line and the count close the page; the handler takes them off before printing the
    // records.
    return {page + "\n" + std::to_string(n) + "\r\n"};
  }
};

std::string records(unsigned from, unsigned to) {
  std::string text;
  for (unsigned k = from; k <= to; ++k) text += "sel " + std::to_string(k) + "\n";
  return text;
}

// The first line sent is the getsel -i count query, so the card must have received at least one
// line.
std::vector<std::string> pageLines(const ScriptedCard &card) {
  const std::vector<std::string> sent = card.lines();
  return {sent.begin() + 1, sent.end()};
}

// The handler first asks for the total, then works out how many records to request: -s 38 of 40
// leaves 2, and -c 99 is cut to 40. Numbers may be given in hexadecimal but go to the firmware in
// decimal, so 0x10 becomes 16. The double blanks fit options added with a blank on each side.
TEST(Getsel, SkipAndCountRules) {
  struct Case {
    std::vector<std::string> words;
    unsigned fill;
    std::vector<std::string> pages;
    std::string out;
  };
  const Case cases[] = {
      {{"getsel"}, 1000, {"getsel -s 0 -c 40 -v"}, records(1, 40)},
      {{"getsel", "-s", "38"}, 1000, {"getsel -s 38 -c 2 -v"}, records(39, 40)},
      {{"getsel", "-s", "0x10", "-c", "3"}, 1000, {"getsel -s 16 -c 3 -v"}, records(17, 19)},
      {{"getsel", "-c", "99"}, 1000, {"getsel -s 0 -c 40 -v"}, records(1, 40)},
      // A negative count is a very large unsigned one: everything after the skip.
      {{"getsel", "-c", "-1", "-s", "30"}, 1000, {"getsel -s 30 -c 10 -v"}, records(31, 40)},
      // The firmware returns fewer than asked: the rest is asked for after them.
      {{"getsel", "-c", "25"},
       10,
       {"getsel -s 0 -c 25 -v", "getsel -s 10 -c 15 -v", "getsel -s 20 -c 5 -v"},
       records(1, 25)},
      {{"getsel", "-E", "-R", "-A", "-c", "2"}, 1000, {"getsel  -E  -R  -A -s 0 -c 2 -v"}, records(1, 2)},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    card.firmware = SelModel{40, c.fill};
    auto run = runHandler(spadm_cmd_getsel, c.words);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(card.lines().front(), "getsel -i");
    EXPECT_EQ(pageLines(card), c.pages);
    EXPECT_EQ(run.out, c.out);
  }
}

// A page is 24 records, or 12 with -E, so 40 records take 24 and 16, or three times 12 and then 4.
TEST(Getsel, PagingAsksForAPageAtATime) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {{"getsel", "-m"}, {"getsel -s 0 -c 24 -v", "getsel -s 24 -c 16 -v"}},
      {{"getsel", "-m", "-E"},
       {"getsel  -E -s 0 -c 12 -v", "getsel  -E -s 12 -c 12 -v", "getsel  -E -s 24 -c 12 -v",
        "getsel  -E -s 36 -c 4 -v"}},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    card.firmware = SelModel{40};
    auto run = runHandler(spadm_cmd_getsel, c.words, "\n\n\n\n");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(pageLines(card), c.pages);
  }
  ScriptedCard card;
  card.firmware = SelModel{40};
  // q at the first prompt ends the listing, so the closing count is 24 and not 40. The carriage
  // return goes back to the start of the line so that the blanks wipe out [more].
  auto run = runHandler(spadm_cmd_getsel, {"getsel", "-m", "-v"}, "q");
  EXPECT_EQ(run.out, records(1, 24) + "[more]\r       24 records returned.\r\n");
}

// An empty log is noticed before the skip is judged, so -s 5 is no error there. Otherwise the skip
// must be below the total: 40 of 40 is refused. In each row only the count query is sent.
TEST(Getsel, EmptyLogAndSkipBeyondTheEnd) {
  struct Case {
    unsigned total;
    std::vector<std::string> words;
    int result;
    std::string out;
  };
  const std::string badSkip = "zepctl getsel: ERROR: number of records specified to skip invalid\n";
  const Case cases[] = {
      {0, {"getsel"}, 0, "No SEL records to display\n"},
      {0, {"getsel", "-s", "5"}, 0, "No SEL records to display\n"},
      {40, {"getsel", "-s", "40"}, 255, badSkip},
      {40, {"getsel", "-s", "400"}, 255, badSkip},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    card.firmware = SelModel{c.total};
    auto run = runHandler(spadm_cmd_getsel, c.words);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(card.lines(), std::vector<std::string>{"getsel -i"});
  }
}

// -d is accepted with its value and only earns a note. nRecs=0 stands for no -c given, which fits
// -c 0 being refused below. A skip of 1 in 5 records leaves 4.
TEST(Getsel, VerbosityNoteAndRefusals) {
  ScriptedCard card;
  card.firmware = SelModel{5};
  auto run = runHandler(spadm_cmd_getsel, {"getsel", "-d", "7", "-v", "-V", "-s", "1"});
  EXPECT_EQ(run.out,
            "NOTE: -d option is no longer valid\n"
            "nRecs=0, nSkip=1, noHeaders=0, bufSz=4095 \r\n" +
                records(2, 5) + "4 records returned.\r\n");

  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  const Case cases[] = {
      {{"getsel", "-c", "0"}, "zepctl getsel: ERROR: Invalid record count [-c], must be >= 1\n"},
      {{"getsel", "-i", "-E"}, "zepctl getsel: ERROR: INVALID ARGUMENT\n"},
      {{"getsel", "-Q"}, "zepctl getsel: ERROR: illegal option -- Q\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard refused;
    auto result = runHandler(spadm_cmd_getsel, c.words);
    EXPECT_EQ(result.result, 255);
    EXPECT_EQ(result.out, c.message);
    // Bad options are refused before anything is sent, the count query included.
    EXPECT_TRUE(refused.lines().empty());
  }
}

// With -i alone the option goes out with a blank on each side and the reply is printed unchanged.
// The handler's own count query is the plain getsel -i.
TEST(Getsel, CountQueryAlonePassesTheReplyOn) {
  ScriptedCard card;
  card.firmware = [](const std::string &) { return Reply{"Number of records: 3\n"}; };
  auto run = runHandler(spadm_cmd_getsel, {"getsel", "-i"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "Number of records: 3\n");
  EXPECT_EQ(card.lines(), std::vector<std::string>{"getsel  -i "});
}

TEST(Getsel, RepliesWithoutNumbersAndEmptyPages) {
  ScriptedCard noTotal;
  noTotal.firmware = [](const std::string &) { return Reply{"no count here\n"}; };
  auto run = runHandler(spadm_cmd_getsel, {"getsel"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl getsel: ERROR: can't get number of log entry.\n");

  // The total of 9 is read, but a page without a number gives the same error, and its text is not
  // printed.
  ScriptedCard noPageCount;
  noPageCount.firmware = [](const std::string &line) {
    return line == "getsel -i" ? Reply{"9\n"} : Reply{"garbled page\n"};
  };
  run = runHandler(spadm_cmd_getsel, {"getsel"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl getsel: ERROR: can't get number of log entry.\n");

  // A page with no records ends the listing although records remain.
  ScriptedCard empty;
  empty.firmware = [](const std::string &line) { return line == "getsel -i" ? Reply{"9\n"} : Reply{"(none)\n\n0\n"}; };
  run = runHandler(spadm_cmd_getsel, {"getsel", "-v"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "(none)\n0 records returned.\r\n");
  // One count query and one page: the 9 records are not asked for again.
  EXPECT_EQ(empty.lines().size(), 2u);
}

TEST(Getsel, FailuresEndAtOnce) {
  ScriptedCard card;
  // The third value of Reply is the library's status. When it is not 0 the handler returns it and
  // prints it as a transport error.
  card.firmware = [](const std::string &line) { return line == "getsel -i" ? Reply{"", 0, 520} : Reply{"x\n1\n"}; };
  auto run = runHandler(spadm_cmd_getsel, {"getsel", "-v"});
  EXPECT_EQ(run.result, 520);
  EXPECT_EQ(run.out, "zepctl getsel: Transport: ERROR: (RC=520)\n");

  ScriptedCard later;
  SelModel model{40, 10};
  later.firmware = [&](const std::string &line) {
    // The third line sent is the request for the second page, after the count query and the first
    // page. Its firmware code 4 becomes the result. The ten records already printed stay, and no
    // closing count follows even with -v.
    return later.lines().size() == 3 ? Reply{"SEL busy\n", 4} : model(line);
  };
  run = runHandler(spadm_cmd_getsel, {"getsel", "-v"});
  EXPECT_EQ(run.result, 4);
  EXPECT_EQ(run.out, records(1, 10) + "zepctl getsel: Firmware: SEL busy\n");
}

}  // namespace
