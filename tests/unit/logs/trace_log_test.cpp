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

// A trace log handed out in pieces of at most `piece` characters, each
// followed by the offset of the next piece (0 after the last).
struct TraceModel {
  std::string text;
  std::size_t piece;
  Reply operator()(const std::string &line) const {
    unsigned offset = 0;
    // Requests with and without -R are both taken, and the offset is what is read from them. A
    // line that yields no offset gets firmware code 2.
    if (std::sscanf(line.c_str(), "readsyslog 0x%x 4000", &offset) != 1 &&
        std::sscanf(line.c_str(), "readsyslog -R 0x%x 4000", &offset) != 1) {
      return {"ERROR: bad line\n", 2};
    }
    // substr throws for a start beyond the end of the text, so an offset past the end gives an
    // empty piece instead.
    std::string part = offset < text.size() ? text.substr(offset, piece) : "";
    std::size_t end = offset + part.size();
    char marker[40];
    // The marker is 0 once the piece reaches the end of the text. With 600 characters and pieces
    // of 44, offset 0 gives 0x2c, while offset 570 has 30 characters left and gives 0x0.
    std::snprintf(marker, sizeof marker, "NEXTRECORD=0x%zx", end >= text.size() ? 0 : end);
    return {part + marker};
  }
};

std::string numberedLines(int from, int to) {
  std::string text;
  char line[32];
  for (int k = from; k <= to; ++k) {
    std::snprintf(line, sizeof line, "trace line %03d\n", k);
    text += line;
  }
  return text;
}

// This is the form without -R, as the default ScriptedCard receives it.
std::string request(unsigned offset) {
  char line[64];
  std::snprintf(line, sizeof line, "readsyslog 0x%x 4000", offset);
  return line;
}

TEST(Gettracelog, WholeLinesOnlyWhateverThePieceSize) {
  const std::string log = numberedLines(1, 40);  // 15 characters a line
  // The log has 600 characters. The sizes are less than a line, exactly one line, a line and one
  // character, two lines and 14 characters, six lines and 10 characters, and more than the whole
  // log.
  for (std::size_t piece : {7u, 15u, 16u, 44u, 100u, 4000u}) {
    SCOPED_TRACE(piece);
    ScriptedCard card;
    card.firmware = TraceModel{log, piece};
    auto run = runHandler(spadm_cmd_gettracelog, {"gettracelog"});
    EXPECT_EQ(run.result, 0);
    if (piece < 15) {
      // No piece holds a whole line: the listing ends at the first one.
      EXPECT_EQ(run.out, "");
      continue;
    }
    EXPECT_EQ(run.out, log);
    // Every request but the first starts at the beginning of a line.
    for (const auto &line : card.lines()) {
      // With pieces of 44 the first marker says 44, but that is inside the third line. The next
      // request has to go back to a line start such as 30, or the cut line would be lost.
      unsigned offset = 0;
      std::sscanf(line.c_str(), "readsyslog 0x%x", &offset);
      EXPECT_EQ(offset % 15, 0u) << line;
    }
  }
}

TEST(Gettracelog, UnfinishedAndOverlongLines) {
  struct Case {
    std::string log;
    std::size_t piece;
    std::string out;
    std::vector<std::string> lines;
  };
  // In the first row the two whole lines end at 4, so the rest is requested from there although
  // the first marker was already 0x0. In the second, "first\n" ends at 6, and the 20 characters
  // from there hold no line end.
  const Case cases[] = {
      // The unfinished last line is asked for again and never shown.
      {"a\nb\nunfinished", 4000, "a\nb\n", {request(0), request(4)}},
      // A line longer than a piece stops the listing where it starts.
      {"first\n" + std::string(50, 'x') + "\nlast\n", 20, "first\n", {request(0), request(6)}},
      {"", 4000, "", {request(0)}},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    card.firmware = TraceModel{c.log, c.piece};
    auto run = runHandler(spadm_cmd_gettracelog, {"gettracelog"});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(card.lines(), c.lines);
  }
}

TEST(Gettracelog, PagingStopsAfter24LinesAndStartsAgainAtThe25th) {
  ScriptedCard card;
  card.firmware = TraceModel{numberedLines(1, 30), 4000};
  // The line end passed as input answers the single prompt.
  auto run = runHandler(spadm_cmd_gettracelog, {"gettracelog", "-m"}, "\n");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, numberedLines(1, 24) + "[more]\r" + numberedLines(25, 30));
  // The first reply already held the 30 lines, but what follows the 24th is dropped and requested
  // again from 24 * 15 = 360.
  EXPECT_EQ(card.lines(), (std::vector<std::string>{request(0), request(24 * 15)}));

  // A short piece is a short page; "q" stops.
  ScriptedCard small;
  small.firmware = TraceModel{numberedLines(1, 30), 150};
  run = runHandler(spadm_cmd_gettracelog, {"gettracelog", "-m"}, "xq");
  // Pieces of 150 hold ten lines, so the prompt comes after ten. "x" goes on; after "q" a carriage
  // return and blanks wipe the six-character prompt.
  EXPECT_EQ(run.out, numberedLines(1, 10) + "[more]\r" + numberedLines(11, 20) + "[more]\r       ");
}

