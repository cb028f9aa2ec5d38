// SPDX-License-Identifier: Apache-2.0
// The text --json writes is built without the document's tree: it must be
// the tree's compact dump byte for byte, whatever the output held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/document.h"

namespace zep::json {
namespace {

// Runs each outcome through both writers, documentText and the dump of buildDocument, and expects
// equal strings. The tree is the reference, so a change to the document's shape has to reach both.
// The rows mix well-formed records with malformed ones, a failed status, empty output, no
// subcommand and very long lines.
TEST(JsonDocumentText, IsTheTreesDumpByteForByte) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string output;
  };
  // Holds a valid two-byte character beside bytes that are not UTF-8, and control characters that
  // JSON must escape.
  const std::string sel =
      "Record  Date/Time            Severity  Sensor       Description\n"
      "     1  2026-12-25 17:57:28  Info      Event Log    a \"quoted\" \\ text\n"
      "        Raw: 01 00 02 88 AE 2E 6B 20 00 04 01 01 6F 00 FF FF\n"
      "     2  2026-12-25 17:57:29  CRITICAL  Volt 1       caf\xc3\xa9 \xff\xfe bad \xed\xa0\x80\n"
      "     3  2026-13-25 17:57:29  Info      x            a stamp out of shape\n"
      "\x01\x08\x0c\x1f\x7f\t\r\n"
      "2 records returned.\n"
      "NEXTRECORD=0x20";
  const std::vector<Case> cases = {
      {{"getsel", "-E"}, 0, sel},
      {{"getsel", "-A"},
       0,
       "7|2026-12-25 17:57:28|Critical|Voltage|x|y\n-7|2026-12-25 17:57:28|Info|a|b\n7|bad|Info|a|b\n"},
      {{"getsel", "-R"}, 0, "1 01 00 02 88 AE 2E 6B 20 00 04 01 01 6F 00 FF FF\n2 01 02\n"},
      {{"getzeplog", "-A"}, 0, "0x1f|2026-12-25 17:57:28|login|a|b\n0x20  2026-12-25 17:57:28  login  x\n"},
      {{"getsensors"}, 0, "1  ZEP Board Temp  38.5 C  OK\n"},
      {{"getsel"}, 3, "ERROR: The ZEP is currently being reset.\n\n"},
      {{"help"}, 0, ""},
      {{}, 0, "no subcommand\n"},
      {{"getsel"}, 0, std::string(70000, 'x') + "\n" + std::string(70000, '"')},
  };
  for (const Case &c : cases) {
    const Outcome outcome{c.words, c.status, c.status, c.output};
    // The replace handler is needed for the invalid bytes in sel: the default one throws on them
    // instead of writing a replacement character.
    const std::string tree = buildDocument(outcome, nullptr).dump(-1, ' ', false, Json::error_handler_t::replace);
    EXPECT_EQ(documentText(outcome, nullptr), tree) << c.output.substr(0, 80);
  }
}

}  // namespace
}  // namespace zep::json
