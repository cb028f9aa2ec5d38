// SPDX-License-Identifier: Apache-2.0
// What getconfig shows of a group and writes to a configuration file, against
// a scripted card whose objects under numbered access are given per entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fake_card.h"
#include "support/process.h"

namespace {

using cfgtest::FakeCard;
using zeptest::Output;

// Whole-group replies for every group of the built-in tables: each value is the
// object's name and the entry ("name.index"), constants their key; cfgUserAdmin
// entries in `users` are in use with user names user<i>.
void seed(FakeCard &card, const std::set<int> &users) {
  // The walk ends at group id 0. A group without entries gets one reply at index 0, an indexed one
  // gets replies from 1 to `indexMax`.
  for (const SpcmpGroupDesc *g = groupTbl; g->groupId != 0; ++g) {
    int entries = g->indexMax == 0 ? 0 : g->indexMax;
    for (int index = entries == 0 ? 0 : 1; index <= entries; ++index) {
      bool inUse = g->groupId == 8 && users.count(index) > 0;
      std::string reply;
      for (const SpcmpObjectDesc *o = g->objects; o->objectId != 0; ++o) {
        // Values name their origin, so a mixed-up object or entry shows in the output:
        // cfgNicEnable reads "cfgNicEnable.0", and the phone number of dial entry 2 reads
        // "cfgDemandDialPhoneNumber.2".
        std::string value = o->kind == KIND_CONSTANT ? o->key
                            : o->kind == KIND_INDEX  ? std::to_string(index)
                                                     : std::string(o->name) + "." + std::to_string(index);
        // The anchor object decides whether an entry is in use. Unused entries get an empty text
        // when odd and "0" when even, so both forms are tried: with users {1, 3}, entry 2 has "0"
        // and entry 5 has "". The anchor is also stored under its own number because it is read
        // alone as well as within the group.
        if (g->indexMax && o->objectId == g->anchorObjectId) {
          value = inUse ? "user" + std::to_string(index) : (index % 2 ? "" : "0");
          card.objects[{g->groupId, o->objectId, index}] = {value};
        }
        reply += value + "\r";
      }
      card.objects[{g->groupId, 0, index}] = {reply};
    }
  }
}

// Finds the section with this header, `nth` counting from 0, and returns "" when there are fewer,
// which the tests use to prove absence. The text runs through the line end of its last line but
// leaves out the empty line that separates sections; the last section runs to the end of the file.
std::string sectionOf(const std::string &file, const std::string &header, int nth = 0) {
  size_t at = 0;
  for (int i = 0; i <= nth; ++i) {
    at = file.find("[" + header + "]\n", i == 0 ? 0 : at + 1);
    if (at == std::string::npos) return "";
  }
  size_t end = file.find("\n\n", at);
  return file.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// Every test gets a new fixture object, so scripted answers do not carry over from one test to the
// next.
class GetconfigNumbered : public ::testing::Test {
 protected:
  FakeCard card;
  zeptest::TempDir dir;
};

// Three treatments are told apart: plain "name=value", the same behind "# " as for an entry's
// index or the current network values, and no line at all, as for cfgNicCapabilities. In
// cfgDemandDial the address is "0" because entry 2 is even and seeded as unused; displaying a
// group does not depend on the entry being in use.
TEST_F(GetconfigNumbered, ShowsConfigurationObjectsOnly) {
  seed(card, {1});
  struct Case {
    const char *group;
    int index;
    std::string out;
  } cases[] = {
      {"cfgLanNetworking", 0,
       "cfgNicEnable=cfgNicEnable.0\ncfgNicIpAddress=cfgNicIpAddress.0\n"
       "cfgNicNetmask=cfgNicNetmask.0\ncfgNicGateway=cfgNicGateway.0\ncfgNicUseDhcp=cfgNicUseDhcp.0\n"},
      {"cfgCurrentLanNetworking", 0,
       "# cfgNicCurrentIpAddress=cfgNicCurrentIpAddress.0\n# cfgNicCurrentNetmask=cfgNicCurrentNetmask.0\n"
       "# cfgNicCurremtGateway=cfgNicCurremtGateway.0\n"
       "# cfgNicCurrentDhcpWasUsed=cfgNicCurrentDhcpWasUsed.0\n"},
      // The first unnamed object ends the list: idZepMisc is never reached.
      {"idZepInfo", 0,
       "# idZepType=0x04\n# idZepProductInfo=idZepProductInfo.0\n"
       "# idZepDescriptionInfo=idZepDescriptionInfo.0\n# idZepVersionInfo=idZepVersionInfo.0\n"
       "idZepName=idZepName.0\n# idPcmciaInfo=idPcmciaInfo.0\n"},
      {"mngZepControl", 0, "Specified group has no viewable objects\n"},
      {"cfgDemandDial", 2,
       "# cfgDemainDialIndex=2\ncfgDemandDialIpAddr=0\ncfgDemandDialPhoneNumber=cfgDemandDialPhoneNumber.2\n"
       "cfgDemandDialPppUserName=cfgDemandDialPppUserName.2\ncfgAuthType=cfgAuthType.2\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.group);
    // A new `Output` for each case keeps one group's text out of the next comparison.
    Output out;
    EXPECT_EQ(getconfigDisplayGroup(c.group, c.index), 0);
    EXPECT_EQ(out.text(), c.out);
  }
  Output out;
  getconfigDisplayGroup("cfgZepSecurity", 0);
  // The line ends in the pattern pin both sides: the first object starts its line with "# ", and
  // the one right after it starts without.
  EXPECT_NE(out.text().find("\n# cfgZepSecAuthLocalZepEnable=0x01\ncfgZepSecAuthLocalOsEnable="), std::string::npos);
}

TEST_F(GetconfigNumbered, SecretsAreNeverShown) {
  seed(card, {1});
  Output out;
  getconfigDisplayGroup("cfgUserAdmin", 1);
  std::string text = out.text();
  EXPECT_EQ(text.rfind("# cfgUserAdminIndex=1\ncfgUserAdminUserName=user1\ncfgUserAdminPrivilege=", 0), 0u) << text;
  // The seeded values repeat the object names, so this search would catch the value of a password
  // as well as its name.
  EXPECT_EQ(text.find("Password"), std::string::npos);
  EXPECT_EQ(text.find("Capabilities"), std::string::npos);
}

TEST_F(GetconfigNumbered, FailedReadingShowsNothingViewable) {
  // The call itself works and the firmware answers 9. That code must come back as the result,
  // while the user sees the same message as for a group with nothing to show.
  card.objects[{4, 0, 0}] = {"refused", 9};
  Output out;
  EXPECT_EQ(getconfigDisplayGroup("cfgLanNetworking", 0), 9);
  EXPECT_NE(out.text().find("Specified group has no viewable objects\n"), std::string::npos);
}

TEST_F(GetconfigNumbered, GroupListWithoutHeading) {
  // Nothing is seeded, so a request to the card would be answered "not found"; the list has to
  // come from the built-in tables.
  Output out;
  EXPECT_EQ(getconfigDisplayGroupList(), 0);
  std::string text = out.text();
  EXPECT_EQ(text.rfind("idZepInfo\nmngZepControl\ncfgMonitor\n", 0), 0u);
  EXPECT_NE(text.find("cfgNetTuning\ncfgOobSnmp\ncfgZepTuning\n"), std::string::npos);
}

TEST_F(GetconfigNumbered, BackupHoldsEntriesInUse) {
  // The gap at entry 2 matters: the search for entries in use must go on past an unused one to
  // find entry 3.
  seed(card, {1, 3});
  std::string path = dir.file("backup.ini");
  Output out;
  ASSERT_EQ(getconfigGenerateIniFile(path.c_str()), 0);
  std::string text = out.text();
  EXPECT_EQ(text.rfind("Generating configuration file, please wait...\n", 0), 0u);
  // The carriage return lets each group's progress text overwrite the one before on the same
  // terminal line.
  EXPECT_NE(text.find("\r[cfgUserAdmin]"), std::string::npos);
  EXPECT_NE(text.find("Configuration file created successfully\n"), std::string::npos);

  std::string file = zeptest::readFile(path);
  EXPECT_EQ(file.rfind("[idZepInfo]\n", 0), 0u) << "no heading of its own";
  std::string first = sectionOf(file, "cfgUserAdmin"), second = sectionOf(file, "cfgUserAdmin", 1);
  // The file differs from the display: the mark is "#" without a space, and a password keeps a
  // commented line with its value left out, though the seeded reply holds one.
  EXPECT_EQ(first.rfind("[cfgUserAdmin]\n#cfgUserAdminIndex=1\ncfgUserAdminUserName=user1\n"
                        "#cfgUserAdminPassword=\ncfgUserAdminPrivilege=",
                        0),
            0u)
      << first;
  EXPECT_EQ(second.rfind("[cfgUserAdmin]\n#cfgUserAdminIndex=3\ncfgUserAdminUserName=user3\n", 0), 0u);
  // A third section would mean that an unused entry was written.
  EXPECT_EQ(sectionOf(file, "cfgUserAdmin", 2), "");
  EXPECT_NE(first.find("\n#cfgUserAdminPageAlphaPassword=\n"), std::string::npos);
  EXPECT_EQ(sectionOf(file, "cfgTraps"), "") << "no trap entry is in use";
  EXPECT_NE(file.find("[cfgNetTuning]\n"), std::string::npos);
  EXPECT_LT(file.find("[cfgNetTuning]"), file.find("[cfgOobSnmp]"));
  EXPECT_NE(sectionOf(file, "cfgZepSecurity").find("\n#cfgZepSecAuthLocalZepEnable=0x01\n"), std::string::npos);
  EXPECT_NE(sectionOf(file, "cfgZepTuning").find("\n#cfgZepTuneGenericFtpPasswd=\n"), std::string::npos);
  // A group with nothing viewable still writes its header, without any key below it.
  EXPECT_EQ(sectionOf(file, "mngZepControl"), "[mngZepControl]\n");
}

// Two kinds of failure are treated differently. When a call fails, the backup stops; when the
// firmware refuses an entry's values, that entry alone is left out. A refused anchor stops the
// backup too, because then nothing tells whether the entry is in use. Whenever it stops, the file
// already at the path must stay as it was.
TEST_F(GetconfigNumbered, ABackupIsNeverSilentlyIncomplete) {
  std::string path = dir.file("backup.ini");
  zeptest::writeFile(path, "previous\n");

  seed(card, {1, 3});
  card.objects[{8, 0, 3}] = {"", 0, 517};  // the link fails reading entry 3
  {
    Output out;
    EXPECT_EQ(getconfigGenerateIniFile(path.c_str()), GETCFG_TRANSPORT);
    EXPECT_EQ(out.text().find("created successfully"), std::string::npos);
  }
  // The run had already read other groups, so this also shows that nothing reaches the path before
  // all the reading is done.
  EXPECT_EQ(zeptest::readFile(path), "previous\n");

  // This replaces the failing answer under the same key. The anchor still says "user3", so the
  // entry counts as in use and only its values are refused.
  card.objects[{8, 0, 3}] = {"refused", 7};  // the card refuses entry 3: skipped
  {
    Output out;
    EXPECT_EQ(getconfigGenerateIniFile(path.c_str()), 0);
  }
  std::string file = zeptest::readFile(path);
  EXPECT_NE(sectionOf(file, "cfgUserAdmin"), "");
  EXPECT_EQ(sectionOf(file, "cfgUserAdmin", 1), "");

  // Entry 5 is seeded as unused, yet its anchor must be readable: taking a failed read for an
  // unused entry could lose a real one.
  card.objects[{9, 3, 5}] = {"", 0, 517};  // an anchor read fails
  {
    Output out;
    EXPECT_EQ(getconfigGenerateIniFile(path.c_str()), GETCFG_TRANSPORT);
  }
  card.objects[{9, 3, 5}] = {"refused", 6};
  {
    Output out;
    EXPECT_EQ(getconfigGenerateIniFile(path.c_str()), 6);
  }
  // `file` is the backup from the successful run, so neither of the two stopped runs has changed
  // it.
  EXPECT_EQ(zeptest::readFile(path), file);
  EXPECT_EQ(getconfigGenerateIniFile(nullptr), GETCFG_BAD_PARAMETER);
}

TEST_F(GetconfigNumbered, SaveFailureIsReported) {
  // Every read has an answer and no user entry is in use, so the only thing left to fail is the
  // save, into a directory that does not exist.
  seed(card, {});
  Output out;
  EXPECT_EQ(getconfigGenerateIniFile(dir.file("missing/dir.ini").c_str()), INIFILE_ERR_WRITE);
  EXPECT_NE(out.text().find("ERROR saving INI file!, status = 11\n"), std::string::npos);
}

TEST(GetconfigNamed, BackupStopsOnAFailedEntry) {
  FakeCard card;
  card_type = CARD_KORVA4;
  // On this card the groups come from the card's own reply, so two lines here limit the backup to
  // two groups. 0x10 announces 16 user entries and 03 their anchor object.
  card.commands["getoid -t"] = {"04 00 00 cfgLanNetworking\n08 10 03 cfgUserAdmin\n"};
  card.commands["getoid -g cfgLanNetworking"] = {
      "04 00 01 03 00 02 cfgNicCapabilities 0x3f\n04 00 02 01 21 03 cfgNicEnable 1\n"
      "04 00 03 01 11 03 cfgNicIpAddress 10.1.2.3\n"};
  // Anchors are read by number even though the groups are described by name.
  card.objects[{8, 3, 1}] = {"root"};
  card.commands["getoid -g cfgUserAdmin -i 1"] = {
      "08 01 01 04 01 02 cfgUserAdminIndex 1\n08 01 02 03 00 02 cfgUserAdminCapabilities 0x0\n"
      "08 01 03 01 71 03 cfgUserAdminUserName root\n08 01 04 01 bd 03 cfgUserAdminPassword \n"
      "08 01 05 01 81 03 cfgUserAdminPrivilege 0x1ff\n"};
  // All 16 anchors need an answer: one left out would be refused with code 1, and a refused anchor
  // stops the backup.
  for (int i = 2; i <= 16; ++i) card.objects[{8, 3, i}] = {""};
  zeptest::TempDir dir;
  std::string path = dir.file("named.ini");
  {
    Output out;
    ASSERT_EQ(getconfigGenerateIniFile(path.c_str()), 0);
  }
  // Both capabilities objects are dropped, and the index and password are commented, just as on a
  // numbered card.
  EXPECT_EQ(zeptest::readFile(path),
            "[cfgLanNetworking]\ncfgNicEnable=1\ncfgNicIpAddress=10.1.2.3\n\n"
            "[cfgUserAdmin]\n#cfgUserAdminIndex=1\ncfgUserAdminUserName=root\n"
            "#cfgUserAdminPassword=\ncfgUserAdminPrivilege=0x1ff\n");

  // Here a refused entry ends the backup with the firmware's code 3, unlike on the numbered card,
  // where it is skipped.
  card.commands["getoid -g cfgUserAdmin -i 1"] = {"denied\n", 3};
  {
    Output out;
    EXPECT_EQ(getconfigGenerateIniFile(dir.file("other.ini").c_str()), 3);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("other.ini")));
}

}  // namespace
