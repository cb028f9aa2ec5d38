// SPDX-License-Identifier: Apache-2.0
// A login with only the login bit (0x001) runs every firmware command of
// every platform over zepd, with arguments that reach the write paths, and
// the card's state stays as it was: every table of card.db and the local
// `getconfig -f` file, less the lines the login and the refusals write.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "emulator/card.h"
#include "emulator/card_state.h"
#include "emulator/event_log.h"
#include "emulator/file_store.h"
#include "emulator/fw_registry.h"
#include "emulator/platform.h"
#include "emulator/sql.h"
#include "remote_fixture.h"
#include "support/row_trace.h"

namespace {

namespace emu = zep::emu;
namespace proto = zep::proto;
using zeptest::Card;

constexpr const char* kPassword = "Op4-user-secret";

// Lines beyond the bare command word, for the commands whose bare word does
// not reach what they change. Each reaches its write path as root on a card
// that offers the command (WritesAsRoot checks that).
struct WriteLine {
  const char* line;
};

constexpr WriteLine kWriteLines[] = {
    {"setps 1 off"},
    {"selftest"},
    {"selftest_status -c"},
    {"sslcertget -t 1"},
    {"sslcertdownload -t 2"},
    {"sslcsrgen -g"},
    {"setled -m chassis 2"},
    {"setmnfgcfg 1"},
    {"setsvctag -m chassis 1 ABC1234"},
    {"setassettag NEWTAG"},
    {"setniccfg -s 10.0.0.2 255.0.0.0 10.0.0.1"},
    {"setniccfg -o"},
    {"setgmt -u 1700000000"},
    {"setgmt -R -u 1700000000"},
    {"setoid -g cfgLanNetworking -o cfgNicEnable \"0\""},
    {"setoid -g cfgUserAdmin -i 3 -o cfgUserAdminUserName \"mallory\""},
    {"clearasr -i 1"},
    {"clearkorvalog"},
    {"clearkorvalog -R"},
    {"clrsel"},
    {"coredumpdelete"},
    {"vmdisconnect"},
    {"serveraction powerdown"},
    {"kor3reset 1"},
    {"tolmcresetcfg"},
    {"d_fwupdate -u"},
};

// Lines that would reach outside the machine as root: run as the read-only
// login only, where they must be refused before anything is sent.
constexpr const char* kOutboundLines[] = {
    "testalert -t -i 1",
    "testalert -e -i 1",
    "d_fwupdate -g -a 127.0.0.1:9 -u",
};

// Read forms with arguments, and sub-verbs with theirs.
constexpr const char* kReadLines[] = {
    "selftest_status -v",
    "sslcsrgen -s",
    "sslcertview -t 2 -A",
    "getsysinfo -d -s -w",
    "getkorvalog -c 5",
    "getsel -i",
    "readsyslog 0 64",
    "coredump 0",
    "getgmt -u",
    "getssninfo -A",
    "k3debug fwver -b",
    "k3debug propget FIRMWARE_REVISION",
    "k3debug gethelp -v -y",
    "k3debug setprop FIRMWARE_REVISION 9.99",
    "d_fwupdate -s",
    "d_fwupdate -c",
    "nosuchcommand -c",
};

// Rows of every table, each row one text; rows that hold `skip` dropped.
using Tables = std::map<std::string, std::multiset<std::string>>;

std::string rowText(sqlite3_stmt* s) {
  std::string row;
  for (int c = 0; c < sqlite3_column_count(s); ++c) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, c));
    row += std::string(bytes != nullptr ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(s, c)));
    row += '\x1f';
  }
  return row;
}

