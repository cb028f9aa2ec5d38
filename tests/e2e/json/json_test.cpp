// SPDX-License-Identifier: Apache-2.0
// zepctl --json on the emulated card of each platform family: the document
// validates against its schema, gives back the plain output line for line,
// and holds the values the card holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_fixture.h"
#include "support/row_trace.h"
#include "support/served_card.h"

namespace zeptest::json {
namespace {

// Runs a subcommand plain and again with --json on the same emulated card, then compares exit
// status, error text and raw lines and holds the document against a schema. One table of argument
// lists drives the broad test over the platforms; the other tests pin single values, failures,
// paging, a remote login and subcommands whose data stays null. Where records matter, the card is
// first filled through zepd, and the counts and positions expected later follow from that filling.
const std::vector<std::string> kPlatforms = {"korva3", "korva4", "pelo", "pelo-mc"};

// One command line and the docs/json schema its document must fit. Option forms of a subcommand
// share a schema, so getsel -A and getsel -i are both held against getsel.
struct ParsedCase {
  std::vector<std::string> args;
  std::string schema;
};

// Every parsed form; getsensors exists on Korva 3 only and fails elsewhere.
const std::vector<ParsedCase> kParsed = {
    {{"getsysinfo"}, "getsysinfo"},
    {{"getniccfg"}, "getniccfg"},
    {{"getzeptime"}, "getzeptime"},
    {{"getssninfo"}, "getssninfo"},
    {{"getsensors"}, "getsensors"},
    {{"getsensors", "-h"}, "getsensors"},
    {{"getsensors", "-A", "-E"}, "getsensors"},
    {{"getconfig", "-h"}, "getconfig"},
    {{"getconfig", "-g", "cfgLanNetworking"}, "getconfig"},
    {{"getconfig", "-g", "cfgZepSecurity"}, "getconfig"},
    {{"getconfig", "-g", "cfgUserAdmin", "-i", "1"}, "getconfig"},
    {{"getconfig", "-u", "root"}, "getconfig"},
    {{"getsel"}, "getsel"},
    {{"getsel", "-c", "5", "-E"}, "getsel"},
    {{"getsel", "-A"}, "getsel"},
    {{"getsel", "-R", "-c", "3"}, "getsel"},
    {{"getsel", "-v", "-s", "2"}, "getsel"},
    {{"getsel", "-i"}, "getsel"},
    {{"getzeplog"}, "getzeplog"},
    {{"getzeplog", "-V", "-c", "4"}, "getzeplog"},
    {{"getzeplog", "-A"}, "getzeplog"},
    {{"getzeplog", "-i"}, "getzeplog"},
    {{"gettracelog", "-i"}, "gettracelog"},
    {{"sslcertview"}, "sslcertview"},
    {{"fwupdate", "-s"}, "fwupdate"},
    {{"version"}, "version"},
};

// Labels failure messages. A blank follows every word, so the text can be put straight before
// other output; an empty list gives an empty string.
std::string words(const std::vector<std::string> &args) {
  std::string out;
  for (const auto &a : args) out += a + " ";
  return out;
}

// A card with records in every log, and one SEL record whose text holds a
// bar, a run of blanks, a control byte and a byte that is not UTF-8.
void fill(const Card &card) {
  // These forty SEL records and the one added next make the 41 that later tests count, with the
  // odd record last, at index 40.
  EXPECT_EQ(card.zepd({"log", "fill", "--state", card.stateDir(), "--sel", "40", "--zeplog", "40"}).status, 0);
  // The blank after \x1b also ends the hex escape: an e directly behind it would be read as one
  // more hex digit.
  EXPECT_EQ(card.zepd({"log", "add", "--state", card.stateDir(), "sel", "left|right  gap \x1b end \xff"}).status, 0);
}

TEST(JsonDocument, EveryParsedFormOnEveryPlatformValidatesAndKeepsThePlainOutput) {
  for (const std::string &platform : kPlatforms) {
    // One card serves all rows of the table, and each row runs at least twice. A row that changed
    // the card's records would make its own second run, or a later row, print something else.
    Card card(platform);
    fill(card);
    for (const ParsedCase &c : kParsed) {
      const std::string what = platform + ": " + words(c.args);
      Result plain = card.zepctl(c.args);
      Document d = runJson(card, c.args);
      // Stops the whole test, not just this row. On a null value the mutable operator[] used below
      // would quietly create an object with null members instead of reporting that there was no
      // document.
      ASSERT_FALSE(d.doc.is_null()) << what << d.result.out;
      EXPECT_EQ(d.result.status, plain.status) << what;
      EXPECT_EQ(d.doc["status"], plain.status) << what;
      EXPECT_EQ(d.doc["subcommand"], c.args[0]) << what;
      EXPECT_EQ(d.result.err, plain.err) << what;
      // Invalid UTF-8 is replaced in the document; everything else is kept.
      if (plain.out.find('\xff') == std::string::npos) {
        // The card's clock may tick between two runs (getzeptime): then the
        // document holds what a plain run just after it prints.
        const std::string raw = joinedRaw(d.doc);
        if (raw != plain.out) {
          EXPECT_EQ(raw, card.zepctl(c.args).out) << what;
        }
      }
      EXPECT_EQ(schemaViolations(d.doc, c.schema), "") << what;
      // A form that fails, such as getsensors away from Korva 3, is excused from having data but
      // not from the checks above.
      if (plain.status == 0) {
        EXPECT_FALSE(d.doc["data"].is_null()) << what;
        EXPECT_EQ(d.doc["warnings"], Json::array()) << what << d.doc["warnings"].dump();
      }
    }
  }
}

// Expected values come from three places: what the test wrote itself (web01 and the filled log),
// the same fact read through another subcommand, and fixed figures of a new card.
TEST(JsonDocument, ValuesAreTheCardsOwn) {
  for (const std::string &platform : kPlatforms) {
    ZEP_TRACE_ROW(kPlatforms, platform);
    Card card(platform);
    fill(card);
    ASSERT_EQ(card.zepctl({"config", "-g", "ifcZepManagedNodeOs", "-o", "ifcZepMnOsHostname", "web01"}).status, 0)
        << platform;
    // Copied by value, since the document it comes from is gone at the end of the statement. On a
    // const Json, operator[] needs the key to exist and can't insert it.
    const Json sys = runJson(card, {"getsysinfo"}).doc["data"];
    EXPECT_EQ(sys["system"]["host_name"], "web01") << platform;
    EXPECT_EQ(sys["system"]["power_status"], "on") << platform;
    const Json lan = runJson(card, {"getconfig", "-g", "cfgLanNetworking"}).doc["data"]["objects"];
    const Json nic = runJson(card, {"getniccfg"}).doc["data"];
    EXPECT_EQ(nic["ip_address"], lan["cfgNicIpAddress"]["value"]) << platform;
    // The object's value is text while the flag is not, so the flag goes through int: enabled
    // becomes 1 and then "1" before the two are compared.
    EXPECT_EQ(std::to_string(nic["dhcp_enabled"].get<int>()), lan["cfgNicUseDhcp"]["value"]) << platform;
    EXPECT_EQ(sys["zep"]["current_ip_address"], nic["ip_address"]) << platform;

    const Json count = runJson(card, {"getsel", "-i"}).doc["data"]["count"];
    const Json sel = runJson(card, {"getsel"}).doc["data"]["records"];
    // The count from -i and the length of the full listing must agree on 40 + 1 records. Both are
    // fatal checks because sel[1] and sel[40] below are read without a test of the range.
    ASSERT_EQ(count, 41) << platform;
    ASSERT_EQ(sel.size(), 41u) << platform;
    EXPECT_EQ(sel[1]["number"], 2) << platform;
    EXPECT_EQ(sel[1]["severity"], "critical") << platform;
    EXPECT_EQ(sel[1]["fields"]["sensor"], "Voltage") << platform;
    const Json odd = sel[40]["fields"];
    EXPECT_EQ(odd["sensor"], "Event Log") << platform;
    // The control byte comes back as the four characters \x1b and the invalid byte as U+FFFD (ef
    // bf bd). The bar and the double blank must survive, so splitting a line into fields may not
    // cut or trim the description.
    EXPECT_EQ(odd["description"], "left|right  gap \\x1b end \xef\xbf\xbd") << platform;

    const Json zeplog = runJson(card, {"getzeplog"}).doc["data"]["records"];
    // Compared with the listing's own length rather than with 40, so the check doesn't depend on
    // how many records the log holds besides the filled ones.
    EXPECT_EQ(runJson(card, {"getzeplog", "-i"}).doc["data"]["count"], zeplog.size()) << platform;
    EXPECT_EQ(zeplog[0]["fields"]["description"], "ZEP firmware started") << platform;

    const Json user = runJson(card, {"getconfig", "-u", "root"}).doc["data"]["entries"];
    ASSERT_EQ(user.size(), 1u) << platform;
    EXPECT_EQ(user[0]["index"], 1) << platform;
    EXPECT_EQ(user[0]["objects"]["cfgUserAdminUserName"]["value"], "root") << platform;
    // A withheld password keeps its entry: secret is true and the value is null. An empty string
    // would fail here, as it could be taken for a password that is empty.
    const Json password = user[0]["objects"]["cfgUserAdminPassword"];
    EXPECT_EQ(password["secret"], true) << platform;
    EXPECT_TRUE(password["value"].is_null()) << platform;
    const Json security = runJson(card, {"getconfig", "-g", "cfgZepSecurity"}).doc["data"]["objects"];
    EXPECT_EQ(security["cfgZepSecAuthLocalZepEnable"]["read_only"], true) << platform;

    EXPECT_EQ(runJson(card, {"version"}).doc["data"]["version"], ZEPCTL_TEST_VERSION);
    const Json fw = runJson(card, {"fwupdate", "-s"}).doc["data"];
    EXPECT_EQ(fw["state"], 1) << platform;
    EXPECT_EQ(fw["state_word"], "idle") << platform;
  }
}

// The exact readings hold only because the clock is set before the first query; a card left on the
// host's time would give other figures from run to run.
TEST(JsonDocument, SensorsAndThresholdsOnKorva3) {
  Card card("korva3");
  fill(card);
  // The living card's readings at 2026-01-01 00:00 UTC, a default card's seed.
  ASSERT_EQ(card.zepd({"clock", "--state", card.stateDir(), "set", "1767225600"}).status, 0);
  const Json sensors = runJson(card, {"getsensors", "-A", "-E"}).doc["data"]["sensors"];
  ASSERT_EQ(sensors.size(), 7u);
  EXPECT_EQ(sensors[1]["name"], "ZEP 3.3V");
  EXPECT_DOUBLE_EQ(sensors[1]["reading"].get<double>(), 3.31);
  EXPECT_EQ(sensors[1]["unit"], "V");
  EXPECT_DOUBLE_EQ(sensors[1]["thresholds"]["lower"].get<double>(), 3.0);
  EXPECT_DOUBLE_EQ(sensors[1]["thresholds"]["upper"].get<double>(), 3.6);
  // The same seven sensors without the options: a row that carries no limits says so with null
  // thresholds, not with zeros.
  const Json table = runJson(card, {"getsensors"}).doc["data"]["sensors"];
  ASSERT_EQ(table.size(), 7u);
  EXPECT_EQ(table[5]["name"], "Host 3.3V Standby");
  EXPECT_TRUE(table[5]["thresholds"].is_null());
}

// The answer q at the first prompt leaves the listing at 24 of the 41 records, and stopping early
// is no cause for a warning.
TEST(JsonDocument, PagedListingTakesItsAnswersFromStandardInput) {
  Card card("korva3");
  fill(card);
  RunOptions stop;
  stop.input = "q";
  Document d = runJson(card, {"getsel", "-m"}, stop);
  EXPECT_EQ(d.doc["data"]["records"].size(), 24u);
  EXPECT_EQ(d.doc["warnings"], Json::array());
  // The plain run needs the same answer on its input; without it the prompts would go on and the
  // texts would differ.
  EXPECT_EQ(joinedRaw(d.doc), card.zepctl({"getsel", "-m"}, stop).out);
  // At the end of input every prompt goes on: a script gets every record.
  Document all = runJson(card, {"getsel", "-m"});
  EXPECT_EQ(all.doc["data"]["records"].size(), 41u);
  EXPECT_EQ(all.doc["warnings"], Json::array());
}

// One failing command and what both runs must report. libraryStatus is a Json and not an int so
// that null can say there is no such status, as opposed to a number such as 569.
struct FailureCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> fault;  // zepd fault words, empty for none
  int status;
  std::string message;
  Json libraryStatus;
};

TEST(JsonDocument, FailuresCarryTheStatusAndTheErrorText) {
  const std::vector<FailureCase> cases = {
      {"unknown group", {"getconfig", "-g", "nosuch"}, {}, 40, "ERROR: group \"nosuch\" is not found", nullptr},
      {"indexed group without index",
       {"getconfig", "-g", "cfgUserAdmin"},
       {},
       12,
       "ERROR: -i <index> required for indexed group set",
       nullptr},
      {"card being reset",
       {"getsysinfo"},
       {"transport", "569", "--operation", "command"},
       255,
       "zepctl getsysinfo: ERROR - controller is being reset",
       569},
      {"card being reset at set-up",
       {"getconfig", "-g", "cfgLanNetworking"},
       {"transport", "569", "--operation", "object-get"},
       255,
       "The ZEP is currently being reset.  Please retry again later.",
       569},
      {"firmware code",
       {"getsysinfo"},
       {"command", "getsysinfo", "--code", "5", "--reply", "busy\\n"},
       5,
       "zepctl getsysinfo: Firmware: busy",
       nullptr},
  };
  for (const FailureCase &c : cases) {
    // A new card for each case, so a fault added for one can't reach the next.
    Card card("korva3");
    if (!c.fault.empty()) {
      // The fault is put on the card's state directory before either run and has to last through
      // both, because the plain and the --json run are each expected to fail with the same status.
      std::vector<std::string> words = {"fault", "--state", card.stateDir(), "add"};
      words.insert(words.end(), c.fault.begin(), c.fault.end());
      ASSERT_EQ(card.zepd(words).status, 0) << c.name;
    }
    Result plain = card.zepctl(c.args);
    Document d = runJson(card, c.args);
    EXPECT_EQ(d.result.status, c.status) << c.name;
    EXPECT_EQ(plain.status, c.status) << c.name;
    EXPECT_EQ(d.doc["ok"], false) << c.name;
    EXPECT_EQ(d.doc["status"], c.status) << c.name;
    EXPECT_EQ(d.doc["error"]["message"], c.message) << c.name;
    EXPECT_EQ(d.doc["error"]["library_status"], c.libraryStatus) << c.name;
    EXPECT_TRUE(d.doc["data"].is_null()) << c.name;
    EXPECT_EQ(joinedRaw(d.doc), plain.out) << c.name;
    // With data null there is nothing for a subcommand's schema to describe, so the envelope alone
    // is checked.
    EXPECT_EQ(schemaViolations(d.doc, "-"), "") << c.name;
  }
}

// A refused login must still give a full document: the plain run's status and lines, a message
// that is not empty, and no data taken from the card on trust.
TEST(JsonDocument, WrongPasswordOnARemoteCard) {
  ServedCard served("korva4", "right-pass");
  Result plain = served.zepctl({"getsysinfo"}, {}, "wrong-pass");
  Result json = served.zepctl({"getsysinfo"}, {}, "wrong-pass");
  // --json is the first word, before the remote options.
  std::vector<std::string> words = {"--json", "-r", served.address(), "-u", "root", "-p", "wrong-pass", "getsysinfo"};
  json = served.card.zepctl(words);
  Json doc = Json::parse(json.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << json.out;
  EXPECT_NE(plain.status, 0);
  EXPECT_EQ(json.status, plain.status);
  EXPECT_EQ(doc["status"], plain.status);
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(joinedRaw(doc), plain.out);
  EXPECT_EQ(doc["error"]["library_status"], 519) << doc.dump();
  EXPECT_NE(doc["error"]["message"].get<std::string>(), "");
  // Searches the whole serialized document, so the password may appear neither in the message nor
  // in the raw lines nor in any other member.
  EXPECT_EQ(doc.dump().find("wrong-pass"), std::string::npos);
  EXPECT_EQ(schemaViolations(doc, "-"), "");
  // And a right one parses, on the command line or from the environment.
  words[6] = "right-pass";
  Json good = Json::parse(served.card.zepctl(words).out, nullptr, false);
  EXPECT_EQ(good["data"]["zep"]["platform"], "Korva 4");
  // No -p is passed this time, so the password can only come from the environment.
  RunOptions env;
  env.env = {"ZEPCTL_PASSWORD=right-pass"};
  Json fromEnv = Json::parse(
      served.card.zepctl({"--json", "-r", served.address(), "-u", "root", "getsysinfo"}, env).out, nullptr, false);
  EXPECT_EQ(fromEnv["data"]["zep"]["platform"], "Korva 4") << fromEnv.dump();
}

TEST(JsonDocument, SubcommandsWithoutAParserGiveTheirLinesAndNullData) {
  Card card("korva3");
  const std::vector<std::vector<std::string>> cases = {
      {"help"}, {"help", "getsel"}, {"gettracelog", "-c", "2"}, {"getconfig", "-f", "out.cfg"}, {}};
  for (const auto &args : cases) {
    RunOptions in;
    // The relative name out.cfg then resolves inside the card's state directory and not in the
    // directory the tests were started from.
    in.cwd = card.stateDir();
    Result plain = card.zepctl(args, in);
    Document d = runJson(card, args, in);
    EXPECT_EQ(d.result.status, plain.status) << words(args);
    EXPECT_TRUE(d.doc["data"].is_null()) << words(args);
    EXPECT_EQ(d.doc["warnings"], Json::array()) << words(args);
    EXPECT_EQ(joinedRaw(d.doc), plain.out) << words(args);
    // The empty list runs zepctl with --json alone: there is no args[0] to read, and the document
    // must name its subcommand as null.
    EXPECT_EQ(d.doc["subcommand"], args.empty() ? Json(nullptr) : Json(args[0])) << words(args);
    EXPECT_EQ(schemaViolations(d.doc, "-"), "") << words(args);
  }
}

}  // namespace
}  // namespace zeptest::json
