// SPDX-License-Identifier: Apache-2.0
// setzep, setzeptime and getzeptime against an emulated card: what reaches
// the card and what the user sees.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// The buffer starts zeroed and its last byte is not offered to gethostname, so the name is
// terminated even if it was cut short.
std::string hostName() {
  char name[256] = "";
  gethostname(name, sizeof name - 1);
  return name;
}

// System name and release joined by one blank, the form in which setzep reports the OS name.
std::string osName() {
  utsname u{};
  uname(&u);
  return std::string(u.sysname) + " " + u.release;
}

// Formats in UTC to match the stamps of "getzeptime -u -d": 1767225600 becomes "20260101000000".
// The 14 digits and the terminator fit the buffer easily.
std::string utcStamp(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
  return text;
}

// Seconds between two "yyyymmddhhmmss" stamps.
long long apart(const std::string &a, const std::string &b) {
  // timegm reads the fields as UTC, so the time zone of the machine running the tests does not
  // shift the result. Working in seconds also makes stamps on either side of midnight or a year's
  // end compare correctly.
  auto seconds = [](const std::string &s) {
    std::tm tm{};
    strptime(s.c_str(), "%Y%m%d%H%M%S", &tm);
    return static_cast<long long>(timegm(&tm));
  };
  // The absolute value lets either clock be ahead of the other.
  return std::llabs(seconds(a) - seconds(b));
}

// Without a line end, find returns npos and substr gives the whole text.
std::string firstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

TEST(Setzep, WritesTheHostsIdentityIntoTheCard) {
  Card card("korva3");
  Result shown = card.zepctl({"setzep", "-d"});
  EXPECT_EQ(shown.status, 0);
  // rfind with position 0 can match at the start alone, so this is a prefix test; the time that
  // follows differs from run to run.
  EXPECT_EQ(shown.out.rfind("\nReading Host parameters only:\nOS utc time=0x", 0), 0u) << shown.out;
  EXPECT_NE(shown.out.find("\nHost Name=" + hostName() + "\nOS Name=" + osName() + "\nOS Type=0x10\n"),
            std::string::npos)
      << shown.out;
  // "-d" reads the host without writing: the card still shows "(none)" for its host fields.
  EXPECT_NE(card.zepctl({"getsysinfo", "-s"}).out.find("(none)"), std::string::npos);

  Result written = card.zepctl({"setzep"});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.out.rfind("\nHost parameters written to ZEP:\nOS utc time=0x", 0), 0u);
  const std::string sysinfo = card.zepctl({"getsysinfo", "-s"}).out;
  // The "= " before and the line end after make this match the whole value, not a name that merely
  // contains the host's.
  EXPECT_NE(sysinfo.find("= " + hostName() + "\n"), std::string::npos) << sysinfo;
  EXPECT_NE(sysinfo.find("= " + osName() + "\n"), std::string::npos) << sysinfo;
  // The clock came along: the card's UTC time is the host's.
  Result clock = card.zepctl({"getzeptime", "-u", "-d"});
  // Time passes between the card's answer and the reading of the host's clock, so a few seconds of
  // difference are allowed.
  EXPECT_LE(apart(firstLine(clock.out), utcStamp(std::time(nullptr))), 5) << clock.out;
}

TEST(Setzep, Korva4TakesEverythingButTheClock) {
  Card card("korva4");
  Result written = card.zepctl({"setzep"});
  EXPECT_EQ(written.status, 0);
  // Comparing the whole output also proves that the "OS utc time" line, present on the other
  // family, is absent here.
  EXPECT_EQ(written.out, "\nHost parameters written to ZEP:\nHost Name=" + hostName() + "\nOS Name=" + osName() +
                             "\nOS Type=0x10\n");
  Result refused = card.zepctl({"setzep", "-t"});
  EXPECT_EQ(refused.status, 255);
  EXPECT_EQ(refused.out, "zepctl setzep: ERROR: -t is not a valid option for the target ZEP\n");
}

TEST(Setzeptime, EachModeSetsTheCardsClock) {
  for (const char *platform : {"korva3", "pelo"}) {  // the "-R" family and the plain one
    SCOPED_TRACE(platform);
    Card card(platform);
    Result given = card.zepctl({"setzeptime", "-u", "1767225600", "-o", "60"});
    EXPECT_EQ(given.status, 0) << given.out;
    // 1767225600 is 2026-01-01 00:00:00 UTC, and the offset is in minutes: 60 puts local time at
    // 01:00. The two readings below check UTC and local time separately.
    EXPECT_EQ(given.out, "ZEP time set to 2026-01-01 01:00:00 (UTC+01:00)\n");
    EXPECT_LE(apart(firstLine(card.zepctl({"getzeptime", "-u", "-d"}).out), "20260101000000"), 5);
    EXPECT_LE(apart(firstLine(card.zepctl({"getzeptime", "-d"}).out), "20260101010000"), 5);

    Result stamp = card.zepctl({"setzeptime", "-d", "20260102030405.000000-300"});
    EXPECT_EQ(stamp.status, 0) << stamp.out;
    // The stamp is local time at 300 minutes behind UTC, so 03:04:05 becomes 08:04:05 UTC.
    EXPECT_LE(apart(firstLine(card.zepctl({"getzeptime", "-u", "-d"}).out), "20260102080405"), 5);

    Result host = card.zepctl({"setzeptime", "-s"});
    EXPECT_EQ(host.status, 0) << host.out;
    // The clock stood at a fixed date after the steps above, so agreeing with the host shows that
    // "-s" really set it.
    EXPECT_LE(apart(firstLine(card.zepctl({"getzeptime", "-u", "-d"}).out), utcStamp(std::time(nullptr))), 5);
    EXPECT_NE(card.zepctl({"getzeptime", "-u"}).out.find(" UTC\n"), std::string::npos);
  }
}

TEST(Setzeptime, Refusals) {
  Card card("korva3");
  const std::string onlyOne = "zepctl setzeptime: ERROR: only one option allowed to set -s | -u | -d\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // Status 255 goes with refusals by zepctl itself, while status 1 comes with messages marked
  // "Firmware:", where the card's command judged the arguments. Giving no mode and giving two get
  // the same answer.
  const Case cases[] = {
      {{"setzeptime"}, onlyOne, 255},
      {{"setzeptime", "-s", "-u", "5"}, onlyOne, 255},
      {{"setzeptime", "-x"}, "zepctl setzeptime: ERROR: illegal option -- x\n", 255},
      {{"setzeptime", "-u", "soon"},
       "zepctl setzeptime: Firmware: ERROR: invalid UTC time \"soon\"\nUsage: setgmt [-R] -u "
       "<utctime> [-o <offset>] | -d <yyyymmddhhmmss.mmmmmmsUUU> | -o <offset>\n",
       1},
      {{"getzeptime", "-x"}, "zepctl getzeptime: Firmware: ERROR: invalid option -x\nUsage: getgmt [-u] [-d]\n", 1},
  };
  for (const Case &c : cases) {
    Result r = card.zepctl(c.args);
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.status, c.status) << c.args.back();
  }
  Card korva4("korva4");
  Result r = korva4.zepctl({"setzeptime", "-s"});
  EXPECT_EQ(r.out, "ERROR: command is not supported on the target ZEP\n");
  EXPECT_EQ(r.status, 255);
}

}  // namespace