Tables tablesOf(const std::string& stateDir, const std::vector<std::string>& skip) {
  emu::Database db(stateDir + "/" + std::string(emu::Card::kDatabaseName));
  Tables tables;
  std::vector<std::string> names;
  {
    emu::Statement list(db.handle(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (list.step()) names.push_back(list.text(0));
  }
  for (const std::string& name : names) {
    ZEP_TRACE_ROW(names, name);
    // Only the counters of the log rows that are dropped below.
    if (name == "sqlite_sequence") continue;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.handle(), ("SELECT * FROM \"" + name + "\"").c_str(), -1, &s, nullptr), SQLITE_OK);
    auto& rows = tables[name];
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::string row = rowText(s);
      bool own = false;
      for (const std::string& part : skip) own = own || row.find(part) != std::string::npos;
      if (!own) rows.insert(std::move(row));
    }
    sqlite3_finalize(s);
  }
  return tables;
}

struct Snapshot {
  Tables tables;
  std::string config;
};

Snapshot snapshotOf(const Card& card, const std::vector<std::string>& skip) {
  Snapshot snapshot;
  const std::string file = card.file("walk-config.ini");
  zeptest::Result r = card.zepctl({"getconfig", "-f", file});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  snapshot.config = zeptest::readFile(file);
  snapshot.tables = tablesOf(card.stateDir(), skip);
  return snapshot;
}

// Each table that differs, with a row that is in one and not the other.
std::string differences(const Tables& before, const Tables& after) {
  std::string text;
  std::set<std::string> names;
  for (const auto& [name, rows] : before) names.insert(name);
  for (const auto& [name, rows] : after) names.insert(name);
  for (const std::string& name : names) {
    auto b = before.find(name);
    auto a = after.find(name);
    const std::multiset<std::string> none;
    const auto& was = b == before.end() ? none : b->second;
    const auto& now = a == after.end() ? none : a->second;
    if (was == now) continue;
    text += "table " + name + ":";
    for (const std::string& row : now)
      if (was.count(row) < now.count(row)) text += "\n  + " + row.substr(0, 160);
    for (const std::string& row : was)
      if (now.count(row) < was.count(row)) text += "\n  - " + row.substr(0, 160);
    text += "\n";
  }
  return text;
}

// What the walk finds on the card: a CA certificate transferred and waiting
// to be installed, a firmware image, a finished self test, a core dump and a
// virtual media session.
void prepareCard(const std::string& stateDir, const std::string& caPem) {
  std::unique_ptr<emu::Card> card;
  ASSERT_EQ(emu::Card::open(stateDir, card), 0);
  ASSERT_EQ(card->writeFile(emu::files::kCertFile, caPem), 0);
  ASSERT_EQ(card->writeFile(emu::files::kImageFile, "an image the card will refuse"), 0);
  std::string reply;
  int fw = -1;
  for (const char* line : {"selftest", "selftest_status", "selftest_status", "selftest_status"})
    ASSERT_EQ(card->command(line, reply, fw), 0);
  ASSERT_EQ(reply.substr(0, 2), "1 ") << reply;
  emu::Database db(stateDir + "/" + std::string(emu::Card::kDatabaseName));
  emu::Transaction transaction(db);
  emu::recordCrash(db, card->now(), "walk");
  emu::setSetting(db, "vmedia.connected", "1");
  transaction.commit();
}

