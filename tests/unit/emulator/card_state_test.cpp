// SPDX-License-Identifier: Apache-2.0
// What a card keeps across reopening, and how a new one starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "card_fixture.h"

namespace {

using emutest::TempCard;

// Checks what a card writes to its state directory: settings, log, objects, files and host
// parameters survive a reopening, and a new card starts with known defaults. Cards are opened,
// changed through commands or direct calls, then read back through a fresh or a second connection.
// In most checks a status of 0 means the exchange itself worked, while the separate code tells
// whether the firmware accepted the command.
TEST(CardState, ChangesSurviveReopening) {
  TempCard card("pelo-mc");
  ASSERT_EQ(card.run("setniccfg -s 172.16.4.9 255.255.0.0 172.16.0.1 ").code, 0);
  ASSERT_EQ(card.run("setassettag -m server-3 BAY-3 ").code, 0);
  ASSERT_EQ(card.run("clrsel ").code, 0);
  int fw = -1;
  ASSERT_EQ(card->objectSet(1, 6, 0, "Renamed", fw), 0);
  ASSERT_EQ(card->writeFile("sslcert", std::string("bin\0ary", 7)), 0);
  ASSERT_EQ(card->setHostParameter(zep::emu::HostParameter::kHostname, "web01"), 0);

  card.reopen("korva4");  // an existing card keeps its platform
  EXPECT_EQ(card->platform().name, "pelo-mc");
  EXPECT_NE(card.run("getniccfg ").reply.find("172.16.4.9"), std::string::npos);
  EXPECT_NE(card.run("getassettag -m server-3 ").reply.find("BAY-3"), std::string::npos);
  EXPECT_EQ(card.object(1, 6), "Renamed");
  std::string data;
  ASSERT_EQ(card->readFile("sslcert", data), 0);
  EXPECT_EQ(data, std::string("bin\0ary", 7));
  EXPECT_NE(card.run("getsysinfo -s ").reply.find("web01"), std::string::npos);
}

TEST(CardState, NewCardDefaultsAndPrivateDirectory) {
  zeptest::TempDir dir;
  // Neither a nor a/b exists yet, so opening has to create the parent directories too.
  const std::string state = dir.file("a/b/state");
  std::unique_ptr<zep::emu::Card> card;
  EXPECT_FALSE(zep::emu::Card::exists(state));
  ASSERT_EQ(zep::emu::Card::open(state, card), 0);
  EXPECT_TRUE(zep::emu::Card::exists(state));
  EXPECT_EQ(card->platform().name, "korva3");
  struct stat st {};
  ASSERT_EQ(stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string missing;
  EXPECT_EQ(card->readFile("nothing", missing), ZEP_ST_NOT_FOUND);
  // Two connections to one card see each other's changes.
  std::unique_ptr<zep::emu::Card> second;
  // Opened while the first connection is still in use.
  ASSERT_EQ(zep::emu::Card::open(state, second), 0);
  std::string reply;
  int code = -1;
  // The status is 0 although the command is refused; the refusal shows only in code 3.
  ASSERT_EQ(second->command("setmnfgcfg 1 ", reply, code), 0);  // not on Korva 3
  EXPECT_EQ(code, 3);
  ASSERT_EQ(second->command("setniccfg -o ", reply, code), 0);
  // Read through the first connection without reopening it, so it must pick up the change made by
  // the second.
  ASSERT_EQ(card->command("getniccfg ", reply, code), 0);
  EXPECT_NE(reply.find("NIC Enabled             = 0"), std::string::npos);
  // Both connections are closed before the state is removed.
  card.reset();
  second.reset();
  ASSERT_EQ(zep::emu::Card::remove(state), 0);
  EXPECT_FALSE(zep::emu::Card::exists(state));
}

TEST(CardState, UnusableDirectoryIsAStateError) {
  zeptest::TempDir dir;
  zeptest::writeFile(dir.file("plainfile"), "x");
  std::unique_ptr<zep::emu::Card> card;
  // A directory cannot be made below a regular file, and this holds for root too, which a test
  // based on permissions would not.
  EXPECT_EQ(zep::emu::Card::open(dir.file("plainfile/state"), card), ZEP_ST_STATE);
  EXPECT_EQ(zep::emu::Card::open("", card), ZEP_ST_STATE);
  EXPECT_EQ(card, nullptr);
}

}  // namespace
