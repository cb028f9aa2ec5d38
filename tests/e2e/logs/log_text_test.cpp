// SPDX-License-Identifier: Apache-2.0
// Texts with control bytes reach the card's logs from many places; what
// zepctl lists of them never holds a raw control byte that a terminal would
// act on, and one record stays one line.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// The listing's lines, split at its line ends ("\r\n" or "\n").
std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t eol; (eol = text.find('\n', at)) != std::string::npos; at = eol + 1) {
    const size_t end = eol > at && text[eol - 1] == '\r' ? eol - 1 : eol;
    lines.push_back(text.substr(at, end - at));
  }
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// The control bytes of a line, as numbers.
std::string controlsIn(const std::string &line) {
  std::string found;
  for (unsigned char c : line)
    if (c < 0x20 || c == 0x7f) found += std::to_string(c) + " ";
  return found;
}

// Each text goes in between "<" and ">"; the listing shows the escaped form.
struct Nasty {
  std::string text;
  std::string shown;
};
const Nasty kNasty[] = {
    {"line\nbreak", "<line\\x0abreak>"},
    {"carriage\rreturn", "<carriage\\x0dreturn>"},
    {"\x1b[2J\x1b[31mred", "<\\x1b[2J\\x1b[31mred>"},
    {"bell\x07 del\x7f tab\t", "<bell\\x07 del\\x7f tab\\x09>"},
    {"csi \xc2\x9b"
     "2J",
     "<csi \\xc2\\x9b2J>"},
};

TEST(LogText, ControlBytesAreListedEscapedOneRecordALine) {
  struct Log {
    const char *name;
    std::vector<std::string> list, total;
    std::regex record;  // how every line of a record begins
  };
  const Log logs[] = {
      {"zeplog", {"getzeplog", "-A"}, {"getzeplog", "-i"}, std::regex("0x[0-9a-f]{8}\\|.*")},
      {"sel", {"getsel", "-A"}, {"getsel", "-i"}, std::regex("[0-9]+\\|.*")},
  };
  for (const char *platform : {"korva3", "korva4"}) {
    SCOPED_TRACE(platform);
    Card card(platform);
    for (const Log &log : logs) {
      SCOPED_TRACE(log.name);
      for (const Nasty &n : kNasty) ASSERT_EQ(card.zepd({"log", "add", log.name, "<" + n.text + ">"}).status, 0);
      Result listed = card.zepctl(log.list);
      ASSERT_EQ(listed.status, 0) << listed.err;
      for (const Nasty &n : kNasty) EXPECT_NE(listed.out.find(n.shown), std::string::npos) << n.shown;
      // No control byte inside a line, and every line is a whole record: as
      // many as the log says it holds.
      int records = 0;
      for (const std::string &line : linesOf(listed.out)) {
        if (line.empty()) continue;
        EXPECT_EQ(controlsIn(line), "") << line;
        EXPECT_TRUE(std::regex_match(line, log.record)) << line;
        ++records;
      }
      const std::string total = card.zepctl(log.total).out;
      EXPECT_EQ(records, std::stoi(total.substr(total.rfind(' ') + 1))) << total;
    }
    // Trace text keeps its line ends, nothing else.
    ASSERT_EQ(card.zepd({"log", "add", "trace", "trace \x1b[2J\rx\x7f\n"}).status, 0);
    Result trace = card.zepctl({"gettracelog"});
    for (const std::string &line : linesOf(trace.out)) EXPECT_EQ(controlsIn(line), "") << line;
    EXPECT_NE(trace.out.find("trace \\x1b[2J\\x0dx\\x7f\n"), std::string::npos) << trace.out;
  }
}

}  // namespace
