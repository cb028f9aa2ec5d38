// SPDX-License-Identifier: Apache-2.0
// The card's log store: pages and pieces must cover each log exactly, in
// order, whatever the page size, and fit the tool's reply buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "emulator/card.h"
#include "emulator/event_log.h"
#include "emulator/fw_module.h"
#include "emulator/sql.h"
#include "support/process.h"
#include "zep/zepctlxt_logs.h"

namespace {

// The card's time the records are stamped with.
constexpr std::int64_t kNow = 1767225600;

using namespace zep::emu;

class LogStore : public ::testing::Test {
 protected:
  void SetUp() override { db.exec(kLogSchema); }
  // dir has to be declared before db: the database path comes from it, and members are destroyed
  // in reverse order, so db is gone before dir is.
  zeptest::TempDir dir;
  Database db{dir.file("card.db")};
};

struct ZepPage {
  std::string text;
  // 0 after the last page.
  unsigned next;
  unsigned count;
};

// Reads a page the way the tool does: by position from the end.
ZepPage readZepPage(const std::string &reply) {
  // The last 55 characters are a fixed-width trailer, so the offsets below hold only for a reply
  // at least that long.
  EXPECT_GE(reply.size(), 55u);
  const char *end = reply.c_str() + reply.size();
  ZepPage page;
  // Ten characters hold 0x and eight hexadecimal digits. Copying them out first makes strtoul stop
  // at the end of the field.
  page.next = static_cast<unsigned>(std::strtoul(std::string(end - 44, 10).c_str(), nullptr, 16));
  page.count = static_cast<unsigned>(std::strtoul(std::string(end - 30, 28).c_str(), nullptr, 0));
  page.text = reply.substr(0, reply.size() - 55);
  return page;
}

// The records carry 0 to 49 trailing dots, so lines differ in length and pages can fill up at
// different records.
TEST_F(LogStore, ZepLogPagesCoverTheLogExactly) {
  for (int i = 1; i <= 300; ++i) {
    recordZepLog(db, kNow, i % 3 ? ZepLogCategory::Login : ZepLogCategory::Config,
                 "event " + std::to_string(i) + std::string(static_cast<size_t>(i % 50), '.'));
  }
  const std::string whole = zepLogDump(db);
  ASSERT_EQ(zepLogCount(db), 300);
  // A count of 0 must still list all 300 records, so it cannot mean an empty page. 299 is one
  // short of the log, and 1000 asks for more than it holds.
  for (unsigned count : {0u, 1u, 7u, 24u, 299u, 1000u}) {
    SCOPED_TRACE(count);
    std::string listed;
    unsigned cursor = 0, total = 0, pages = 0;
    do {
      std::string reply = zepLogPage(db, cursor, count, false);
      EXPECT_LE(reply.size(), kMaxReply);
      ZepPage page = readZepPage(reply);
      listed += page.text;
      total += page.count;
      cursor = page.next;
      // One record a page already needs 300 pages, so 400 leaves room, while a cursor that never
      // returns to 0 fails here instead of looping.
      ASSERT_LT(++pages, 400u);
      if (page.count == 0) break;
    } while (cursor != 0);
    EXPECT_EQ(listed, whole);
    EXPECT_EQ(total, 300u);
  }
}

// The five resets take numbers 1 to 5. Clearing removes them but records itself as number 6, so
// numbers already given are not used again.
TEST_F(LogStore, ZepLogClearKeepsCursorsMovingForward) {
  for (int i = 0; i < 5; ++i) recordZepLog(db, kNow, ZepLogCategory::Reset, "reset");
  clearZepLog(db, kNow);
  ASSERT_EQ(zepLogCount(db), 1);
  ZepPage page = readZepPage(zepLogPage(db, 0, 0, true));
  EXPECT_EQ(page.count, 1u);
  EXPECT_NE(page.text.find("logclear"), std::string::npos);
  EXPECT_NE(page.text.find("0x00000006"), std::string::npos);
  // A cursor past the end gives an empty last page.
  page = readZepPage(zepLogPage(db, 0x99, 5, false));
  EXPECT_EQ(page.count, 0u);
  EXPECT_EQ(page.next, 0u);
}

// Splits a SEL page into its text and the count at its end, as the tool does.
std::pair<std::string, unsigned> selParts(std::string reply) {
  uint32_t count = 0;
  // spadm_util_find_num shortens the text in place, which is why reply is taken by value. Its
  // size() does not change, so the text is rebuilt from c_str() up to the new terminator.
  EXPECT_EQ(spadm_util_find_num(reply.data(), &count), 0);
  return {reply.c_str(), count};
}

// Names are used where they are known: object 2 of group 4 has one, object 999 falls back to its
// number, and group 9999 leaves group, object and index as numbers.
TEST_F(LogStore, ConfigurationChangesNameGroupAndObjectButNotTheValue) {
  recordConfigChange(db, kNow, 4, 2, 0);
  recordConfigChange(db, kNow, 4, 999, 0);
  recordConfigChange(db, kNow, 9999, 1, 3);
  const std::string log = zepLogDump(db);
  EXPECT_NE(log.find("|config|configuration changed: cfgLanNetworking cfgNicEnable\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("configuration changed: cfgLanNetworking object 999\r\n"), std::string::npos);
  EXPECT_NE(log.find("configuration changed: group 9999 object 1 index 3\r\n"), std::string::npos);
}

TEST(CardLogs, WritingAnObjectLogsTheChange) {
  zeptest::TempDir dir;
  std::unique_ptr<Card> card;
  ASSERT_EQ(Card::open(dir.file("card"), card), 0);
  int fwStatus = -1;
  ASSERT_EQ(card->objectSet(4, 2, 0, "0", fwStatus), 0);
  ASSERT_EQ(fwStatus, 0);
  std::string reply;
  int fwCode = -1;
  ASSERT_EQ(card->command("getkorvalog -R -A -s 0x0 -c 0 -v", reply, fwCode), 0);
  EXPECT_EQ(fwCode, 0);
  EXPECT_NE(reply.find("|config|configuration changed: cfgLanNetworking cfgNicEnable\r\n"), std::string::npos) << reply;
}

TEST_F(LogStore, SelPagesBySkipAndCount) {
  for (int i = 1; i <= 500; ++i) {
    recordSel(db, kNow, SelSeverity::Warning, SelSensor::Temperature, "temp " + std::to_string(i));
  }
  const std::string whole = selDump(db);
  for (unsigned count : {1u, 12u, 24u, 500u}) {
    for (SelFormat format : {SelFormat{false, false, false}, SelFormat{false, true, false}}) {
      std::string listed;
      unsigned skip = 0;
      while (skip < 500) {
        std::string reply = selPage(db, skip, count, format);
        EXPECT_LE(reply.size(), kMaxReply);
        auto [text, n] = selParts(reply);
        ASSERT_GT(n, 0u);
        ASSERT_LE(n, count);
        listed += text;
        // The skip moves on by the records received, not by those asked for, because a page held
        // to kMaxReply may carry fewer than count. The check for n above 0 keeps this loop from
        // running forever.
        skip += n;
      }
      EXPECT_EQ(skip, 500u);
      if (format.rawAfter) {
        // The raw form adds 61 characters to each record, 30,500 over the whole log.
        EXPECT_EQ(listed.size() - whole.size(), 500u * 61u);
      } else {
        EXPECT_EQ(listed, whole);
      }
    }
  }
  // Clearing starts the numbering again with the clear itself.
  clearSel(db, kNow);
  EXPECT_EQ(selCount(db), 1);
  recordSel(db, kNow, SelSeverity::Info, SelSensor::Power, "Server power off");
  auto [text, n] = selParts(selPage(db, 1, 5, SelFormat{false, false, false}));
  EXPECT_EQ(n, 1u);
  // rfind from position 0 can match only at the start, so this checks that the new record is
  // number 2, after the clear as number 1.
  EXPECT_EQ(text.rfind("2|", 0), 0u) << text;
  EXPECT_EQ(selParts(selPage(db, 2, 5, SelFormat{})).second, 0u);
}

TEST_F(LogStore, TracePiecesJoinToTheWholeLog) {
  std::string whole;
  for (int i = 0; i < 2000; ++i) {
    std::string chunk = "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 90), 'x');
    chunk += i % 7 ? "\n" : "";  // some appends end inside a line
    appendTraceText(db, chunk);
    whole += chunk;
  }
  ASSERT_EQ(traceLength(db), static_cast<std::int64_t>(whole.size()));
  for (unsigned length : {17u, 333u, 4000u, 9000u}) {
    std::string joined;
    unsigned offset = 0;
    // The log is 106,904 characters long, so pieces of 17 take at least 6,289 rounds. The bound
    // only stops an offset that never comes back to 0.
    for (int pieces = 0; pieces < 200000; ++pieces) {
      std::string reply = tracePiece(db, offset, length);
      size_t marker = reply.find("NEXTRECORD=");
      ASSERT_NE(marker, std::string::npos);
      ASSERT_LE(marker, std::min(length, 4000u));
      joined += reply.substr(0, marker);
      offset = static_cast<unsigned>(std::strtoul(reply.c_str() + marker + 11, nullptr, 16));
      if (offset == 0) break;
    }
    EXPECT_EQ(joined, whole) << length;
  }
  EXPECT_EQ(tracePiece(db, 1u << 30, 4000), "NEXTRECORD=0x0");
}

TEST_F(LogStore, CrashLeavesACoredumpUntilDeleted) {
  recordTrace(db, kNow, "tcpip: queue full");
  EXPECT_FALSE(coredumpText(db));
  recordCrash(db, kNow, "data abort in task tcpip");
  auto dump = coredumpText(db);
  ASSERT_TRUE(dump);
  EXPECT_GT(dump->size(), 4000u);  // it takes more than one piece
  EXPECT_NE(dump->find("data abort in task tcpip"), std::string::npos);
  EXPECT_NE(dump->find("tcpip: queue full"), std::string::npos);
  EXPECT_NE(zepLogDump(db).find("core dump saved"), std::string::npos);
  std::string joined;
  unsigned offset = 0;
  // Offset 0 both starts the read and marks its end, so the test has to come after the first
  // piece.
  do {
    std::string reply = coredumpPiece(db, offset, 4000);
    size_t marker = reply.find("NEXTRECORD=");
    joined += reply.substr(0, marker);
    offset = static_cast<unsigned>(std::strtoul(reply.c_str() + marker + 11, nullptr, 16));
  } while (offset != 0);
  EXPECT_EQ(joined, *dump);
  EXPECT_TRUE(deleteCoredump(db));
  EXPECT_FALSE(deleteCoredump(db));
  EXPECT_FALSE(coredumpText(db));
}

}  // namespace
