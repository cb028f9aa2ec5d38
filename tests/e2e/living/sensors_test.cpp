// SPDX-License-Identifier: Apache-2.0
// The living card's sensors: the model's figures, threshold crossings that
// leave their records exactly once whatever the query times, a failed fan,
// a trap for a crossing, and the same readings for the same seed and clock.
// Every test moves the card's clock; none sleeps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../ssl/ber_reader.h"
#include "../ssl/loopback_servers.h"
#include "emulator/card.h"
#include "emulator/card_sensors.h"
#include "emulator/event_log.h"
#include "emulator/sensor_model.h"
#include "emulator/sql.h"
#include "support/process.h"

namespace {

namespace emu = zep::emu;
namespace sensors = zep::emu::sensors;
using zeptest::Card;

// Checks the sensor model directly, by calling its functions with chosen facts and times, and
// through cards whose clock the test controls. A living test changes a cause (load, fan or power),
// moves the time and runs a command, then looks at what the card recorded or sent: log records,
// traps or a mail. Moving the time alone does nothing until the card is called again. The tests
// that use zepd and zepctl instead pass clock and load through the card's state directory.
constexpr std::int64_t kStart = 1767225600;  // 2026-01-01 00:00 UTC

const sensors::Sensor &sensor(std::string_view name) {
  const sensors::Sensor *s = sensors::find(name);
  EXPECT_NE(s, nullptr) << name;
  return *s;
}

// A card held open on a clock the test turns.
class LivingCard {
 public:
  explicit LivingCard(const Card &card) : dir_(card.stateDir()) {
    EXPECT_EQ(emu::Card::open(dir_, card_), 0);
    // The clock captures this object's address, so a LivingCard must stay where it was built:
    // after a move the card would still read now_ of the old object.
    card_->setClock([this] { return now_; });
  }
  // Sets only the number the clock returns. Crossings between the old and the new time can't
  // appear until a later call on the card.
  void at(std::int64_t when) { now_ = when; }
  // Gives back the reply text alone. The call itself must return 0; the separate code is not
  // examined.
  std::string run(const std::string &line) {
    std::string reply;
    int code = -1;
    EXPECT_EQ(card_->command(line, reply, code), 0) << line;
    return reply;
  }
  // Reads the database file beside the open card instead of asking the card, so it shows just what
  // has been written so far. Run a command first when the clock has moved.
  std::string sel() {
    emu::Database db(dir_ + "/card.db");
    return emu::selDump(db);
  }
  emu::Card &operator*() { return *card_; }