TEST(Gettracelog, CountOnlyPrintsTheTotal) {
  ScriptedCard card("2");
  // At 15005 characters the log needs at least four pieces, so the count has to add up across
  // replies. The unfinished "tail" is not counted.
  card.firmware = TraceModel{numberedLines(1, 1000) + "tail", 4000};
  auto run = runHandler(spadm_cmd_gettracelog, {"gettracelog", "-i"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "\r\nTotal Records: 1000\r\n");
  // For card type "2" the request carries -R.
  EXPECT_EQ(card.lines().front(), "readsyslog -R 0x0 4000");
}

TEST(Gettracelog, OptionsAndEndings) {
  ScriptedCard both;
  auto run = runHandler(spadm_cmd_gettracelog, {"gettracelog", "-m", "-i"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl gettracelog: ERROR: INVALID ARGUMENT\n");
  // The two options exclude each other, and this is found before the card is asked anything.
  EXPECT_TRUE(both.lines().empty());

  // Another option is reported and the log listed all the same.
  ScriptedCard other;
  other.firmware = TraceModel{"one\n", 4000};
  run = runHandler(spadm_cmd_gettracelog, {"gettracelog", "-x"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "zepctl gettracelog: ERROR: illegal option -- x\none\n");

  // A reply without the marker ends the listing without being shown.
  ScriptedCard unmarked;
  unmarked.firmware = [](const std::string &) { return Reply{"no trace\n"}; };
  run = runHandler(spadm_cmd_gettracelog, {"gettracelog"});
  EXPECT_EQ(run.result, 0);
  // The reply is a whole line, so it is the missing marker alone that keeps it from being shown.
  EXPECT_EQ(run.out, "");
}

TEST(Gettracelog, FailuresKeepWhatWasShown) {
  ScriptedCard card;
  TraceModel model{numberedLines(1, 10), 60};
  // A request is already in lines() when firmware is called, so size 2 means the second one. The
  // first piece of 60 characters gave four lines; then the third field of Reply, the transport
  // status, fails the call.
  card.firmware = [&](const std::string &line) { return card.lines().size() == 2 ? Reply{"", 0, 569} : model(line); };
  auto run = runHandler(spadm_cmd_gettracelog, {"gettracelog"});
  EXPECT_EQ(run.result, 569);
  EXPECT_EQ(run.out, numberedLines(1, 4) + "zepctl gettracelog: Transport: ERROR: (RC=569)\n");

  ScriptedCard counted;
  // Here the second request fails with a firmware code. The error comes first, and the total of
  // the four lines counted so far is still printed.
  counted.firmware = [&](const std::string &line) {
    return counted.lines().size() == 2 ? Reply{"trace busy\n", 9} : model(line);
  };
  run = runHandler(spadm_cmd_gettracelog, {"gettracelog", "-i"});
  EXPECT_EQ(run.result, 9);
  EXPECT_EQ(run.out, "zepctl gettracelog: Firmware: trace busy\n\r\nTotal Records: 4\r\n");
}

TEST(Coredump, FollowsTheOffsetsToZero) {
  ScriptedCard card;
  // The lines are compared whole, blanks included. "part one|" is 9 characters and "part two|"
  // takes the offset to 18, or 0x12, which the second marker writes without 0x; it must still be
  // read as hexadecimal.
  card.firmware = [](const std::string &line) {
    if (line == "coredump  0x0 ") return Reply{"part one|NEXTRECORD=0x9"};
    if (line == "coredump  0x9 ") return Reply{"part two|NEXTRECORD=12"};
    if (line == "coredump  0x12 ") return Reply{"end\nNEXTRECORD=0x0\n"};
    return Reply{"bad\n", 2};
  };
  auto run = runHandler(spadm_cmd_coredump, {"coredump"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "part one|part two|end\n");
  EXPECT_EQ(card.lines().size(), 3u);
}

TEST(Coredump, UnmarkedReplyIsShownOnceAndFailuresPassOn) {
  ScriptedCard card;
  card.firmware = [](const std::string &) { return Reply{"No coredump available.\n"}; };
  auto run = runHandler(spadm_cmd_coredump, {"coredump"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "No coredump available.\n");
  // Unlike gettracelog, coredump prints a reply that has no marker, and takes it as the last one.
  EXPECT_EQ(card.lines(), std::vector<std::string>{"coredump  0x0 "});

  ScriptedCard failing;
  failing.firmware = [&](const std::string &) {
    return failing.lines().size() == 1 ? Reply{"a|NEXTRECORD=0x1"} : Reply{"gone\n", 5};
  };
  run = runHandler(spadm_cmd_coredump, {"coredump"});
  EXPECT_EQ(run.result, 5);
  EXPECT_EQ(run.out, "a|zepctl coredump: Firmware: gone\n");
}

}  // namespace
