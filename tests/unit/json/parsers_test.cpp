// SPDX-License-Identifier: Apache-2.0
// The --json parsers on small fixtures: what they take from a line, and that
// a line they do not know is kept as a warning, never dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/document.h"
#include "json/invocation.h"
#include "json/line_set.h"
#include "json/parser.h"
#include "support/row_trace.h"

namespace zep::json {
namespace {

// Follows --json from the command line to the finished document. readInvocation splits the words
// into subcommand and arguments, parserFor uses both to choose a parser, and the parser reads a
// LineSet and marks the lines it understood. buildDocument joins these steps: lines left unmarked
// become warnings, and a failed run gets an error entry in place of data. The fixtures drive the
// parsers directly, while the JsonDocument tests go through buildDocument.
TEST(JsonInvocation, SubcommandIsFoundPastTheGlobalOptions) {
  struct Case {
    std::vector<std::string> words;
    std::string subcommand;
    std::vector<std::string> args;
  };
  // A global option's value may be the next word or be attached, as in -rcard1. In "-dv 3" the
  // bundled v still takes the 3. The value must be skipped, or "-r host" would yield a subcommand
  // named host. Once the subcommand is found the rest is left alone: -i is a global option before
  // version but an argument after getsel.
  const std::vector<Case> cases = {
      {{"getsel", "-c", "2"}, "getsel", {"-c", "2"}},
      {{"-r", "card1:5869", "-u", "root", "-p", "pw", "getsysinfo"}, "getsysinfo", {}},
      {{"-rcard1", "-uroot", "getconfig", "-h"}, "getconfig", {"-h"}},
      {{"-d", "-b", "-i", "version"}, "version", {}},
      {{"-v", "3", "-l", "7", "-L", "x.log", "-t", "9", "-S", "1", "getzeplog"}, "getzeplog", {}},
      {{"-dv", "3", "getsel", "-i"}, "getsel", {"-i"}},
      {{"-r", "host"}, "", {}},
      {{}, "", {}},
  };
  for (const Case &c : cases) {
    Invocation inv = readInvocation(c.words);
    EXPECT_EQ(inv.subcommand, c.subcommand) << c.words.size();
    EXPECT_EQ(inv.args, c.args) << c.subcommand;
  }
}

TEST(JsonLines, PromptMarksAndLineEndsAreTakenOffTheTextOnly) {
  // Only the line feed splits, and the unterminated "last" counts too, which makes four lines.
  LineSet lines("a\r\n[more]\rb\n[more]\r       \nlast");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.raw(0), "a\r");
  EXPECT_EQ(lines.text(0), "a");
  EXPECT_EQ(lines.raw(1), "[more]\rb");
  EXPECT_EQ(lines.text(1), "b");
  EXPECT_TRUE(lines.blank(2));
  EXPECT_EQ(lines.text(3), "last");
}

struct Fixture {
  std::string name;
  std::string subcommand;
  // Used twice: to choose the parser and as part of its input. getsel gives a count with -i but
  // records with -E.
  std::vector<std::string> args;
  std::string output;
  // Blank lines must be marked as seen too: the sysinfo output has an empty line at 3, yet only
  // the noise at 2 is listed here.
  std::vector<std::size_t> warned;  // 0-based lines the parser must not take
  std::string expect;               // a fragment of the data's JSON text
};

// Each parser with a line of its own format, a line of noise and, where it
// has one, a line that looks like its format but is not.
const std::vector<Fixture> kFixtures = {
    {"sysinfo",
     "getsysinfo",
     {},
     "ZEP Information:\nFirmware Version        = 3.20 (Build 07)\nnoise\n\nSystem Information:\n"
     "Power Status            = OFF\nHost Name               = (none)\nBIOS = 007\n",
     {2},
     R"("system":{"power_status":"off","host_name":null,"bios":"007"})"},
    {"key before any section",
     "getniccfg",
     {},
     "IP Address = 1.2.3.4\nNetwork settings:\nGateway = 1.1.1.1\n",
     {0},
     R"({"gateway":"1.1.1.1"})"},
    {"zeptime",
     "getzeptime",
     {},
     "Fri Dec 25 17:57:22 2026 (UTC-05:30)\nFri Dec 32 17:57:22 2026 (UTC+00:00)\n",
     {1},
     R"("time":"2026-12-25T17:57:22-05:30")"},
    {"ssninfo",
     "getssninfo",
     {},
     "Session table summary status:\n 3 VALID\nWeb       a b             10.0.0.1         02/29/2024 23:59:59\n"
     "Web   10.0.0.2  13/40/2024 xx\n",
     {3},
     R"("user":"a b","ip_address":"10.0.0.1","login_time":"2024-02-29T23:59:59Z")"},
    {"sensors table",
     "getsensors",
     {},
     "1       ZEP 3.3V             3.31 V     OK\nx  y  z  V OK\n",
     {1},
     R"("name":"ZEP 3.3V","reading":3.31,"unit":"V","status":"OK","thresholds":null)"},
    {"sensors api",
     "getsensors",
     {"-A", "-E"},
     "2,Fan 1,1200,RPM,Warning,300,9000\n2,Fan,x,RPM,OK\n",
     {1},
     R"("thresholds":{"lower":300.0,"upper":9000.0})"},
    {"getconfig entries",
     "getconfig",
     {"-g", "cfgUserAdmin", "-i", "3"},
     "cfgUserAdminUserName=early\n# cfgUserAdminIndex=3\n# cfgUserAdminPrivilege=0x1\nnot a pair\n=x\n",
     {3, 4},
     R"("index":null,"objects":{"cfgUserAdminUserName")"},
    {"getconfig secrets",
     "getconfig",
     {"-g", "cfgUserAdmin", "-i", "3"},
     "# cfgUserAdminIndex=3\n",
     {},
     R"("cfgUserAdminPassword":{"value":null,"read_only":false,"secret":true})"},
    {"getconfig groups",
     "getconfig",
     {"-h"},
     "\nAvailable ZEP Configuration Groups:\n\ncfgA\nbad name\n",
     {4},
     R"({"groups":["cfgA"]})"},
    {"sel",
     "getsel",
     {"-E"},
     "Record  Date/Time            Severity  Sensor       Description\n"
     "    31  2026-12-25 17:59:28  Info      Event Log    a  b|c\n"
     "        Raw: 01 00 02 88 AE 2E 6B 20 00 04 01 01 6F 00 FF FF\n"
     "    32  2026-13-25 xx\n2 records returned.\r\n",
     {3},
     R"("number":31,"time":"2026-12-25T17:59:28","severity":"info","fields":{"sensor":"Event Log","description":"a  b|c","raw")"},
    {"sel piped",
     "getsel",
     {"-A"},
     "7|2026-12-25 17:57:28|Critical|Voltage|x|y\n7|bad|Info|a|b\n",
     {1},
     R"("severity":"critical","fields":{"sensor":"Voltage","description":"x|y"})"},
    {"zeplog",
     "getzeplog",
     {"-V"},
     "nRecs=2, startrec=0, noHeaders=0, bufSz=4096 \r\n0x0000001f  2026-12-25 17:57:28  login      a b\r\n"
     "NEXTRECORD=0x00000020\r\n0xZZ  2026-12-25 17:57:28  x y\r\n",
     {3},
     R"("number":31,"time":"2026-12-25T17:57:28","severity":null,"fields":{"category":"login","description":"a b"}}],"next_record":32)"},
    {"count", "getsel", {"-i"}, "Total SEL Records: 1024\nTotal SEL Records: 5\n", {1}, R"({"count":1024})"},
    {"trace count", "gettracelog", {"-i"}, "\r\nTotal Records: 63\r\n", {}, R"({"count":63})"},
    {"sslcert",
     "sslcertview",
     {},
     "Valid To         : Feb 30 00:00:00 2036 GMT\nno colon here\n",
     {1},
     R"("valid_to_iso":"2036-02-30T00:00:00Z")"},
    {"fwupdate",
     "fwupdate",
     {"-s"},
     "4 programming the flash\nmore text\n",
     {1},
     R"({"state":4,"state_word":"programming","text":"programming the flash"})"},
    {"fwupdate unknown", "fwupdate", {"-s"}, "1f odd\n", {}, R"({"state":31,"state_word":"unknown")"},
    {"version", "version", {}, "zepctl version 4.6.0\nextra\n", {1}, R"({"version":"4.6.0"})"},
};

TEST(JsonParsers, EachLineIsParsedOrWarned) {
  for (const Fixture &f : kFixtures) {
    Parser parser = parserFor(f.subcommand, f.args);
    // An assertion, since the null parser would be called next; it ends the whole test, so later
    // fixtures do not run.
    ASSERT_NE(parser, nullptr) << f.name;
    LineSet lines(f.output);
    ParseInput input{f.args, lines};
    const Json data = parser(input);
    // Read only after the parser has run, because it marks lines in this same LineSet through its
    // input.
    std::vector<std::size_t> unseen;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (!lines.seen(i)) unseen.push_back(i);
    EXPECT_EQ(unseen, f.warned) << f.name;
    // The search is in the compact dump, so a fragment also fixes the order of neighbouring keys,
    // such as power_status before host_name.
    EXPECT_NE(data.dump().find(f.expect), std::string::npos) << f.name << ": " << data.dump();
  }
}

TEST(JsonDocument, WarningsNameTheLineAndKeepItsText) {
  Outcome o{{"getzeptime"}, 0, 0, "garbage\r\nFri Dec 25 17:57:22 2026 (UTC+00:00)\n"};
  const Json doc = buildDocument(o, nullptr);
  // Line numbers count from 1 here, while the fixtures count from 0. The text is the raw line, so
  // its carriage return stays.
  EXPECT_EQ(doc["warnings"].dump(), R"([{"line":1,"text":"garbage\r","reason":"not recognised"}])");
  EXPECT_EQ(doc["raw"].size(), 2u);
  EXPECT_EQ(doc["data"]["utc_offset"], "+00:00");
}

TEST(JsonDocument, LibraryStatusFromTheResultOrTheText) {
  struct Case {
    int status, result;
    std::string output;
    Json libraryStatus;
  };
  // The callback only maps a number to its text, so 517 has to be found by matching the output
  // against it. An empty answer means the number has no text and must not match, or the third row
  // would get a status.
  const StatusText texts = [](int s) {
    return s == 517 ? std::string("remote controller unreachable") : std::string();
  };
  const std::vector<Case> cases = {
      {255, 255, "zepctl getsel: ERROR - remote controller unreachable\n", 517},
      {255, 569, "anything\n", 569},
      {255, 255, "ERROR: something else\n", nullptr},
      {40, 40, "ERROR: group \"x\" is not found\n", nullptr},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    const Json doc = buildDocument({{"getsel"}, c.status, c.result, c.output}, texts);
    EXPECT_EQ(doc["ok"], false);
    EXPECT_EQ(doc["error"]["library_status"], c.libraryStatus) << c.output;
    // A failed run carries no data, so its error text is not read as records.
    EXPECT_TRUE(doc["data"].is_null());
  }
}

// A null parser is a regular answer that callers must check for. It depends on the arguments as
// well: gettracelog has a parser with -i but none with -c.
TEST(JsonParsers, OnlyTheParsedFormsHaveAParser) {
  EXPECT_EQ(parserFor("gettracelog", {"-c", "2"}), nullptr);
  EXPECT_EQ(parserFor("fwupdate", {"-p", "-u"}), nullptr);
  EXPECT_EQ(parserFor("getconfig", {"-f", "x.cfg"}), nullptr);
  EXPECT_EQ(parserFor("help", {}), nullptr);
  EXPECT_NE(parserFor("gettracelog", {"-i"}), nullptr);
}

}  // namespace
}  // namespace zep::json
