// SPDX-License-Identifier: Apache-2.0
// config end to end on emulated cards: a Korva 3 card written by number and a
// Korva 4 card written by name, with the card's state read straight from its
// store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/row_trace.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// Runs zepctl config against emulated cards and checks the exit status, the printed text and what
// the card holds afterwards. Values are mostly read from card.db with sqlite3 rather than through
// the tool, so a wrong read by getconfig cannot hide a wrong write. The Config fixture gives each
// test a fresh card and a temporary directory, and its tests run on both korva3 and korva4, with
// named() choosing the expectations that differ. Where a command must be refused, an empty
// configChanges() shows that the card logged no write.
const std::string kBlankOut = "\r" + std::string(79, ' ') + "\r";

// One value from the card's state store ("" when the query finds nothing).
std::string query(const Card &card, const std::string &statement) {
  zeptest::RunOptions options;
  options.fastSleep = false;
  Result r = zeptest::run({"/usr/bin/sqlite3", card.file("card.db"), statement}, options);
  // A fatal ASSERT is not possible here, because googletest allows it only in functions that
  // return void; after a failure the caller gets whatever was printed.
  EXPECT_EQ(r.status, 0) << r.err;
  // sqlite3 ends its output with a newline. Just one is removed, so a stored value that ends in a
  // newline of its own keeps it.
  if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.out;
}

// Plain groups are stored under index 0 and entries of indexed groups from 1 up: object(card, 8,
// 3, 2) is the user name of entry 2.
std::string object(const Card &card, int group, int object, int index) {
  return query(card, "SELECT value FROM objects WHERE grp = " + std::to_string(group) +
                         " AND obj = " + std::to_string(object) + " AND idx = " + std::to_string(index));
}

// Secrets live in a table of their own; the same ids looked up through object() give an empty text
// for a password.
std::string secret(const Card &card, int group, int object, int index) {
  return query(card, "SELECT value FROM config_secrets WHERE grp = " + std::to_string(group) +
                         " AND obj = " + std::to_string(object) + " AND idx = " + std::to_string(index));
}

void setObject(const Card &card, int group, int obj, int index, std::string value) {
  // Doubles each single quote for SQL, so it's becomes it''s. With the quote at 2, the insertion
  // leaves quotes at 2 and 3 and the search goes on at 4; starting any earlier would find the
  // moved quote again and the loop would not end.
  for (size_t at = value.find('\''); at != std::string::npos; at = value.find('\'', at + 2)) value.insert(at, "'");
  query(card, "UPDATE objects SET value = '" + value + "' WHERE grp = " + std::to_string(group) +
                  " AND obj = " + std::to_string(obj) + " AND idx = " + std::to_string(index));
}

// Joins the card's log of configuration writes in the order they happened. Without such entries
// group_concat gives NULL, which sqlite3 prints as an empty line, so the result is "".
std::string configChanges(const Card &card) {
  return query(card,
               "SELECT group_concat(text, '|') FROM "
               "(SELECT text FROM zep_log WHERE category = 'config' ORDER BY id)");
}

// The host's exit status for a status of the tool: above 255 it exits 255.
int exitOf(int status) { return status > 255 ? 255 : status; }

// The size test must come first: for a text shorter than end the subtraction would wrap round and
// compare would throw std::out_of_range.
bool endsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// named tells how the card is addressed. It also decides the status of a value the card itself
// refuses: 1 by name, 4 by number.
struct Platform {
  const char *name;
  bool named;
};

class Config : public ::testing::TestWithParam<Platform> {
 protected:
  Card card{GetParam().name};
  zeptest::TempDir dir;

  bool named() const { return GetParam().named; }
  Result config(std::vector<std::string> args) const {
    args.insert(args.begin(), "config");
    return card.zepctl(args);
  }
  Result getconfig(std::vector<std::string> args) const {
    args.insert(args.begin(), "getconfig");
    return card.zepctl(args);
  }
  std::string file(const std::string &name, const std::string &content) const {
    const std::string path = dir.file(name);
    zeptest::writeFile(path, content);
    return path;
  }
};

