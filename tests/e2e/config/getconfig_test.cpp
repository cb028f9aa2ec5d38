// SPDX-License-Identifier: Apache-2.0
// getconfig end to end on emulated cards: a Korva 3 card read by number and a
// Korva 4 card read by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// Runs zepctl getconfig against emulated cards and checks the exit status, the printed text and
// the backup file. The Getconfig fixture gives each test a card of its own, and its tests run on
// both korva3 and korva4, with named() choosing between the expected texts where the two differ. A
// test that needs users or faults first puts them straight into card.db with sqlite3, without
// going through the tool. The last test needs one card only and walks a table of option errors.
const std::string kBlankOut = "\r" + std::string(79, ' ') + "\r";

// Runs a statement on the card's state store.
void sql(const Card &card, const std::string &statement) {
  zeptest::RunOptions options;
  options.fastSleep = false;
  Result r = zeptest::run({"/usr/bin/sqlite3", card.file("card.db"), statement}, options);
  // ASSERT_EQ returns from this helper only, which must be void for that; the calling test is
  // marked as failed but runs on.
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// Sets a value as the card itself keeps it.
void setObject(const Card &card, int group, int object, int index, const std::string &value) {
  // The UPDATE adds no row, so the group, object and index must already be in the store. The value
  // is placed between single quotes as it stands and must not hold one itself.
  sql(card, "UPDATE objects SET value = '" + value + "' WHERE grp = " + std::to_string(group) +
                " AND obj = " + std::to_string(object) + " AND idx = " + std::to_string(index) + ";");
}

// Object 3 of group 8 is cfgUserAdminUserName. Giving it a name is enough for getconfig to treat
// the entry as used; the entry's other values stay as the card has them.
void addUser(const Card &card, int index, const std::string &name) { setObject(card, 8, 3, index, name); }

// named is true for the card that describes its groups by name and false for the one read by
// number.
struct Platform {
  const char *name;
  bool named;
};

class Getconfig : public ::testing::TestWithParam<Platform> {
 protected:
  // googletest sets the parameter before it builds the fixture, so GetParam() can be used in a
  // member initializer.
  Card card{GetParam().name};
  bool named() const { return GetParam().named; }
  // args is a copy, so putting the subcommand in front leaves the caller's list alone.
  Result getconfig(std::vector<std::string> args) const {
    args.insert(args.begin(), "getconfig");
    return card.zepctl(args);
  }
};

TEST_P(Getconfig, ShowsAGroup) {
  Result r = getconfig({"-g", "cfgLanNetworking"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string net = named() ? "192.168.0." : "192.168.20.";
  EXPECT_EQ(r.out, "cfgNicEnable=1\ncfgNicIpAddress=" + net +
                       "120\ncfgNicNetmask=255.255.255.0\n"
                       "cfgNicGateway=" +
                       net + "1\ncfgNicUseDhcp=" + (named() ? "1" : "0") + "\n");

  r = getconfig({"-g", "cfgZepSecurity"});
  // The newline in front ties the match to the start of a line, so the "# " prefix is checked as
  // well.
  EXPECT_NE(r.out.find("\n# cfgZepSecAuthLocalZepEnable=0x01\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Capabilities"), std::string::npos);

  r = getconfig({"-g", "mngZepControl"});
  EXPECT_EQ(r.out, "Specified group has no viewable objects\n");
  EXPECT_EQ(r.status, 0);

  // By number the unnamed objects of idZepInfo end the list before idZepMisc;
  // a card that describes itself by name does not list them.
  r = getconfig({"-g", "idZepInfo"});
  // Comparing the search result with named() checks both directions: idZepMisc must be there on
  // korva4 and must be missing on korva3.
  EXPECT_EQ(r.out.find("idZepMisc=") != std::string::npos, named()) << r.out;
  EXPECT_NE(r.out.find(named() ? "# idZepType=0x05\n" : "# idZepType=0x03\n"), std::string::npos);
}

TEST_P(Getconfig, ShowsAnEntryAndAUser) {
  addUser(card, 3, "bobby");
  Result one = getconfig({"-g", "cfgUserAdmin", "-i", "1"});
  EXPECT_EQ(one.status, 0);
  // rfind with position 0 can match only at the very start, which makes it a starts-with test;
  // what follows the privilege line is left open.
  EXPECT_EQ(one.out.rfind("# cfgUserAdminIndex=1\ncfgUserAdminUserName=root\n"
                          "cfgUserAdminPrivilege=0x000001ff\n",
                          0),
            0u)
      << one.out;
  EXPECT_EQ(one.out.find("Password"), std::string::npos) << "secrets are never shown";

  // A lookup by user name must print exactly what -g with the matching index prints.
  EXPECT_EQ(getconfig({"-u", "root"}).out, one.out);
  EXPECT_EQ(getconfig({"-u", "ro"}).out, one.out) << "the beginning of a name finds it";
  Result bob = getconfig({"-u", "bo"});
  EXPECT_EQ(bob.status, 0);
  EXPECT_EQ(bob.out.rfind("# cfgUserAdminIndex=3\ncfgUserAdminUserName=bobby\n", 0), 0u) << bob.out;
  EXPECT_EQ(bob.out, getconfig({"-g", "cfgUserAdmin", "-i", "3"}).out);

  // Matching goes one way: "bo" finds "bobby", but "bobbyx" is longer than the stored name and
  // finds nothing.
  Result none = getconfig({"-u", "bobbyx"});
  EXPECT_EQ(none.status, 23);
  EXPECT_EQ(none.out, "ERROR: username \"bobbyx\" is not found\n");
}

TEST_P(Getconfig, ListsTheGroups) {
  Result r = getconfig({"-h"});
  EXPECT_EQ(r.status, 0);
  std::string names =
      "idZepInfo\nmngZepControl\ncfgMonitor\ncfgLanNetworking\ncfgCurrentLanNetworking\n"
      "cfgDialupNetworking\ncfgRemoteHosts\ncfgUserAdmin\ncfgTraps\ncfgDemandDial\ncfgDialinUsers\n"
      "cfgSessionManagement\ncfgSerial\ncfgNetTuning\ncfgOobSnmp\ncfgZepTuning\n"
      "ifcZepManagedNodeOs\ncfgZepSecurity\n";
  EXPECT_EQ(r.out, named() ? "\nAvailable ZEP Configuration Groups:\n\n" + names : names);

  Result late = getconfig({"-i", "17", "-h"});
  EXPECT_EQ(late.status, 0) << "-h after a failing option replaces its status";
  EXPECT_EQ(late.out, r.out);
  // Options take effect from left to right: the list is printed first, then the bad index adds its
  // message and sets status 7.
  Result early = getconfig({"-h", "-i", "17"});
  EXPECT_EQ(early.status, 7);
  EXPECT_EQ(early.out, r.out + "ERROR: index must be between 1-16\n");
}

TEST_P(Getconfig, GroupAndIndexFailures) {
  Result r = getconfig({"-g", "cfgUserAdmin"});
  EXPECT_EQ(r.status, 12);
  EXPECT_EQ(r.out, "ERROR: -i <index> required for indexed group set\n");

  r = getconfig({"-g", "cfgNoSuchGroup"});
  EXPECT_EQ(r.status, 40);
  EXPECT_EQ(r.out, named() ? "ERROR: specified group \"cfgNoSuchGroup\" is not valid\n"
                           : "ERROR: group \"cfgNoSuchGroup\" is not found\n");

  // A plain group read with an index is asked for as given; the card refuses.
  r = getconfig({"-g", "cfgLanNetworking", "-i", "3"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out.rfind(kBlankOut, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Specified group has no viewable objects\n"), std::string::npos);
  EXPECT_EQ(r.out.find("cfgNicEnable"), std::string::npos);
}

TEST_P(Getconfig, BackupOfUsersOneAndThree) {
  addUser(card, 3, "bobby");
  // A user name of "0" marks an unused entry just as an empty one does, so entry 5 must not reach
  // the backup.
  addUser(card, 5, "0");
  zeptest::TempDir dir;
  const std::string path = dir.file("backup.ini");
  Result r = getconfig({"-f", path});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("Generating configuration file, please wait...\n", 0), 0u);
  EXPECT_NE(r.out.find(kBlankOut + "\r[cfgUserAdmin]"), std::string::npos);
  EXPECT_NE(r.out.find("Configuration file created successfully\n"), std::string::npos);

  const std::string file = zeptest::readFile(path);
  EXPECT_EQ(file.rfind(named() ? "[idZepInfo]\n#idZepType=0x05\n" : "[idZepInfo]\n#idZepType=0x03\n", 0), 0u) << file;
  const std::string first =
      "[cfgUserAdmin]\n#cfgUserAdminIndex=1\ncfgUserAdminUserName=root\n"
      "#cfgUserAdminPassword=\ncfgUserAdminPrivilege=0x000001ff\n";
  const std::string third =
      "[cfgUserAdmin]\n#cfgUserAdminIndex=3\ncfgUserAdminUserName=bobby\n"
      "#cfgUserAdminPassword=\n";
  size_t at1 = file.find(first), at3 = file.find(third);
  ASSERT_NE(at1, std::string::npos) << file;
  ASSERT_NE(at3, std::string::npos) << file;
  EXPECT_LT(at1, at3);
  // The next section after the first must be the one at at3. Were entry 2 written too, its header
  // would lie between them and the positions would differ.
  EXPECT_EQ(file.find("[cfgUserAdmin]", at1 + 1), at3) << "entry 5 (\"0\") and the unused ones are left out";
  EXPECT_EQ(file.find("[cfgUserAdmin]", at3 + 1), std::string::npos);
  EXPECT_EQ(file.find("[cfgTraps]"), std::string::npos);
  EXPECT_NE(file.find("\n#cfgZepSecAuthLocalZepEnable=0x01\n"), std::string::npos);
  // A secret is still listed, but as a commented-out key with no value.
  EXPECT_NE(file.find("\n#cfgZepTuneGenericFtpPasswd=\n"), std::string::npos);
  EXPECT_LT(file.find("[cfgNetTuning]"), file.find("[cfgOobSnmp]"));
}

TEST_P(Getconfig, FailedBackupWritesNothing) {
  zeptest::TempDir dir;
  const std::string path = dir.file("backup.ini");
  // The target has content beforehand, so the final check can tell an untouched file from one that
  // was emptied, replaced or removed.
  zeptest::writeFile(path, "kept\n");
  // Every whole-group read of cfgUserAdmin fails on the link.
  sql(card, "INSERT INTO faults (kind, target, code) VALUES ('object-status', '8.0', 515);");
  if (named()) {
    // By name the entries are read with getoid: any failure there stops the backup.
    sql(card,
        "INSERT INTO faults (kind, target, code, reply) "
        "VALUES ('command', 'getoid -g cfgUserAdmin -i 1', 3, 'busy');");
  }
  Result r = getconfig({"-f", path});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out.find("created successfully"), std::string::npos) << r.out;
  EXPECT_EQ(zeptest::readFile(path), "kept\n");
}

// The platform names serve as test name suffixes; googletest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Platforms, Getconfig, ::testing::Values(Platform{"korva3", false}, Platform{"korva4", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GetconfigOptions, ErrorsAndCombinations) {
  Card card("korva3");
  const std::string longFile(160, 'f'), longName(256, 'n');
  // Rows with several options show how errors combine. A file name of 159 characters passes and
  // only the later one of 160 fails; -i 17 followed by an overlong group name ends with 6, the
  // status of the later option, and prints only that option's message.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // empty: the usage is shown
  } cases[] = {
      {{"-f", longFile}, 2, "ERROR: filename too long\n"},
      {{"-f", std::string(159, 'f'), "-i", "1", "-f", longFile}, 2, "ERROR: filename too long\n"},
      {{"-g", longName}, 6, "ERROR: excessive length for group name\n"},
      {{"-u", longName}, 6, "ERROR: excessive length for user name\n"},
      {{"-g", "cfgUserAdmin", "-i", "0"}, 7, "ERROR: index must be between 1-16\n"},
      {{"-g", "cfgUserAdmin", "-i", "17"}, 7, "ERROR: index must be between 1-16\n"},
      {{"-g", "cfgUserAdmin", "-i", "one"}, 7, "ERROR: index must be between 1-16\n"},
      {{"-i", "17", "-g", longName}, 6, "ERROR: excessive length for group name\n"},
      {{"-x"}, 8, "zepctl getconfig: ERROR: illegal option -- x\nERROR: unknown option, or argument\n"},
      {{"-g"}, 8, "zepctl getconfig: ERROR: option requires an argument -- g\nERROR: unknown option, or argument\n"},
      {{}, 9, ""},
      {{"-p"}, 9, ""},
      {{"-i", "1"}, 9, ""},
      {{"-g", "cfgSerial", "-f", "x.ini"}, 9, ""},
      {{"-u", "root", "-f", "x.ini"}, 9, ""},
      {{"-u", "root", "-g", "cfgSerial"}, 9, ""},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"getconfig"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The row without arguments leaves only "getconfig" in args, so args[1] may be read only after
    // the size test.
    SCOPED_TRACE(args.size() > 1 ? args[1].substr(0, 12) + " " + std::to_string(c.status) : "none");
    Result r = card.zepctl(args);
    EXPECT_EQ(r.status, c.status);
    if (c.out.empty()) {
      EXPECT_EQ(r.out.rfind("\nUsage:\n\n", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("save ZEP configuration info to file"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
  }
  // Three rows pair -f x.ini with -g or -u; they must be refused before the file is created.
  EXPECT_FALSE(std::filesystem::exists("x.ini"));
}

}  // namespace
