// SPDX-License-Identifier: Apache-2.0
// The card's logs are rings: however much is written, each holds at most its
// size, keeps the newest records under rising numbers, reports the count it
// holds, and the database file stops growing once the rings are full. Every
// text recorded is cleaned of control bytes and cut to its limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "emulator/event_log.h"
#include "emulator/log_text.h"
#include "emulator/sql.h"
#include "support/process.h"
#include "zep/zepctlxt_logs.h"

namespace {

// The card's time the records are stamped with.
constexpr std::int64_t kNow = 1767225600;

using namespace zep::emu;

class LogRing : public ::testing::Test {
 protected:
  void SetUp() override { db.exec(kLogSchema); }
  // `n` records through `record(i)`, i from `from`, in transactions of 1000.
  void write(long from, long n, const std::function<void(long)> &record) {
    for (long done = 0; done < n;) {
      Transaction transaction(db);
      for (long k = 0; k < 1000 && done < n; ++k, ++done) record(from + done);
      transaction.commit();
    }
  }
  zeptest::TempDir dir;
  Database db{dir.file("card.db")};
};

// The records of a whole listing as the tool reads it page by page, each as
// its number and its text.
struct Listed {
  std::vector<long long> numbers;
  std::vector<std::string> lines;
};

Listed listZepLog(Database &db) {
  Listed out;
  std::uint32_t cursor = 0;
  for (int pages = 0; pages < 10000; ++pages) {
    const std::string reply = zepLogPage(db, cursor, 0, false);
    const char *end = reply.c_str() + reply.size();
    cursor = static_cast<std::uint32_t>(std::strtoul(std::string(end - 44, 10).c_str(), nullptr, 16));
    const std::string text = reply.substr(0, reply.size() - 55);
    for (size_t at = 0, eol; (eol = text.find("\r\n", at)) != std::string::npos; at = eol + 2) {
      out.lines.push_back(text.substr(at, eol - at));
      out.numbers.push_back(std::strtoll(out.lines.back().c_str(), nullptr, 16));
    }
    if (cursor == 0) break;
  }
  return out;
}

Listed listSel(Database &db) {
  Listed out;
  for (std::uint32_t skip = 0;;) {
    std::string reply = selPage(db, skip, 24, SelFormat{false, false, false});
    std::uint32_t n = 0;
    EXPECT_EQ(spadm_util_find_num(reply.data(), &n), 0);
    if (n == 0) break;
    const std::string text = reply.c_str();
    for (size_t at = 0, eol; (eol = text.find('\n', at)) != std::string::npos; at = eol + 1) {
      if (eol == at) continue;  // the blank line before the count
      out.lines.push_back(text.substr(at, eol - at));
      out.numbers.push_back(std::strtoll(out.lines.back().c_str(), nullptr, 10));
    }
    skip += n;
  }
  return out;
}

TEST_F(LogRing, KeepsTheNewestRecordsUnderRisingNumbers) {
  struct Ring {
    const char *name;
    std::int64_t size;
    std::function<void(Database &, long)> record;
    std::function<std::int64_t(Database &)> count;
    std::function<Listed(Database &)> list;
  };
  const Ring rings[] = {
      {"zeplog", kZepLogRecords,
       [](Database &d, long i) { recordZepLog(d, kNow, ZepLogCategory::LoginFailed, "event " + std::to_string(i)); },
       zepLogCount, listZepLog},
      {"sel", kSelRecords,
       [](Database &d, long i) {
         recordSel(d, kNow, SelSeverity::Warning, SelSensor::Fan, "event " + std::to_string(i));
       },
       selCount, listSel},
  };
  for (const Ring &ring : rings) {
    SCOPED_TRACE(ring.name);
    const long written = 3 * ring.size + 17;
    write(1, written, [&](long i) { ring.record(db, i); });
    EXPECT_EQ(ring.count(db), ring.size);
    const Listed listed = ring.list(db);
    ASSERT_EQ(static_cast<std::int64_t>(listed.lines.size()), ring.size);
    // The newest, in order, under the numbers they were given.
    for (size_t k = 0; k < listed.lines.size(); ++k) {
      const long expected = written - ring.size + 1 + static_cast<long>(k);
      ASSERT_EQ(listed.numbers[k], expected) << listed.lines[k];
      ASSERT_NE(listed.lines[k].find("|event " + std::to_string(expected)), std::string::npos) << listed.lines[k];
    }
  }
  // A cleared ZEP log goes on from the numbers it gave, the SEL from 1.
  clearZepLog(db, kNow);
  EXPECT_EQ(listZepLog(db).numbers, std::vector<long long>{3 * kZepLogRecords + 18});
  clearSel(db, kNow);
  EXPECT_EQ(listSel(db).numbers, std::vector<long long>{1});
}

TEST_F(LogRing, TraceKeepsItsLastCharactersWithOffsetsFromTheOldest) {
  const long lines = 3 * kTraceBytes / 40;
  write(1, lines, [&](long i) { recordTrace(db, kNow, "line " + std::to_string(i)); });
  const std::string held = traceDump(db);
  EXPECT_EQ(traceLength(db), static_cast<std::int64_t>(held.size()));
  EXPECT_LE(traceLength(db), kTraceBytes);
  EXPECT_GT(traceLength(db), kTraceBytes - 4096);
  // Whole lines, the newest last; the pieces the tool reads from offset 0
  // join to what the log holds.
  EXPECT_NE(held.find("] line "), std::string::npos);
  EXPECT_EQ(held.front(), '[');
  EXPECT_NE(held.rfind("] line " + std::to_string(lines) + "\n"), std::string::npos);
  EXPECT_EQ(held.find("] line 1\n"), std::string::npos);
  std::string joined;
  for (std::uint32_t offset = 0, pieces = 0;; ++pieces) {
    ASSERT_LT(pieces, 1000u);
    const std::string reply = tracePiece(db, offset, 4000);
    const size_t marker = reply.find("NEXTRECORD=");
    ASSERT_NE(marker, std::string::npos);
    joined += reply.substr(0, marker);
    offset = static_cast<std::uint32_t>(std::strtoul(reply.c_str() + marker + 11, nullptr, 16));
    if (offset == 0) break;
  }
  EXPECT_EQ(joined, held);
  // One long append keeps only its end.
  appendTraceText(db, std::string(2 * kTraceBytes, 'a') + "the end\n");
  EXPECT_EQ(traceLength(db), kTraceBytes);
  const std::string tail = traceDump(db);
  EXPECT_EQ(tail.substr(tail.size() - 8), "the end\n");
  // Nor do escapes that make a text longer than the ring push out its end.
  appendTraceText(db, std::string(kTraceBytes, '\x01') + "newest\n");
  EXPECT_LE(traceLength(db), kTraceBytes);
  const std::string escaped = traceDump(db);
  EXPECT_EQ(escaped.substr(escaped.size() - 11), "\\x01newest\n");
}

TEST_F(LogRing, DatabaseFileStopsGrowingOnceTheRingsAreFull) {
  auto fileSize = [&] {
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    struct stat st {};
    EXPECT_EQ(::stat(dir.file("card.db").c_str(), &st), 0);
    return static_cast<long long>(st.st_size);
  };
  auto records = [&](long i) {
    const std::string text = "fill event " + std::to_string(i) + std::string(static_cast<size_t>(i % 120), '.');
    recordZepLog(db, kNow, ZepLogCategory::LoginFailed, text);
    recordSel(db, kNow, SelSeverity::Info, SelSensor::Power, text);
  };
  write(1, 20000, records);  // every ring full, the trace included
  const long long full = fileSize();
  write(20001, 80000, records);
  const long long after = fileSize();
  EXPECT_EQ(zepLogCount(db), kZepLogRecords);
  EXPECT_EQ(selCount(db), kSelRecords);
  // Pages freed by the oldest records take the newest: the file stays put.
  EXPECT_LE(after, full + full / 20) << "card.db grew from " << full << " to " << after << " bytes";
  EXPECT_LT(after, 8ll << 20);
}

TEST(LoggedText, ControlBytesAreEscapedAndTextsCut) {
  struct Case {
    std::string in;
    size_t limit;
    LineEnds lineEnds;
    std::string out;
  };
  const Case cases[] = {
      {"a\nb", 100, LineEnds::kEscape, "a\\x0ab"},
      {"a\r\nb", 100, LineEnds::kEscape, "a\\x0d\\x0ab"},
      {"\x1b[2J\x1b]0;title\x07", 100, LineEnds::kEscape, "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("a\0b", 3), 100, LineEnds::kEscape, "a\\x00b"},
      {"del\x7f tab\t", 100, LineEnds::kEscape, "del\\x7f tab\\x09"},
      {"csi \xc2\x9b"
       "2J",
       100, LineEnds::kEscape, "csi \\xc2\\x9b2J"},
      {"caf\xc3\xa9 \\x41 ~", 100, LineEnds::kEscape, "caf\xc3\xa9 \\x41 ~"},
      {"one\ntwo\r\n", 100, LineEnds::kKeep, "one\ntwo\\x0d\n"},
      // Cut to the limit, never inside an escape or a character.
      {"abcdef", 4, LineEnds::kEscape, "abcd"},
      {"abc\x1b", 6, LineEnds::kEscape, "abc"},
      {"abc\x1b", 7, LineEnds::kEscape, "abc\\x1b"},
      {"abc\xc3\xa9", 4, LineEnds::kEscape, "abc"},
      {"abc\xe2\x82\xac!", 6, LineEnds::kEscape, "abc\xe2\x82\xac"},
      {"", 10, LineEnds::kEscape, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(loggedText(c.in, c.limit, c.lineEnds), c.out);
  }
}

TEST_F(LogRing, RecordedTextsAreCutToTheirLimit) {
  const std::string longText = std::string(150, 'x') + "\x1b" + std::string(2000, 'y');
  recordZepLog(db, kNow, ZepLogCategory::Firmware, longText);
  recordSel(db, kNow, SelSeverity::Info, SelSensor::EventLog, longText);
  recordTrace(db, kNow, "t " + longText);
  const std::string cut = std::string(150, 'x') + "\\x1b" + std::string(kMaxRecordText - 154, 'y');
  EXPECT_EQ(*db.queryText("SELECT text FROM zep_log ORDER BY id DESC LIMIT 1"), cut);
  EXPECT_EQ(*db.queryText("SELECT text FROM sel ORDER BY id DESC LIMIT 1"), cut);
  const std::string trace = traceDump(db);
  const std::string last = trace.substr(trace.rfind("] t ") + 2);
  EXPECT_EQ(last.size(), kMaxTraceLine + 1) << last;
  EXPECT_EQ(last.back(), '\n');
}

}  // namespace
