// SPDX-License-Identifier: Apache-2.0
// The card's logs read through zepctl as a user would: whole listings
// compared with what the card holds, across page boundaries, with and
// without paging and counts, on both firmware families.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/row_trace.h"
#include "support/terminal.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// Standard input holding `keys`.
zeptest::RunOptions typed(const std::string &keys) {
  zeptest::RunOptions options;
  options.input = keys;
  return options;
}

// The mark with the carriage return is removed first: taking "[more]" out before it would leave a
// stray "\r" behind, and the result would no longer equal the card's own text. A search restarts
// at the beginning after an erase and ends because the text gets shorter each time.
std::string withoutPrompts(std::string text) {
  for (const std::string mark : {"[more]\r", "[more]"}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
  }
  return text;
}

// Counts matches that do not overlap, stepping past a match by its full length. `what` must not be
// empty: an empty string matches without moving `at`, and the loop would not end.
int count(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The line ends stay on the lines, so that slice() can join them back into the exact bytes of a
// listing. Text after the last "\n" is dropped: "a\nb" gives the single line "a\n".
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start + 1));
  }
  return out;
}

// A range that runs past the end is cut short, and one that starts there gives an empty string, so
// callers need not clamp `n`.
std::string slice(const std::vector<std::string> &all, size_t from, size_t n) {
  std::string out;
  for (size_t i = from; i < from + n && i < all.size(); ++i) out += all[i];
  return out;
}