 private:
  std::string dir_;
  std::unique_ptr<emu::Card> card_;
  // Set before the constructor's body runs, so the clock installed there reads kStart from its
  // first call.
  std::int64_t now_ = kStart;
};

// Steps one character past each hit, so overlapping matches count too: "aa" is found twice in
// "aaa". The tests use it to tell one record from a repeated one.
int count(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SensorModel, FiguresFollowTheLoadWithALagAndTheFansFollowTheHeat) {
  sensors::Facts facts;
  facts.seed = sensors::seedOf("7XK2Q31");
  facts.load = 100;
  facts.anchor = kStart;
  facts.loadHeat = 0.1;
  // Heat starts at 0.1 and closes on the full load's 1 with a time constant of 60 seconds: 1 - 0.9
  // * e^(-t/60) gives about 0.669 after one minute, 0.878 after two and 0.99996 after ten.
  const struct {
    std::int64_t after;
    double loadHeat;
  } lag[] = {
      {0, 0.1}, {60, 1 - 0.9 * std::exp(-1.0)}, {120, 1 - 0.9 * std::exp(-2.0)}, {600, 1 - 0.9 * std::exp(-10.0)}};
  for (const auto &p : lag) {
    EXPECT_NEAR(sensors::loadHeatAt(facts, kStart + p.after), p.loadHeat, 1e-9) << p.after;
    const std::int64_t t = kStart + p.after;
    // Taking the inlet off removes its own drift, which leaves the rise caused by the load: 15 +
    // 45 * 0.1 = 19.5 at the start and about 45.1 after a minute.
    const double rise =
        sensors::reading(facts, sensor("CPU Temp"), t) - sensors::reading(facts, sensor("Inlet Temp"), t);
    EXPECT_NEAR(rise, 15 + 45 * p.loadHeat, 0.8) << p.after;
    // The fan follows the same lagging heat and not the load itself: 4500 at the start, about 7344
    // after 60 seconds, close to 9000 after 600.
    EXPECT_NEAR(sensors::reading(facts, sensor("CPU Fan"), t), 4000 + 5000 * std::min(1.0, p.loadHeat), 60) << p.after;
    EXPECT_NEAR(sensors::reading(facts, sensor("System Power"), t), 180 + 240 * p.loadHeat, 3) << p.after;
  }
  // One sample an hour through a whole day, so a slow daily swing of the inlet is covered as well
  // and has to stay within 1.9 of 24.
  for (std::int64_t t = kStart; t < kStart + 86400; t += 3600) {
    EXPECT_NEAR(sensors::reading(facts, sensor("Inlet Temp"), t), 24, 1.5 + 0.4) << t;
    EXPECT_NEAR(sensors::reading(facts, sensor("ZEP 5V"), t), 5.02, 0.02) << t;
  }
  // A reading holds for its step of the grid, and the noise is the card's own.
  EXPECT_EQ(sensors::reading(facts, sensor("ZEP 12V"), kStart + 1),
            sensors::reading(facts, sensor("ZEP 12V"), kStart + 9));
  // Same facts, other seed: whatever differs now comes from the seed. The loop takes one sample
  // from each of 100 ten-second steps and asks for more than half to differ, since two seeds may
  // agree now and then.
  sensors::Facts other = facts;
  other.seed = sensors::seedOf("another tag");
  int differ = 0;
  for (std::int64_t t = kStart; t < kStart + 1000; t += 10)
    differ += sensors::reading(facts, sensor("ZEP 12V"), t) != sensors::reading(other, sensor("ZEP 12V"), t);
  EXPECT_GT(differ, 50);
  facts.hostOn = false;
  // Exactly 0 and not merely near it: with the host off, neither noise nor the heat built up by
  // this time may show in the power.
  EXPECT_EQ(sensors::reading(facts, sensor("System Power"), kStart + 600), 0);
}

// held is the level before the reading. Going up, 80 gives level 1 and 90 gives 2; coming down, 89
// still holds 2, 87.9 drops to 1, 78.5 holds 1 and 77.9 clears it. The low side mirrors this with
// negative levels: 6.5 holds -2, while 8 leaves -1.
TEST(SensorModel, LevelsHoldUntilTheReadingIsBackPastTheHysteresis) {
  const sensors::Sensor &cpu = sensor("CPU Temp");
  const struct {
    double value;
    int held, level;
  } cases[] = {{79.9, 0, 0}, {80, 0, 1}, {90, 0, 2},    {89, 2, 2},  {87.9, 2, 1}, {78.5, 1, 1},
               {77.9, 1, 0}, {5, 0, -2}, {6.5, -2, -2}, {8, -2, -1}, {12.5, -1, 0}};
  for (const auto &c : cases) EXPECT_EQ(sensors::level(cpu, c.value, c.held), c.level) << c.value << " " << c.held;
}

// The load the exporter's test sets, in its very words: the readings move.
TEST(LivingCard, ALoadAndAnAdvancedClockRaiseTheReadings) {
  Card card("korva3");
  // Each step is a process of its own and finds the earlier ones only through the state directory.
  // The load has to come before the advance, or the ten minutes would pass at the old load.
  ASSERT_EQ(card.zepd({"clock", "--state", card.stateDir(), "set", std::to_string(kStart)}).status, 0);
  const std::string before = card.zepctl({"getsensors", "-A", "-s", "1"}).out;
  ASSERT_EQ(card.zepd({"sensor", "--state", card.stateDir(), "load", "100"}).status, 0);
  ASSERT_EQ(card.zepd({"clock", "--state", card.stateDir(), "advance", "600"}).status, 0);
  const std::string after = card.zepctl({"getsensors", "-A", "-s", "1"}).out;
  // This prefix is 17 characters long, which is where stoi starts to read below; it stops at the
  // first character that can't belong to a whole number.
  EXPECT_EQ(before.substr(0, 17), "1,ZEP Board Temp,");
  const int was = std::stoi(before.substr(17)), is = std::stoi(after.substr(17));
  EXPECT_GE(is - was, 25) << before << after;
  EXPECT_NE(after.find(",C,Warning"), std::string::npos) << after;
}

// A crossing and its return are recorded once, at the step they happened,
// however the card was asked meanwhile.
TEST(LivingCard, ACrossingAndItsReturnAreRecordedOnceWhateverTheQueries) {
  std::string sels[3];
  // Run 0 asks nothing until the load changes, run 1 asks at uneven moments and run 2 every 3
  // seconds in the loop below. Their logs are compared as whole texts at the end.
  const std::vector<std::int64_t> patterns[] = {{}, {7, 10, 30, 95, 100, 101, 250, 599}, {}};
  for (int p = 0; p < 3; ++p) {
    Card card("korva3");
    LivingCard living(card);
    ASSERT_EQ((*living).setSensorLoad(100), 0);
    for (std::int64_t t : patterns[p]) {
      // Odd seconds read the log and even ones the system information, so 7 runs getsel and 10
      // runs getsysinfo: the kind of question must not matter either.
      living.at(kStart + t);
      living.run(t % 2 ? "getsel " : "getsysinfo ");
    }
    if (p == 2)
      for (std::int64_t t = 0; t < 600; t += 3) {
        living.at(kStart + t);
        living.run("getk3sensors -A ");
      }
    living.at(kStart + 600);
    // The load drops at 600 seconds, after the heat has built up, and the 1200 seconds that follow
    // let the reading fall back past its hysteresis.
    ASSERT_EQ((*living).setSensorLoad(10), 0);
    living.at(kStart + 1800);
    living.run("getsel ");
    // Asked again at the same time: a second look must not record the return twice.
    living.run("getsel ");
    sels[p] = living.sel();
  }
  // The search text includes "high " because a bare "asserted" would also be found inside
  // "deasserted".
  const std::string asserted = "CPU Temp upper non-critical going high asserted";
  const std::string deasserted = "CPU Temp upper non-critical going high deasserted";
  EXPECT_EQ(count(sels[0], asserted), 1) << sels[0];
  EXPECT_EQ(count(sels[0], deasserted), 1) << sels[0];
  EXPECT_LT(sels[0].find(asserted), sels[0].find(deasserted));
  EXPECT_EQ(count(sels[0], "|Warning|Temperature|"), 2) << "CPU and board";
  EXPECT_EQ(sels[1], sels[0]);
  EXPECT_EQ(sels[2], sels[0]);
}

TEST(LivingCard, AFailedFanStopsAndTheTemperaturesRise) {
  Card card("korva3");
  LivingCard living(card);
  // Taken at kStart with the fan still running, as the figure the later rise of at least 25 is
  // measured from.
  const std::string cool = living.run("getk3sensors -A -s 1 ");
  const std::string idle = living.run("getfanspeed -A -f 1 ");
  EXPECT_NE(idle.find(" OK"), std::string::npos) << idle;
  ASSERT_EQ((*living).setFanFailed("cpu", true), 0);
  // An unknown fan name is refused with its own status; the checks below still see only the CPU
  // fan's failure.
  EXPECT_EQ((*living).setFanFailed("none", true), ZEP_ST_NOT_FOUND);
  living.at(kStart + 600);
  EXPECT_EQ(living.run("getfanspeed -A -f 1 "), "1 CPU 0 Critical\n");
  const std::string board = living.run("getk3sensors -A -s 1 ");
  EXPECT_NE(board.find(",C,Warning"), std::string::npos) << board;
  EXPECT_GE(std::stoi(board.substr(17)) - std::stoi(cool.substr(17)), 25) << cool << board;
  const std::string sel = living.sel();
  // A stopped fan passes both of its lower limits, so a warning and a critical record are each
  // expected, once, even though the card was not asked while it happened.
  EXPECT_EQ(count(sel, "|Warning|Fan|CPU Fan lower non-critical going low asserted: reading 0 RPM"), 1) << sel;
  EXPECT_EQ(count(sel, "|Critical|Fan|CPU Fan lower critical going low asserted: reading 0 RPM"), 1) << sel;
  EXPECT_EQ(count(sel, "|Warning|Temperature|ZEP Board Temp upper non-critical going high asserted"), 1) << sel;
  ASSERT_EQ((*living).setFanFailed("cpu", false), 0);
  living.at(kStart + 1800);
  const std::string mended = living.run("getfanspeed -A -f 1 ");
  EXPECT_NE(mended.find(" OK"), std::string::npos) << mended;
  EXPECT_EQ(count(living.sel(), "CPU Fan lower critical going low deasserted"), 1);
}

TEST(LivingCard, ACrossingSendsATrapToAnEntryWhoseFilterHoldsIt) {
  ssltest::UdpListener listener;
  ASSERT_TRUE(listener.ok());
  // The variable holds for the whole process, so it is in place before the crossing and is taken
  // away once the traps have been read; otherwise later tests would send to this port too.
  setenv("ZEP_EMU_TRAP_PORT", std::to_string(listener.port()).c_str(), 1);
  Card card("korva3");
  LivingCard living(card);
  int fw = -1;
  // Trap entry 2 takes every event (the default filter), entry 3 fan criticals only.
  for (const auto &[object, value] :
       std::vector<std::pair<int, std::string>>{{3, "127.0.0.1"}, {4, "1"}, {5, "living"}})
    ASSERT_EQ((*living).objectSet(9, object, 2, value, fw), 0);
  // Entry 3 sends to the same listener, so a trap that slipped through its filter would be counted
  // below as one too many.
  for (const auto &[object, value] : std::vector<std::pair<int, std::string>>{{3, "127.0.0.1"}, {4, "1"}, {7, "0x400"}})
    ASSERT_EQ((*living).objectSet(9, object, 3, value, fw), 0);
  ASSERT_EQ((*living).setSensorLoad(100), 0);
  living.at(kStart + 600);
  living.run("getsel ");
  std::vector<std::string> texts;
  // The first wait is long, to let delivery begin; once a trap has come, a short silence is enough
  // to end the loop.
  while (auto datagram = listener.receive(texts.empty() ? 5000 : 300)) {
    const auto trap = ssltest::readTrap(*datagram);
    ASSERT_TRUE(trap);
    EXPECT_EQ(trap->community, "living");
    ASSERT_GE(trap->bindings.size(), 3u);
    // In an SNMPv2 notification the first two bindings are the uptime and the trap's OID; the
    // event text is the third here, hence the size check before.
    EXPECT_EQ(trap->bindings[1].second, "1.3.6.1.4.1.49152.3.0.2");
    texts.push_back(trap->bindings[2].second);
  }
  unsetenv("ZEP_EMU_TRAP_PORT");
  ASSERT_EQ(texts.size(), 3u) << "board, CPU and power warnings, each to entry 2 only";
  EXPECT_NE(texts[0].find("upper non-critical going high asserted"), std::string::npos) << texts[0];
}

TEST(LivingCard, ACrossingMailsAUserWhoseFilterHoldsIt) {
  ssltest::SmtpSink sink;
  ASSERT_TRUE(sink.ok());
  setenv("ZEP_EMU_SMTP_PORT", std::to_string(sink.port()).c_str(), 1);
  Card card("korva3");
  LivingCard living(card);
  int fw = -1;
  // SMTP on, user 2 with e-mail alerts for power draw warnings only (0x2000).
  const struct {
    int group, object, index;
    std::string value;
  } objects[] = {{7, 2, 0, "1"},  {7, 5, 0, "127.0.0.1"},           {8, 3, 2, "alice"},
                 {8, 23, 2, "1"}, {8, 24, 2, "alice@example.test"}, {8, 8, 2, "0x2000"}};
  for (const auto &o : objects) ASSERT_EQ((*living).objectSet(o.group, o.object, o.index, o.value, fw), 0);
  ASSERT_EQ((*living).setSensorLoad(100), 0);
  living.at(kStart + 600);
  living.run("getsel ");
  unsetenv("ZEP_EMU_SMTP_PORT");
  const auto mails = sink.mails();
  // The same load raises three warnings, as the trap test counts them, but the user's filter lets
  // the power one through alone, so one mail is right.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].to, std::vector<std::string>{"<alice@example.test>"});
  EXPECT_NE(mails[0].data.find("System Power upper non-critical going high asserted"), std::string::npos)
      << mails[0].data;
}

// A jump of years judges a bounded number of steps: the card answers, and
// the crossings of the steps it judged are recorded once.
TEST(LivingCard, AHugeJumpOfTheClockIsJudgedInBoundedSteps) {
  Card card("korva3");
  LivingCard living(card);
  living.run("getsel ");
  ASSERT_EQ((*living).setSensorLoad(100), 0);
  // This is 632,448,000 seconds, or over 63 million steps of ten seconds, far too many to judge
  // one by one within a query.
  living.at(kStart + 20LL * 366 * 86400);
  const std::string board = living.run("getk3sensors -A -s 1 ");
  EXPECT_NE(board.find(",C,Warning"), std::string::npos) << board;
  const std::string sel = living.sel();
  EXPECT_EQ(count(sel, "ZEP Board Temp upper non-critical going high asserted"), 1) << sel;
  living.run("getsel ");
  // The time has not moved since, so asking again must leave the log exactly as it was.
  EXPECT_EQ(living.sel(), sel);
}

TEST(LivingCard, APoweredOffServerDrawsNoPower) {
  Card card("korva3");
  LivingCard living(card);
  living.run("serveraction powerdown ");
  emu::Card::SensorSummary summary;
  ASSERT_EQ((*living).sensorSummary(summary), 0);
  // Without this flag a summary that lacks System Power would pass, because the check inside the
  // loop would never run.
  bool seen = false;
  for (const auto &s : summary.sensors)
    if (s.name == "System Power") {
      EXPECT_EQ(s.reading, "0");
      seen = true;
    }
  EXPECT_TRUE(seen);
}

TEST(ZepdSensor, WordsTheModelCannotTakeAreRefusedAndChangeNothing) {
  Card card("korva3");
  const std::vector<std::string> refused[] = {
      {},
      {"heat"},
      {"show", "x"},
      {"load"},
      {"load", "101"},
      {"load", "-1"},
      {"load", "5x"},
      {"load", "0x10"},
      {"fan", "cpu"},
      {"fan", "gpu", "fail"},
      {"fan", "cpu", "broken"},
      {"clear", "all"},
  };
  // Each of these is a fault in the words, found before the card is touched: status 2, nothing on
  // standard output. Note 101 and -1, just outside the load's range.
  for (const auto &words : refused) {
    std::vector<std::string> args = {"sensor", "--state", card.stateDir()};
    args.insert(args.end(), words.begin(), words.end());
    const zeptest::Result r = card.zepd(args);
    EXPECT_EQ(r.status, 2) << (words.empty() ? "" : words.back()) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // Comes after all the refused words: still load 10 and no failed fan, so none of them took
  // effect. The thirtieth character compared is the start of the next line, so a listing has to
  // follow the state.
  const zeptest::Result shown = card.zepd({"sensor", "--state", card.stateDir(), "show"});
  EXPECT_EQ(shown.out.substr(0, 30), "load 10 %, failed fans: none\nI") << shown.out;
  const zeptest::Result failed = card.zepd({"sensor", "--state", card.stateDir(), "fan", "psu", "fail"});
  EXPECT_EQ(failed.out.substr(0, 28), "load 10 %, failed fans: psu\n") << failed.out;
  const zeptest::Result cleared = card.zepd({"sensor", "--state", card.stateDir(), "clear"});
  EXPECT_EQ(cleared.out.substr(0, 29), "load 10 %, failed fans: none\n") << cleared.out;
  Card none;
  // The words are right but there is no card behind the directory, which gives status 1 and not
  // the 2 of wrong words.
  EXPECT_EQ(none.zepd({"sensor", "--state", none.stateDir(), "show"}).status, 1);
}

}  // namespace
