// SPDX-License-Identifier: Apache-2.0
// A configure-only login must not become an administrator through root's
// backup. The value it writes could hold line ends, and a backup that carried
// them raw would hold a section of the attacker's making, which config -f of
// the backup then applies. Two barriers, each tested alone: the card refuses
// control characters in a value, and getconfig -f refuses to write a value
// that would read back as anything but its own key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "emulator/card.h"
#include "emulator/object_store.h"
#include "emulator/sql.h"
#include "remote_fixture.h"

namespace {

using zeptest::Result;

constexpr const char *kRootPassword = "Rt7-root-secret";
constexpr const char *kCfgPassword = "Cf3-cfg-secret";

// A header and the attacker's own entry with every privilege, inside one value.
const std::string kForgery = "x\n[cfgUserAdmin]\ncfgUserAdminUserName=cfg\ncfgUserAdminPrivilege=0x1ff\n[cfgSerial]";

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

int count(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// root (every privilege) and cfg (login and configure only), served.
class BackupForgery : public ::testing::TestWithParam<const char *> {
 protected:
  BackupForgery() : card_(GetParam()) {
    zeptest::setUser(card_, "root", kRootPassword, "0x1ff");
    zeptest::setUser(card_, "cfg", kCfgPassword, "0x003");
    server_ = std::make_unique<zeptest::Zepd>(card_);
  }

  bool named() const { return std::string(GetParam()) == "korva4"; }

  Result zepctl(const std::string &user, const std::string &password, std::vector<std::string> words) const {
    std::vector<std::string> args = {"-r", server_->address(), "-u", user, "-p", password};
    args.insert(args.end(), words.begin(), words.end());
    return card_.zepctl(args);
  }
  Result asRoot(std::vector<std::string> words) const { return zepctl("root", kRootPassword, std::move(words)); }

  // cfg writes cfgSerialConsoleCommand as it can: with the tool by name on a
  // Korva 4; on a Korva 3, where the tool logs in only as root or
  // zepctluser, straight in the protocol by number. True when the card took it.
  bool writeAsCfg(const std::string &value, std::string &answer) const {
    if (named()) {
      Result r = zepctl("cfg", kCfgPassword, {"config", "-g", "cfgSerial", "-o", "cfgSerialConsoleCommand", value});
      answer = r.out;
      return r.status == 0;
    }
    zeptest::RawClient client(server_->port());
    if (client.login("cfg", kCfgPassword) != 0) {
      answer = "login refused";
      return false;
    }
    if (!client.send(zep::proto::kObjectSet, zep::proto::encode(zep::proto::ObjectSetRequest{3, 14, 8, 0, value})))
      return false;
    auto frame = client.receive();
    auto reply = frame ? zep::proto::decode<zep::proto::ObjectSetReply>(frame->payload) : std::nullopt;
    if (!reply) return false;
    answer = "status " + std::to_string(reply->status) + ", firmware status " + std::to_string(reply->fwStatus);
    return reply->status == 0 && reply->fwStatus == 0;
  }

  // A value the card would refuse, put straight into its object store as a
  // new card's first values are, past every check of the card's write paths.
  void plantHostname(const std::string &value) const {
    std::unique_ptr<zep::emu::Card> card;
    ASSERT_EQ(zep::emu::Card::open(card_.stateDir(), card), 0);
    const zep::emu::ObjectSeed seed{17, 2, 0, zep::emu::SeedSource::kConstant, value, true};  // ifcZepMnOsHostname
    zep::emu::Database db(card_.file(std::string(zep::emu::Card::kDatabaseName)));
    zep::emu::seedObjects(db, card->platform(), std::span(&seed, 1));
  }

  std::string privilegeOfCfg() const {
    const std::string shown = asRoot({"getconfig", "-u", "cfg"}).out;
    const size_t at = shown.find("cfgUserAdminPrivilege=");
    return at == std::string::npos ? "" : shown.substr(at, shown.find('\n', at) - at);
  }

  zeptest::Card card_;
  std::unique_ptr<zeptest::Zepd> server_;
  zeptest::TempDir work_;
};

// Barrier 1: the write never lands, so root's backup and its restore stay
// what they were.
TEST_P(BackupForgery, CardRefusesControlCharactersSoTheBackupStaysClean) {
  const std::string before = asRoot({"getconfig", "-g", "cfgSerial"}).out;
  ASSERT_TRUE(contains(before, "cfgSerialConsoleCommand=")) << before;
  struct Case {
    const char *what;
    std::string value;
  } cases[] = {
      {"a forged section", kForgery},
      {"a carriage return", "x\rcfgSerialTelnetEnable=1"},
      {"a tab", "a\tb"},
      {"a control character", std::string("a\x01") + "b"},
      {"DEL", "a\x7f"},
      {"a line end at the end", "x\n"},
  };
  for (const Case &c : cases) {
    std::string answer;
    EXPECT_FALSE(writeAsCfg(c.value, answer)) << c.what << ": the card took it; " << answer;
  }
  EXPECT_EQ(asRoot({"getconfig", "-g", "cfgSerial"}).out, before) << "a refused write changed the card";

  // Text without control characters is still taken, blanks and all.
  std::string answer;
  EXPECT_TRUE(writeAsCfg("stty sane [x] a=b", answer)) << answer;

  const std::string backup = work_.file("backup.ini");
  Result saved = asRoot({"getconfig", "-f", backup});
  ASSERT_EQ(saved.status, 0) << saved.out;
  const std::string text = zeptest::readFile(backup);
  EXPECT_TRUE(contains(text, "cfgSerialConsoleCommand=stty sane [x] a=b\n")) << text;
  EXPECT_EQ(count(text, "[cfgUserAdmin]\n"), 2) << text;  // root and cfg, nothing else
  Result restored = asRoot({"config", "-f", backup});
  ASSERT_EQ(restored.status, 0) << restored.out;
  EXPECT_EQ(privilegeOfCfg(), "cfgUserAdminPrivilege=0x003");
}

// Barrier 2: a card that holds such a value anyway gets no backup at all.
TEST_P(BackupForgery, BackupRefusesAValueThatWouldNotReadBack) {
  std::vector<std::string> values = {"a;b", " lead", "trail ", "a\tb"};
  // A Korva 4 hands a value only up to its line end; by number the whole
  // value arrives, line ends and all.
  if (!named()) values.insert(values.begin(), kForgery);
  const std::string backup = work_.file("backup.ini");
  for (const std::string &value : values) {
    plantHostname(value);
    Result r = asRoot({"getconfig", "-f", backup});
    EXPECT_NE(r.status, 0) << "[" << value << "] " << r.out;
    EXPECT_TRUE(contains(r.out, "ERROR: value of ifcZepMnOsHostname cannot be written to a configuration file"))
        << "[" << value << "] " << r.out;
    EXPECT_NE(access(backup.c_str(), F_OK), 0) << "[" << value << "] a backup was written";
  }
  // The whole chain: with no backup there is nothing to restore, and cfg
  // keeps its privilege.
  EXPECT_NE(asRoot({"config", "-f", backup}).status, 0);
  EXPECT_EQ(privilegeOfCfg(), "cfgUserAdminPrivilege=0x003");

  // A value that reads back as it is makes a backup again.
  plantHostname("host-7.example");
  Result ok = asRoot({"getconfig", "-f", backup});
  ASSERT_EQ(ok.status, 0) << ok.out;
  EXPECT_TRUE(contains(zeptest::readFile(backup), "ifcZepMnOsHostname=host-7.example\n"));
}

INSTANTIATE_TEST_SUITE_P(Platforms, BackupForgery, ::testing::Values("korva3", "korva4"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