TEST_P(Config, SingleSetsOfEachType) {
  // Each row names its object twice, by name for the command and by numeric ids for the look into
  // the store. The typed text is expected back unconverted: FALSE stays FALSE and 0x10 stays 0x10.
  struct Case {
    std::string group;
    int index;
    std::string object, value;
    int groupId, objectId;
  } cases[] = {
      {"cfgLanNetworking", 0, "cfgNicEnable", "FALSE", 4, 2},                                // bool
      {"cfgLanNetworking", 0, "cfgNicIpAddress", "10.0.0.7", 4, 3},                          // ipaddr
      {"cfgMonitor", 0, "cfgMonitorBatteryRule", "0x10", 3, 3},                              // uint8
      {"cfgNetTuning", 0, "cfgNetTuningNicMtu", "1400", 15, 2},                              // uint
      {"cfgZepSecurity", 0, "cfgZepSecCsrCountryCode", "GB", 18, 8},                         // str3
      {"cfgSerial", 0, "cfgSerialBaudRate", "9600", 14, 2},                                  // str15
      {"cfgUserAdmin", 2, "cfgUserAdminUserName", "alice", 8, 3},                            // str19
      {"cfgUserAdmin", 2, "cfgUserAdminPageAlphaCustomMsg", "say \"hi\" it's C:\\", 8, 19},  // str31
      {"cfgSerial", 0, "cfgSerialConsoleQuitKey", "^\\", 14, 4},                             // str63
      {"cfgDemandDial", 5, "cfgDemandDialPhoneNumber", "555 0100", 10, 4},                   // str95
      {"cfgRemoteHosts", 0, "cfgRhostsFwUpdatePath", "/images/fw  two.img", 7, 9},           // str254
      {"cfgTraps", 2, "cfgTrapsDestIpAddr", "", 9, 3},                                       // empty anchor frees
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"-g", c.group, "-o", c.object, c.value};
    // Index 0 stands for a plain group, which is written without -i. Otherwise the option goes in
    // behind the group name, giving -g cfgUserAdmin -i 2 -o and so on.
    if (c.index != 0) args.insert(args.begin() + 2, {"-i", std::to_string(c.index)});
    Result r = config(args);
    EXPECT_EQ(r.status, 0) << c.object << ": " << r.out;
    EXPECT_EQ(r.out, "Object value successfully modified\n") << c.object;
    EXPECT_EQ(object(card, c.groupId, c.objectId, c.index), c.value) << c.object;
  }
  Result shown = getconfig({"-g", "cfgLanNetworking"});
  EXPECT_NE(shown.out.find("cfgNicIpAddress=10.0.0.7\n"), std::string::npos) << shown.out;
}