// Reads the log through zepd rather than zepctl, which makes it the independent expected value for
// the listings. A failed dump is reported, but the test goes on with whatever text came back.
std::string dump(const Card &card, const std::string &log) {
  Result r = card.zepd({"log", "dump", log});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The ASSERT returns from this helper alone, so a test whose fill failed is marked as failed but
// keeps running. It also needs the helper to return void.
void fill(const Card &card, const std::vector<std::string> &args) {
  std::vector<std::string> words = {"log", "fill"};
  words.insert(words.end(), args.begin(), args.end());
  Result r = card.zepd(words);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// Every platform family: type 4 takes the forms without "-R", the others with.
const char *const kPlatforms[] = {"korva3", "pelo", "korva4"};

TEST(Getsel, ListsAThousandRecordsExactlyOnce) {
  for (const char *platform : kPlatforms) {
    SCOPED_TRACE(platform);
    Card card(platform);
    fill(card, {"--sel", "1000"});
    const std::string held = dump(card, "sel");
    // Checks the fill itself first, so that the comparisons below cannot agree on a log that is
    // too short.
    ASSERT_EQ(lines(held).size(), 1000u);

    Result plain = card.zepctl({"getsel", "-A", "-v"});
    EXPECT_EQ(plain.status, 0) << plain.out;
    // Without "-m" the listing is the held text byte for byte, and "-v" adds the closing count,
    // which ends in "\r\n".
    EXPECT_EQ(plain.out, held + "1000 records returned.\r\n");

    // A key per page: 1000 records in pages of 24 need 41 pages and 41 prompts.
    Result paged = card.zepctl({"getsel", "-A", "-m"}, typed(std::string(60, '\n')));
    EXPECT_EQ(paged.status, 0);
    // 41 full pages hold 41 * 24 = 984 records, and the remaining 16 follow the last prompt. The
    // 60 keys typed are more than the prompts need, so input does not run out midway.
    EXPECT_EQ(count(paged.out, "[more]"), 41);
    EXPECT_EQ(withoutPrompts(paged.out), held);
  }
}

TEST(Getsel, SkipsCountsAndPageSizes) {
  Card card("korva3");
  fill(card, {"--sel", "300"});
  const auto held = lines(dump(card, "sel"));
  // `from` and `n` name the part of the held log that the arguments should select; the expected
  // text is cut from the dump rather than written out.
  struct Case {
    std::vector<std::string> args;
    size_t from, n;
  };
  // The log holds records 0 to 299, so "-s 250" leaves 50. The skip may be hexadecimal (0x10 is
  // 16), "-c -1" sets no limit and so lists from 290 to the end, and the order of "-s" and "-c"
  // does not matter.
  const Case cases[] = {
      {{"getsel", "-A", "-s", "250"}, 250, 50},
      {{"getsel", "-A", "-s", "0x10", "-c", "100"}, 16, 100},
      {{"getsel", "-A", "-c", "-1", "-s", "290"}, 290, 10},
      {{"getsel", "-A", "-m", "-c", "50", "-s", "7"}, 7, 50},
      {{"getsel", "-A", "-s", "299"}, 299, 1},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    // The keys matter for the "-m" row: 50 records in pages of 24 take two prompts, well within
    // the 20 spaces.
    Result r = card.zepctl(c.args, typed(std::string(20, ' ')));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(withoutPrompts(r.out), slice(held, c.from, c.n)) << c.args[2];
  }
  // With the raw bytes a page holds 12 records: 300 need 25 pages.
  Result raw = card.zepctl({"getsel", "-E", "-m"}, typed(std::string(30, 'x')));
  // The prompt stands between pages and does not follow the last one, even when that page is full,
  // hence 24 prompts for 25 pages.
  EXPECT_EQ(count(raw.out, "[more]"), 24);
  EXPECT_EQ(count(raw.out, "Raw: "), 300);
  // "q" stops after the first page.
  Result stopped = card.zepctl({"getsel", "-A", "-m", "-v"}, typed("q"));
  // The prompt stays in the output here, so the exact bytes are compared. After "q" comes a
  // carriage return and seven blanks, which on a terminal overwrite the six characters of
  // "[more]"; the count is of records shown, not of records held.
  EXPECT_EQ(stopped.out, slice(held, 0, 24) + "[more]\r       24 records returned.\r\n");
}

TEST(Getsel, EmptyLogSkipBeyondTheEndAndCountQueries) {
  Card card("pelo");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // An empty log is not an error: the status is 0, and even a skip of 5 is answered with the same
  // message instead of being refused.
  const Case empty[] = {
      {{"getsel"}, "No SEL records to display\n", 0},
      {{"getsel", "-s", "5"}, "No SEL records to display\n", 0},
      {{"getsel", "-i"}, "Total SEL Records: 0\n", 0},
  };
  for (const Case &c : empty) {
    ZEP_TRACE_ROW(empty, c);
    Result r = card.zepctl(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
  fill(card, {"--sel", "30"});
  // With 30 records the valid skips are 0 to 29, so 30 is the first one refused. The count query
  // "-i" does not combine with listing options, and a count of 0 is refused, unlike the -1
  // accepted elsewhere.
  const Case filled[] = {
      {{"getsel", "-s", "30"}, "zepctl getsel: ERROR: number of records specified to skip invalid\n", 255},
      {{"getsel", "-i"}, "Total SEL Records: 30\n", 0},
      {{"getsel", "-i", "-A"}, "zepctl getsel: ERROR: INVALID ARGUMENT\n", 255},
      {{"getsel", "-c", "0"}, "zepctl getsel: ERROR: Invalid record count [-c], must be >= 1\n", 255},
  };
  for (const Case &c : filled) {
    ZEP_TRACE_ROW(filled, c);
    Result r = card.zepctl(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
  // Clearing leaves the clear itself as the only record.
  EXPECT_EQ(card.zepctl({"clrsel"}).status, 0);
  Result after = card.zepctl({"getsel", "-A"});
  EXPECT_EQ(lines(after.out).size(), 1u);
  EXPECT_NE(after.out.find("Log area reset/cleared"), std::string::npos);
}

TEST(Getzeplog, ListsTheWholeLogAcrossPages) {
  for (const char *platform : kPlatforms) {
    SCOPED_TRACE(platform);
    Card card(platform);
    fill(card, {"--zeplog", "1000"});
    const std::string held = dump(card, "zeplog");
    const auto all = lines(held);
    // The log may hold more than the filled records, so the expectations below use all.size()
    // instead of 1000.
    ASSERT_GE(all.size(), 1000u);

    Result plain = card.zepctl({"getzeplog", "-A", "-v"});
    EXPECT_EQ(plain.status, 0);
    // A next record of zero marks that the listing reached the end of the log.
    EXPECT_EQ(plain.out, held + "NEXTRECORD=0x00000000\r\n" + std::to_string(all.size()) + " records returned.\r\n");

    Result paged = card.zepctl({"getzeplog", "-A", "-m"}, typed(std::string(60, '\n')));
    EXPECT_EQ(withoutPrompts(paged.out), held);
    // Subtracting one before dividing leaves out a prompt after a full last page: 1000 records
    // give 999 / 24 = 41, and 1008 records, exactly 42 pages, also give 41.
    EXPECT_EQ(count(paged.out, "[more]"), static_cast<int>((all.size() - 1) / 24));

    Result counted = card.zepctl({"getzeplog", "-A", "-c", "30", "-m", "-v"}, typed("\n"));
    EXPECT_EQ(count(counted.out, "[more]"), 1);
    // 30 records are one page of 24 and 6 more, so a single key is enough. The listing stops
    // inside the log, and the cursor to continue from is checked by its prefix alone because its
    // value depends on the log.
    EXPECT_NE(withoutPrompts(counted.out).find(slice(all, 0, 30) + "NEXTRECORD=0x"), std::string::npos);
    EXPECT_NE(counted.out.find("30 records returned.\r\n"), std::string::npos);
  }
}

TEST(Getzeplog, StartCursorCountQueryAndClear) {
  Card card("korva3xt");
  fill(card, {"--zeplog", "100"});
  const auto all = lines(dump(card, "zeplog"));
  // Each record begins with its cursor.
  const std::string cursor = all[40].substr(0, 10);
  // The start is inclusive: the record whose cursor is given comes first, so the five records are
  // those at indexes 40 to 44. The cursor is the first ten characters of the record, "0x" and
  // eight digits.
  Result from = card.zepctl({"getzeplog", "-A", "-s", cursor, "-c", "5"});
  EXPECT_EQ(from.out, slice(all, 40, 5));

  Result total = card.zepctl({"getzeplog", "-i"});
  EXPECT_EQ(total.out, "Total Records: " + std::to_string(all.size()) + "\r\n");
  EXPECT_EQ(card.zepctl({"getzeplog", "-i", "-m"}).status, 255);

  Result cleared = card.zepctl({"clrzeplog"});
  EXPECT_EQ(cleared.out, "ZEP log cleared.\n");
  const auto left = lines(dump(card, "zeplog"));
  // The clear is itself logged, so one record remains instead of an empty log.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find("logclear"), std::string::npos);
}

TEST(Gettracelog, WholeLinesAcrossPiecesAndTheirCount) {
  for (const char *platform : {"korva3", "pelo-mc"}) {
    SCOPED_TRACE(platform);
    Card card(platform);
    // Lines of 77 characters never line up with 4000-character pieces.
    fill(card, {"--trace-lines", "3000", "--trace-width", "77"});
    const std::string held = dump(card, "trace");
    // A record of the trace is a line, so the expected total is the number of line ends in the
    // dump.
    const int total = count(held, "\n");
    Result listed = card.zepctl({"gettracelog"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, held);
    Result counted = card.zepctl({"gettracelog", "-i"});
    EXPECT_EQ(counted.out, "\r\nTotal Records: " + std::to_string(total) + "\r\n");
    Result paged = card.zepctl({"gettracelog", "-m"}, typed(std::string(200, '\n')));
    // How many prompts appear is not checked here, just that the text around them is complete and
    // in order.
    EXPECT_EQ(withoutPrompts(paged.out), held);
    EXPECT_EQ(card.zepctl({"gettracelog", "-m", "-i"}).status, 255);
  }
}

TEST(Gettracelog, LongAndUnfinishedLinesAreNotShown) {
  Card card("korva4");
  fill(card, {"--trace-lines", "10"});
  const std::string before = dump(card, "trace");
  // A last line still being written is left out.
  ASSERT_EQ(card.zepd({"log", "add", "trace", "still being writ"}).status, 0);
  // The text added has no line end yet, so the listing still equals the dump taken before it.
  EXPECT_EQ(card.zepctl({"gettracelog"}).out, before);
  // A line longer than one piece stops the listing where it begins.
  ASSERT_EQ(card.zepd({"log", "add", "trace", "ten\n" + std::string(5000, 'w') + "\nafter\n"}).status, 0);
  // The first added piece, "ten\n", completes the unfinished line to "still being written", which
  // is now shown. The 5000 characters after it exceed a piece of 4000, so the listing ends there
  // and "after" is not reached although it is a whole line.
  EXPECT_EQ(card.zepctl({"gettracelog"}).out, before + "still being written\n");
}

TEST(Coredump, AppearsAfterACrashUntilDeleted) {
  Card card("korva3");
  const std::string none = "There is no coredump currently available.\n";
  EXPECT_EQ(card.zepctl({"coredump"}).out, none);
  Result crash = card.zepd({"fault", "crash", "watchdog expired in task tcpip"});
  ASSERT_EQ(crash.status, 0) << crash.out << crash.err;
  const std::string held = dump(card, "coredump");
  // Makes sure the dump is long, so that the equality below covers more than a short text.
  ASSERT_GT(held.size(), 4000u);
  Result shown = card.zepctl({"coredump"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, held);
  EXPECT_NE(held.find("watchdog expired in task tcpip"), std::string::npos);
  // The crash leaves a record in the ZEP log as well as the coredump, and deleting the coredump
  // below brings back the message seen before the crash.
  EXPECT_NE(dump(card, "zeplog").find("core dump saved"), std::string::npos);
  EXPECT_EQ(card.zepctl({"coredumpdelete"}).out, "Coredump deleted.\n");
  EXPECT_EQ(card.zepctl({"coredump"}).out, none);
  EXPECT_EQ(card.zepctl({"coredump", "0x10"}).status, 255);
}

// At a terminal the prompt waits for a key per page and "q" stops the listing.
TEST(Terminal, MorePromptTakesAKeyPerPage) {
  Card card("korva3");
  fill(card, {"--sel", "100"});
  std::vector<std::string> env = card.env();
  // The dynamic linker loads the shim into zepctl ahead of its other libraries; the card's own
  // environment is kept beside it.
  env.push_back(std::string("LD_PRELOAD=") + ZEP_TEST_SHIM);
  zeptest::Terminal term({zeptest::binPath("zepctl"), "getsel", "-A", "-m", "-v"}, env);
  ASSERT_TRUE(term.waitFor("[more]")) << term.screen();
  // A record's line holds four "|", so 96 of them show that exactly 24 records came before the
  // first prompt.
  EXPECT_EQ(count(term.screen(), "|"), 24 * 4);
  term.type("\n");
  // The wait names the last record of the second page, because "[more]" alone would already be met
  // by the first prompt.
  ASSERT_TRUE(term.waitFor("fill event 48\r\n[more]")) << term.screen();
  term.type("q\n");
  EXPECT_EQ(term.wait(), 0);
  EXPECT_NE(term.screen().find("48 records returned."), std::string::npos) << term.screen();
  // Record 49 would be the first of the third page; its absence shows that "q" ended the listing
  // at once.
  EXPECT_EQ(term.screen().find("fill event 49"), std::string::npos);
}

}  // namespace