std::string testCaPem(const zeptest::TempDir& dir) {
  zeptest::Result r = zeptest::run({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                    "ec_paramgen_curve:P-256", "-nodes", "-keyout", dir.file("ca.key"), "-out",
                                    dir.file("ca.crt"), "-subj", "/CN=Walk Test CA", "-days", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  return zeptest::readFile(dir.file("ca.crt"));
}

// Every line the walk sends: each command word bare, each sub-verb bare,
// then the argument tables.
std::vector<std::string> walkLines() {
  std::vector<std::string> lines;
  for (const emu::FwModule* module : emu::fwModules()) {
    for (const emu::FwCommand& command : module->commands) {
      lines.emplace_back(command.word);
      for (const emu::FwSubverb& verb : command.subverbs)
        lines.push_back(std::string(command.word) + " " + std::string(verb.word));
    }
  }
  for (const WriteLine& w : kWriteLines) lines.emplace_back(w.line);
  for (const char* line : kOutboundLines) lines.emplace_back(line);
  for (const char* line : kReadLines) lines.emplace_back(line);
  return lines;
}

proto::CommandReply command(zeptest::RawClient& client, const std::string& line) {
  EXPECT_TRUE(client.send(proto::kCommand, proto::encode(proto::CommandRequest{3, 4096, line}))) << line;
  auto frame = client.receive();
  EXPECT_TRUE(frame) << line;
  if (!frame) return {};
  EXPECT_EQ(frame->kind, proto::kCommand | proto::kReplyBit) << line;
  return proto::decode<proto::CommandReply>(frame->payload).value_or(proto::CommandReply{});
}

TEST(ReadOnlyLogin, NoCommandOfAnyPlatformChangesTheCard) {
  zeptest::TempDir work;
  const std::string caPem = testCaPem(work);
  for (const emu::PlatformProfile& platform : emu::platformProfiles()) {
    SCOPED_TRACE(std::string(platform.name));
    Card card{std::string(platform.name)};
    zeptest::setUser(card, "operator", kPassword, "0x001");
    prepareCard(card.stateDir(), caPem);
    zeptest::Zepd server(card);
    const std::vector<std::string> own = {"remote login of operator from", "remote user operator from"};
    const Snapshot before = snapshotOf(card, own);

    {
      zeptest::RawClient client(server.port());
      ASSERT_EQ(client.login("operator", kPassword), 0);
      for (const std::string& line : walkLines()) {
        const proto::CommandReply reply = command(client, line);
        EXPECT_EQ(reply.status, 0) << line;
      }
      // What the tool's read commands ask still answers.
      for (const char* line : {"getsysinfo", "k3debug fwver", "sslcertview -t 1", "selftest_status -v"})
        EXPECT_EQ(command(client, line).fwCode, 0) << line;
      EXPECT_EQ(command(client, "setps 1 off").fwCode, 13);
      ASSERT_TRUE(client.send(proto::kBye));
      EXPECT_TRUE(client.closedByServer());
    }

    // The session's row goes once zepd has seen the connection end.
    Snapshot after = snapshotOf(card, own);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (after.tables != before.tables && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      after = snapshotOf(card, own);
    }
    EXPECT_EQ(differences(before.tables, after.tables), "");
    EXPECT_EQ(before.config, after.config);
  }
}

// The walk is worth only as much as its arguments: as root on the local
// card, each line of the write table changes the card's state.
TEST(ReadOnlyLogin, TheWalksWriteLinesChangeTheCardAsRoot) {
  zeptest::TempDir work;
  const std::string caPem = testCaPem(work);
  for (const WriteLine& w : kWriteLines) {
    ZEP_TRACE_ROW(kWriteLines, w);
    const std::string line = w.line;
    const std::string word = line.substr(0, line.find(' '));
    const emu::FwCommand* row = emu::findFwCommand(word);
    ASSERT_NE(row, nullptr) << line;
    bool changedSomewhere = false;
    std::string replies;
    for (const emu::PlatformProfile& platform : emu::platformProfiles()) {
      if ((row->platforms & platform.bit) == 0) continue;
      zeptest::TempDir dir;
      const std::string state = dir.file("state");
      {
        std::unique_ptr<emu::Card> created;
        ASSERT_EQ(emu::Card::open(state, created, &platform), 0);
      }
      prepareCard(state, caPem);
      const Tables before = tablesOf(state, {});
      std::unique_ptr<emu::Card> card;
      ASSERT_EQ(emu::Card::open(state, card), 0);
      std::string reply;
      int fw = -1;
      ASSERT_EQ(card->command(line, reply, fw), 0) << line;
      replies += std::string(platform.name) + ": " + std::to_string(fw) + " " + reply;
      card.reset();
      changedSomewhere = changedSomewhere || tablesOf(state, {}) != before;
    }
    EXPECT_TRUE(changedSomewhere) << line << "\n" << replies;
  }
}

}  // namespace