TEST_P(Config, SingleSetRefusals) {
  // The status tells which check refused the command: 33 for a value of the wrong form, 13 for a
  // missing index, 11 and 14 for an unknown group or object, 36 for a read-only object and 6 for a
  // length, such as a password of 21 characters against the limit of 20.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"-g", "cfgLanNetworking", "-o", "cfgNicEnable", "2"},
       33,
       "zepctl config: ERROR: invalid entry, expecting <0 | 1 | TRUE | FALSE>\n\n"},
      {{"-g", "cfgLanNetworking", "-o", "cfgNicIpAddress", ""},
       33,
       "zepctl config: ERROR: invalid IP field, expecting dotted decimal, a.b.c.d format\n\n"},
      {{"-g", "cfgMonitor", "-o", "cfgMonitorBatteryRule", "256"},
       33,
       "zepctl config: ERROR: invalid integer \"256\", only 8 bit, 0-255 is allowed\n\n"},
      {{"-g", "cfgUserAdmin", "-o", "cfgUserAdminUserName", "x"},
       13,
       "ERROR: -i <index> required for indexed group set\n"},
      {{"-g", "cfgLan", "-o", "cfgNicEnable", "1"}, 11, "ERROR: group \"cfgLan\" is not found\n"},
      {{"-g", "cfgLanNetworking", "-o", "cfgNicSpeed", "1"},
       14,
       "ERROR: specified object name \"cfgNicSpeed\" is not valid\n"},
      {{"-g", "cfgCurrentLanNetworking", "-o", "cfgNicCurrentIpAddress", "1.2.3.4"},
       36,
       "ERROR: cannot write to a read only object\n"},
      {{"-g", "cfgUserAdmin", "-i", "2", "-o", "cfgUserAdminPassword", std::string(21, 'p')},
       6,
       "ERROR: password length exceeds max length allowed [20]\n"},
      {{"-g", "cfgTraps", "-i", "2", "-o", "cfgTrapsSnmpCommunity", std::string(257, 'c')},
       6,
       "ERROR: argument exceeds max length\n"},
  };
  // Joins the card's readable values into one text, so a single comparison after the loop shows
  // whether some row changed one of them.
  const std::string before = query(card, "SELECT group_concat(value, '|') FROM objects");
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    Result r = config(c.args);
    EXPECT_EQ(r.status, c.status) << c.out;
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_EQ(query(card, "SELECT group_concat(value, '|') FROM objects"), before) << "nothing was written";
  EXPECT_EQ(configChanges(card), "");

  // 256 characters pass the option scan; the community's type refuses them.
  Result r = config({"-g", "cfgTraps", "-i", "2", "-o", "cfgTrapsSnmpCommunity", std::string(256, 'c')});
  EXPECT_EQ(r.status, 33);
  EXPECT_EQ(r.out, "zepctl config: ERROR: invalid string length of 256, expected up to 31 characters\n\n");
}

