// SPDX-License-Identifier: Apache-2.0
// Rehearsed failures: counted and timed rules, what they match, and that
// they are used up.
#include <gtest/gtest.h>

#include "card_fixture.h"

namespace {

using emutest::TempCard;
using zep::emu::FaultKind;
using zep::emu::FaultRule;

FaultRule rule(FaultKind kind, std::string target, int code, int count = -1, std::int64_t expires = 0) {
  FaultRule r;
  r.kind = kind;
  r.target = std::move(target);
  r.code = code;
  r.remaining = count;
  r.expires = expires;
  return r;
}

TEST(FaultTable, CommandRuleAnswersTheNextNExchangesOfItsCommand) {
  TempCard card;
  FaultRule r = rule(FaultKind::kCommand, "k3debug fwver", 3, 2);
  r.reply = "ERROR: flash busy\n";
  ASSERT_EQ(card->addFault(r), 0);
  EXPECT_EQ(card.run("getsysinfo ").code, 0);      // another command is untouched
  EXPECT_EQ(card.run("k3debug fwverx ").code, 2);  // whole words only
  for (const char *line : {"k3debug fwver ", "k3debug   fwver -b"}) {
    auto e = card.run(line);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.code, 3) << line;
    EXPECT_EQ(e.reply, "ERROR: flash busy\n");
  }
  EXPECT_EQ(card.run("k3debug fwver ").code, 0);
  std::vector<FaultRule> left;
  ASSERT_EQ(card->listFaults(left), 0);
  EXPECT_TRUE(left.empty());
}

TEST(FaultTable, TimedObjectStatusAndItsTargets) {
  TempCard card;
  std::int64_t now = 1000;
  card->setClock([&] { return now; });
  FaultRule resetting = rule(FaultKind::kObjectStatus, "1", ZEP_ST_RESETTING, -1, now + 30);
  ASSERT_EQ(card->addFault(resetting), 0);
  FaultRule missing = rule(FaultKind::kObjectFwStatus, "17.7", 2);
  ASSERT_EQ(card->addFault(missing), 0);
  std::string value;
  int fw = 0;
  EXPECT_EQ(card->objectGet(1, 2, 0, value, fw), ZEP_ST_RESETTING);
  EXPECT_EQ(card->objectGet(1, 6, 0, value, fw), ZEP_ST_RESETTING);
  EXPECT_EQ(card->objectGet(17, 7, 0, value, fw), 0);
  EXPECT_EQ(fw, 2);
  EXPECT_EQ(card->objectGet(17, 2, 0, value, fw), 0);  // "17.7" is one object only
  now += 29;
  EXPECT_EQ(card->objectGet(1, 2, 0, value, fw), ZEP_ST_RESETTING);
  now += 1;
  EXPECT_EQ(card->objectGet(1, 2, 0, value, fw), 0);
  EXPECT_EQ(fw, 0);
  std::vector<FaultRule> left;
  ASSERT_EQ(card->listFaults(left), 0);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].target, "17.7");
  ASSERT_EQ(card->clearFaults(), 0);
  EXPECT_EQ(card->objectGet(17, 7, 0, value, fw), 0);
  EXPECT_EQ(fw, 0);
}

TEST(FaultTable, TransportRulesApplyToEveryOperationOrTheNamedOne) {
  TempCard card;
  FaultRule onOpen = rule(FaultKind::kTransport, "open", ZEP_ST_TIMEOUT, 1);
  ASSERT_EQ(card->addFault(onOpen), 0);
  EXPECT_EQ(card.run("getsysinfo ").status, 0);
  EXPECT_EQ(card->attach(), ZEP_ST_TIMEOUT);
  EXPECT_EQ(card->attach(), 0);
  FaultRule all = rule(FaultKind::kTransport, "", ZEP_ST_IO, 3);
  ASSERT_EQ(card->addFault(all), 0);
  std::string data;
  int fw = 0;
  EXPECT_EQ(card.run("getsysinfo ").status, ZEP_ST_IO);
  EXPECT_EQ(card->objectGet(1, 2, 0, data, fw), ZEP_ST_IO);
  EXPECT_EQ(card->writeFile("f", "x"), ZEP_ST_IO);
  EXPECT_EQ(card->writeFile("f", "x"), 0);
  // A rule persists in the state: another connection to the card sees it.
  FaultRule later = rule(FaultKind::kCommand, "clrsel", 9, 1);
  ASSERT_EQ(card->addFault(later), 0);
  card.reopen();
  EXPECT_EQ(card.run("clrsel ").code, 9);
  EXPECT_EQ(card.run("clrsel ").code, 0);
}

// Reads run outside the write lock only while no rule exists: another
// connection holding the lock does not hold them up, and a rule added later
// still fires on reads and is counted down exactly.
TEST(FaultTable, ReadsPassAWriterUntilARuleExistsAndRulesStillCount) {
  TempCard card;
  {
    zep::emu::Database writer(card.directory() + "/" + std::string(zep::emu::Card::kDatabaseName));
    writer.exec("BEGIN IMMEDIATE; UPDATE objects SET value = 'uncommitted' WHERE grp = 1 AND obj = 6");
    const std::string name = card.object(1, 6);
    EXPECT_NE(name, "uncommitted");
    for (const char *line : {"getsysinfo ", "getsel -i ", "getoid "}) EXPECT_EQ(card.run(line).status, 0) << line;
    std::string data;
    EXPECT_EQ(card->readFile("missing", data), ZEP_ST_NOT_FOUND);
    EXPECT_EQ(card->attach(), 0);
    writer.exec("ROLLBACK");
  }
  FaultRule objects = rule(FaultKind::kObjectStatus, "1.6", ZEP_ST_TIMEOUT, 2);
  FaultRule sysinfo = rule(FaultKind::kCommand, "getsysinfo", 7, 1);
  ASSERT_EQ(card->addFault(objects), 0);
  ASSERT_EQ(card->addFault(sysinfo), 0);
  std::string value;
  int fw = 0;
  EXPECT_EQ(card.run("getsysinfo -s ").code, 7);
  EXPECT_EQ(card.run("getsysinfo -s ").code, 0);
  EXPECT_EQ(card->objectGet(1, 6, 0, value, fw), ZEP_ST_TIMEOUT);
  EXPECT_EQ(card->objectGet(1, 6, 0, value, fw), ZEP_ST_TIMEOUT);
  EXPECT_EQ(card->objectGet(1, 6, 0, value, fw), 0);
  std::vector<FaultRule> left;
  ASSERT_EQ(card->listFaults(left), 0);
  EXPECT_TRUE(left.empty());
}

}  // namespace