TEST_P(Config, PasswordIsSentAsItsDigestAndTakesEffect) {
  Result r = config({"-g", "cfgUserAdmin", "-i", "2", "-o", "cfgUserAdminPassword", "S3cret"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(secret(card, 8, 4, 2), "06EB0FABDAD0479E6AA8359D38671E8A");
  EXPECT_EQ(object(card, 8, 4, 2), "") << "never readable";
  // LIKE ignores the case of ASCII letters and the % signs allow text on both sides, so the typed
  // password must not turn up in a log line in whatever spelling of case.
  EXPECT_EQ(query(card, "SELECT count(*) FROM zep_log WHERE text LIKE '%S3cret%'"), "0");
}

TEST_P(Config, OptionErrorsAndCombinations) {
  const std::string longFile(160, 'f'), longName(256, 'n');
  // Statuses other than 9 come from the option scan. Status 9 with the usage means that the
  // options scanned well but do not fit together: -f with -g, -c or -p without a file, a missing
  // value or one word too many.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // empty: the usage is shown
  } cases[] = {
      {{"-f", longFile}, 2, "ERROR: filename too long\n"},
      {{"-g", longName, "-o", "x", "1"}, 19, "ERROR: groupname too long\n"},
      {{"-g", "cfgTraps", "-o", longName, "1"}, 20, "ERROR: objectname too long\n"},
      {{"-g", "cfgTraps", "-i", "17", "-o", "cfgTrapsEnable", "1"}, 7, "ERROR: index must be between 1-16\n"},
      {{"-g", "cfgTraps", "-i", "0", "-o", "cfgTrapsEnable", "1"}, 7, "ERROR: index must be between 1-16\n"},
      {{"-x", "-g", "cfgTraps"}, 8, "zepctl config: ERROR: illegal option -- x\nERROR: unknown option, or argument\n"},
      {{"-g"}, 8, "zepctl config: ERROR: option requires an argument -- g\nERROR: unknown option, or argument\n"},
      // Several bad options: the last one's message and status.
      {{"-i", "17", "-f", longFile}, 2, "ERROR: filename too long\n"},
      {{"-f", longFile, "-i", "17"}, 7, "ERROR: index must be between 1-16\n"},
      {{"-f", "x.ini", "-g", "cfgTraps"}, 9, ""},
      {{"-c"}, 9, ""},
      {{"-c", "-g", "cfgTraps", "-i", "1", "-o", "cfgTrapsEnable", "1"}, 9, ""},
      {{"-p", "-g", "cfgTraps", "-i", "1", "-o", "cfgTrapsEnable", "1"}, 9, ""},
      {{"-g", "cfgTraps", "-i", "1", "-o", "cfgTrapsEnable"}, 9, ""},
      {{"-g", "cfgTraps", "-i", "1", "-o", "cfgTrapsEnable", "1", "0"}, 9, ""},
      {{"-i", "1", "1"}, 9, ""},
      {{"-g", "cfgTraps", "1"}, 9, ""},
      {{}, 9, ""},
  };
  for (const Case &c : cases) {
    Result r = config(c.args);
    // c.args[0] exists only when the row has arguments, hence the test for the empty row.
    SCOPED_TRACE(c.args.empty() ? "none" : c.args[0].substr(0, 8) + " -> " + std::to_string(c.status));
    EXPECT_EQ(r.status, c.status);
    if (c.out.empty()) {
      EXPECT_EQ(r.out.rfind("\nUsage:\n\nzepctl config [-f<filename>]", 0), 0u) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
  }
  EXPECT_EQ(configChanges(card), "");
  // -i takes the digits and ignores what follows; -s and -w change nothing.
  Result r = config({"-s", "-w", "-g", "cfgTraps", "-i", "3rd", "-o", "cfgTrapsEnable", "1"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The write went to entry 3, so "3rd" was read as 3.
  EXPECT_EQ(object(card, 9, 4, 3), "1");
  // Words after the options are ignored with -f, and so is -o.
  const std::string path = file("one.ini", "[cfgOobSnmp]\ncfgOobSnmpTrapsEnable=0\n");
  r = config({"-f", path, "-o", "cfgNicEnable", "extra", "words"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(object(card, 12, 2, 0), "0");
}

// The file names users without an index, and the tool has to find their entries. dave is on the
// card at 4 and is updated there. erin is new and gets entry 2, because root holds 1 and carl
// holds 3.
TEST_P(Config, FileWithAnExistingAndANewUser) {
  setObject(card, 8, 3, 4, "dave");
  setObject(card, 8, 3, 3, "carl");
  const std::string path = file("users.ini",
                                "[cfgUserAdmin]\n"
                                "cfgUserAdminUserName=dave\n"
                                "cfgUserAdminPrivilege=0x3\n"
                                "\n"
                                "[cfgUserAdmin]\n"
                                "cfgUserAdminUserName=erin\n"
                                "cfgUserAdminPassword=erinpw\n"
                                "cfgUserAdminPrivilege=0x1\n");
  Result r = config({"-f", path});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(kBlankOut + "Validating: [cfgUserAdmin] cfgUserAdminUserName"), std::string::npos);
  EXPECT_NE(r.out.find(kBlankOut + "Configuring: [cfgUserAdmin] cfgUserAdminPrivilege"), std::string::npos);
  EXPECT_TRUE(endsWith(r.out, "Configuration completed\n")) << r.out;
  EXPECT_EQ(object(card, 8, 5, 4), "0x3");
  EXPECT_EQ(object(card, 8, 3, 2), "erin") << "the lowest free entry";
  EXPECT_EQ(object(card, 8, 5, 2), "0x1");
  EXPECT_EQ(secret(card, 8, 4, 2), "38C56B7A925824E2C286357D00AB2C57");
  // The log also fixes the order of the writes: the new entry gets its user name first, which
  // claims it, then its password and privilege in file order.
  EXPECT_EQ(configChanges(card),
            "configuration changed: cfgUserAdmin cfgUserAdminPrivilege index 4|"
            "configuration changed: cfgUserAdmin cfgUserAdminUserName index 2|"
            "configuration changed: cfgUserAdmin cfgUserAdminPassword index 2|"
            "configuration changed: cfgUserAdmin cfgUserAdminPrivilege index 2")
      << "the existing entry's user name is not rewritten";
  EXPECT_NE(zeptest::readFile(path).find("erinpw"), std::string::npos) << "without -p the file stays";
}

TEST_P(Config, NoFreeEntryStopsTheApply) {
  // With root in entry 1 this fills all 16 entries, so the new name matches no user and finds no
  // free place.
  for (int i = 2; i <= 16; ++i) setObject(card, 8, 3, i, "user" + std::to_string(i));
  const std::string path = file("u.ini", "[cfgUserAdmin]\ncfgUserAdminUserName=newbie\n");
  Result r = config({"-f", path});
  // 1006 does not fit in a process exit status, so 255 is expected here.
  EXPECT_EQ(r.status, exitOf(1006));
  EXPECT_EQ(r.out.find("Configuration completed"), std::string::npos);
  EXPECT_EQ(configChanges(card), "");
}

TEST_P(Config, BadThirdKeyWritesNothing) {
  const std::string path = file("bad.ini",
                                "[cfgLanNetworking]\n"
                                "cfgNicEnable=1\n"
                                "cfgNicIpAddress=10.0.0.9\n"
                                "cfgNicSpeed=100\n");
  const std::string ending = kBlankOut + "Problem exists on line 4 of config file\n" + kBlankOut +
                             "ERROR - Invalid object name specified \"cfgNicSpeed\"\n";
  Result test = config({"-f", path, "-c"});
  // 1004 is seen as 255, like the tool's other statuses above 255; it is the text checked next
  // that tells this failure from those.
  EXPECT_EQ(test.status, exitOf(1004));
  EXPECT_TRUE(endsWith(test.out, ending)) << test.out;
  // With -c the progress text reads "Validating [", without the colon that an apply prints in
  // "Validating: [".
  EXPECT_NE(test.out.find(kBlankOut + "Validating [cfgLanNetworking] cfgNicIpAddress"), std::string::npos);

  Result apply = config({"-f", path});
  EXPECT_EQ(apply.status, exitOf(1004));
  EXPECT_TRUE(endsWith(apply.out, ending)) << apply.out;
  EXPECT_EQ(apply.out.find("Configuring"), std::string::npos);
  EXPECT_NE(object(card, 4, 3, 0), "10.0.0.9");
  EXPECT_EQ(configChanges(card), "");

  const std::string good = file("good.ini", "[cfgLanNetworking]\ncfgNicEnable=1\n");
  Result ok = config({"-f", good, "-c"});
  EXPECT_EQ(ok.status, 0) << ok.out;
  // The success text of -c ends without a newline, so endsWith must not expect one.
  EXPECT_TRUE(endsWith(ok.out, kBlankOut + "Configuration file validated successfully")) << ok.out;
  EXPECT_EQ(configChanges(card), "") << "-c writes nothing";
}

TEST_P(Config, BadValuesInAFileAreFoundBeforeWriting) {
  // The first section is valid on purpose: an empty change log then shows that a good key ahead of
  // the bad one was held back too.
  const std::string path = file("v.ini",
                                "[cfgOobSnmp]\ncfgOobSnmpTrapsEnable=0\n"
                                "[cfgLanNetworking]\ncfgNicEnable=maybe\n");
  // By name the card refuses it too, and its code replaces the local refusal.
  Result r = config({"-f", path});
  EXPECT_EQ(r.status, named() ? 1 : exitOf(1004)) << r.out;
  // The line number is reported only when the tool's own check has the last word. On korva4 the
  // card's refusal takes over and the line is not named, although the explanation at the end is
  // the same.
  EXPECT_EQ(r.out.find("Problem exists on line 4 of config file\n") != std::string::npos, !named()) << r.out;
  EXPECT_TRUE(endsWith(r.out, "invalid entry, expecting <0 | 1 | TRUE | FALSE>\n\n")) << r.out;
  EXPECT_EQ(configChanges(card), "");
}

TEST_P(Config, ApplyThatFailsHalfWayKeepsWhatWasWrittenAndTheFile) {
  // Keys of indexed groups are tested by the card only as they are written.
  const std::string content =
      "[cfgLanNetworking]\n"
      "cfgNicIpAddress=10.0.0.42\n"
      "[cfgUserAdmin]\n"
      "cfgUserAdminUserName=frank\n"
      "cfgUserAdminPassword=frankpw\n"
      "cfgUserAdminType=300\n";
  const std::string path = file("half.ini", content);
  Result r = config({"-f", path, "-p"});
  EXPECT_EQ(r.status, named() ? 1 : 4) << r.out;
  EXPECT_EQ(r.out.find("Configuration completed"), std::string::npos);
  // Keys are written in file order and nothing is rolled back: the address and the new user in
  // entry 2 stay, while the refused cfgUserAdminType ends the run.
  EXPECT_EQ(object(card, 4, 3, 0), "10.0.0.42");
  EXPECT_EQ(object(card, 8, 3, 2), "frank");
  EXPECT_EQ(zeptest::readFile(path), content) << "-p removes nothing after a failure";
}

TEST_P(Config, RemovingSecretsKeepsEveryOtherByteAndTheMode) {
  const std::string longComment = "# " + std::string(300, '=') + "\n";
  // The text mixes what a careless rewrite would lose: CRLF and LF line ends, a leading tab, a
  // comment line of over 300 characters, spaces around an equals sign, an empty line and a last
  // line without a newline.
  const std::string before =
      "; a backup\r\n"
      "[cfgUserAdmin]\r\n"
      "cfgUserAdminUserName=root\r\n" +
      longComment +
      "cfgUserAdminPassword = NewRoot9pw ; typed by hand\r\n"
      "\tcfgUserAdminPrivilege=0x000001ff\r\n"
      "\n"
      "[cfgDialinUsers]\n"
      "cfgDialinUsrPppUserName=ppp1\n"
      "cfgDialinUsrPppUserPassword=dialpw\n"
      "cfgDialinUsrCallbackType=0";
  // This is the same text without its two password lines. The comment behind the first password
  // goes with its line.
  const std::string after =
      "; a backup\r\n"
      "[cfgUserAdmin]\r\n"
      "cfgUserAdminUserName=root\r\n" +
      longComment +
      "\tcfgUserAdminPrivilege=0x000001ff\r\n"
      "\n"
      "[cfgDialinUsers]\n"
      "cfgDialinUsrPppUserName=ppp1\n"
      "cfgDialinUsrCallbackType=0";
  const std::string path = file("secrets.ini", before);
  // 0604 is not a mode a new file gets under the usual umask, so a rewritten file that lost the
  // original mode would be noticed.
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  Result r = config({"-f", path, "-p"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The two messages run together because the validation text has no newline of its own.
  EXPECT_TRUE(endsWith(r.out, kBlankOut + "Configuration file validated successfullyConfiguration completed\n"))
      << r.out;
  EXPECT_EQ(zeptest::readFile(path), after);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask keeps the permission, set-id and sticky bits and drops the file type, which st_mode
  // holds as well.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(secret(card, 8, 4, 1), "D293A1062973650651A3B9A35C2AB88D");
  // The dial-in password is stored as typed, unlike the user password above, which arrives as a
  // digest.
  EXPECT_EQ(secret(card, 11, 4, 1), "dialpw") << "the first free dial-in entry";

  // Nothing secret: the file is left alone and only the completion shows.
  const std::string plain = "[cfgOobSnmp]\ncfgOobSnmpTrapsEnable=1\n";
  const std::string plainPath = file("plain.ini", plain);
  r = config({"-f", plainPath, "-p"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("validated successfully"), std::string::npos);
  EXPECT_TRUE(endsWith(r.out, "Configuration completed\n"));
  EXPECT_EQ(zeptest::readFile(plainPath), plain);
}

TEST_P(Config, LongLinesAndUnreadableFiles) {
  // A comment line longer than a record still counts as one line; a key
  // whose value would be cut is refused with its line, before anything is written.
  const std::string path = file("long.ini",
                                "[cfgOobSnmp]\n"
                                "; " +
                                    std::string(400, 'x') +
                                    "\n"
                                    "cfgOobSnmpTrapsEnable=0\n"
                                    "[cfgRemoteHosts]\n"
                                    "cfgRhostsFwUpdatePath=" +
                                    std::string(300, 'p') + "\n");
  // The empty mode stands for a plain apply. It is left out of the arguments, since an empty word
  // would still be passed on as one.
  for (const char *mode : {"", "-c"}) {
    std::vector<std::string> args = {"-f", path};
    if (*mode != '\0') args.push_back(mode);
    Result r = config(args);
    EXPECT_EQ(r.status, exitOf(1001)) << mode;
    // The lines are a header, the long comment, a key, a second header and the overlong path,
    // which makes 5. A comment counted once per piece read would push the number higher.
    EXPECT_NE(r.out.find("Problem exists on line 5 of config file\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ERROR - Name or value longer than 255 characters\n"), std::string::npos) << r.out;
  }
  EXPECT_EQ(configChanges(card), "");

  const std::string counted = file("counted.ini",
                                   "[cfgOobSnmp]\n"
                                   "; " +
                                       std::string(400, 'x') +
                                       "\n"
                                       "cfgOobSnmpTrapsEnable=7\n");
  Result r = config({"-f", counted, "-c"});
  EXPECT_EQ(r.status, named() ? 1 : exitOf(1004));
  EXPECT_EQ(r.out.find("Problem exists on line 3 of config file\n") != std::string::npos, !named()) << r.out;

  const std::string missing = dir.file("missing.ini");
  for (const char *mode : {"", "-c"}) {
    std::vector<std::string> args = {"-f", missing};
    if (*mode != '\0') args.push_back(mode);
    Result m = config(args);
    EXPECT_EQ(m.status, exitOf(1000)) << mode;
    EXPECT_NE(m.out.find("Unable to open specified file: " + missing + "\n"), std::string::npos) << m.out;
  }
}

TEST_P(Config, BackupRestoresAnEqualCard) {
  setObject(card, 8, 3, 2, "bobby");
  setObject(card, 8, 3, 3, "carol");
  setObject(card, 9, 3, 1, "192.0.2.10");
  // The single quote, double quotes and backslashes have to survive being written to the backup
  // and read back from it.
  setObject(card, 9, 5, 1, "it's \"ours\" \\o/");
  const std::string a = dir.file("a.ini"), b = dir.file("b.ini");
  ASSERT_EQ(getconfig({"-f", a}).status, 0);

  // Change the card: plain values, an entry's values, and a user freed
  // (restored into the same entry, now the lowest free one).
  for (std::vector<std::string> change : std::vector<std::vector<std::string>>{
           {"-g", "cfgLanNetworking", "-o", "cfgNicIpAddress", "10.9.9.9"},
           {"-g", "cfgSerial", "-o", "cfgSerialConsoleQuitKey", "~."},
           {"-g", "cfgUserAdmin", "-i", "2", "-o", "cfgUserAdminPrivilege", "0x0"},
           {"-g", "cfgTraps", "-i", "1", "-o", "cfgTrapsSnmpCommunity", "other"},
           {"-g", "cfgUserAdmin", "-i", "3", "-o", "cfgUserAdminUserName", ""},
           {"-g", "cfgZepTuning", "-o", "cfgZepTuneHostVncPort", "5999"},
       }) {
    Result r = config(change);
    ASSERT_EQ(r.status, 0) << change[3] << ": " << r.out;
  }
  ASSERT_EQ(getconfig({"-f", b}).status, 0);
  // Without this check, changes that never reached the card would let the final comparison succeed
  // although nothing had been restored.
  ASSERT_NE(zeptest::readFile(b), zeptest::readFile(a)) << "the card was changed";

  Result restore = config({"-f", a});
  ASSERT_EQ(restore.status, 0) << restore.out;
  // The second backup goes over b.ini, so the last comparison sees the restored card. Passwords
  // play no part in it, because a backup lists them without a value.
  ASSERT_EQ(getconfig({"-f", b}).status, 0);
  EXPECT_EQ(zeptest::readFile(b), zeptest::readFile(a));
}

INSTANTIATE_TEST_SUITE_P(Platforms, Config, ::testing::Values(Platform{"korva3", false}, Platform{"korva4", true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
