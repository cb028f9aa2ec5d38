// SPDX-License-Identifier: Apache-2.0
// A local invocation killed with SIGKILL anywhere in a write: the card's
// state opens afterwards and the change is wholly there or not at all.
// Each loop spreads its kills from the start of the run to a little past
// its end, so some land before the write, some inside it and some after.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.h"
#include "support/process.h"

namespace {

// Each test times an undisturbed command, then repeatedly starts it as a Child, kills it at a
// random moment up to 1.2 times that duration, and compares what the card then reports with the
// permitted outcomes. The Child is reaped before the card is read, so the readers never run beside
// it. One card serves a whole loop: the log test refills it each time, while the other two carry
// on from whatever the last kill left. Fixed seeds repeat the random sequence, but the moments
// scale with the measured time.
zeptest::RunOptions plainRun() {
  zeptest::RunOptions options;
  options.fastSleep = false;
  return options;
}

using faulttest::Child;
using zeptest::Card;
using zeptest::Result;

// A final newline adds no empty entry: "a\nb\n" gives two lines, so the size can be compared with
// a record count.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Returns void because ASSERT macros demand it; a failure ends this helper, and the calling loop
// goes on to its own checks.
void expectStateOpens(const Card &card) {
  Result show = card.zepd({"show", "--state", card.stateDir()});
  ASSERT_EQ(show.status, 0) << show.out << show.err;
}

// Child hands argv[0] to execve, which does not search PATH, so the program is given by its path.
std::vector<std::string> zepctlArgv(const std::vector<std::string> &words) {
  std::vector<std::string> argv = {zeptest::binPath("zepctl")};
  argv.insert(argv.end(), words.begin(), words.end());
  return argv;
}

// Outcomes of one loop, printed for bench/faults.sh and docs/reliability.md.
struct Tally {
  std::map<std::string, int> counts;
  void add(const std::string &what) { ++counts[what]; }
  // Printing from the destructor shows the counts even when an ASSERT leaves the loop early. The
  // map keeps the outcomes sorted by name.
  ~Tally() {
    std::string text;
    for (const auto &[what, n] : counts) text += " " + what + "=" + std::to_string(n);
    std::printf("[ tally    ]%s\n", text.c_str());
  }
};

TEST(KillLocal, LogClearIsWholeOrAbsent) {
  Card card("korva3");
  std::mt19937 random(11);
  auto fill = [&] { ASSERT_EQ(card.zepd({"log", "fill", "--state", card.stateDir(), "--zeplog", "1000"}).status, 0); };
  auto dump = [&] { return card.zepd({"log", "dump", "--state", card.stateDir(), "zeplog"}); };
  // `fill` runs untimed before each measured clear, so the duration is that of clearing a filled
  // log, as in the loop.
  const auto whole = faulttest::timed([&] { card.zepctl({"clrzeplog"}); }, fill);
  Tally tally;
  for (int i = 0, n = faulttest::loops(15); i < n; ++i) {
    SCOPED_TRACE("iteration " + std::to_string(i));
    fill();
    // Taken anew after every fill, because the log's content depends on whether the previous clear
    // got through.
    const std::string before = dump().out;
    Child clear(zepctlArgv({"clrzeplog"}), card.env());
    const bool killed = clear.killAfter(faulttest::killMoment(random, whole));
    expectStateOpens(card);
    Result after = dump();
    ASSERT_EQ(after.status, 0) << after.err;
    // An identical dump means the clear left no trace, whether it was killed too early or ended
    // without effect.
    if (after.out == before) {
      tally.add(killed ? "killed-untouched" : "ended-untouched");
      continue;
    }
    const auto left = lines(after.out);
    // A completed clear leaves one record, that of the clear itself. No line would mean the record
    // was lost, and two or more that old records survived or something else was added.
    ASSERT_EQ(left.size(), 1u) << "a clear left part of the log";
    EXPECT_NE(left[0].find("logclear"), std::string::npos) << left[0];
    tally.add(killed ? "killed-cleared" : "ended-cleared");
  }
}

// Two CA certificates made for the test with openssl.
struct Certificates {
  // Declared first because the initialisers of the two paths below call it.
  zeptest::TempDir dir;
  std::string a = dir.file("a.crt"), b = dir.file("b.crt");
  Certificates() {
    for (const auto &[path, name] : {std::pair{a, "A"}, std::pair{b, "B"}}) {
      // -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase.
      Result made = zeptest::run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                  dir.file(std::string(name) + ".key"), "-out", path, "-subj",
                                  std::string("/CN=Kill test ") + name, "-days", "2"},
                                 plainRun());
      // A constructor cannot use ASSERT, so a failure is thrown and stops the test before any
      // upload.
      if (made.status != 0) throw std::runtime_error("openssl: " + made.err);
    }
  }
};

TEST(KillLocal, CertificateUploadIsWholeOrAbsent) {
  Card card("korva3");
  Certificates certs;
  const std::string back = certs.dir.file("back.pem");
  const std::string a = zeptest::readFile(certs.a), b = zeptest::readFile(certs.b);
  ASSERT_EQ(card.zepctl({"sslcertupload", "-t", "2", "-f", certs.a}).status, 0);
  const auto whole = faulttest::timed([&] { card.zepctl({"sslcertupload", "-t", "2", "-f", certs.b}); });
  std::mt19937 random(12);
  Tally tally;
  // The timed runs above uploaded b last, so that is what the card holds when the loop starts.
  std::string held = b;
  for (int i = 0, n = faulttest::loops(15); i < n; ++i) {
    SCOPED_TRACE("iteration " + std::to_string(i));
    // Uploads whichever certificate the card does not hold; sending the same one again would make
    // old and new indistinguishable.
    const bool toA = held == b;
    Child upload(zepctlArgv({"sslcertupload", "-t", "2", "-f", toA ? certs.a : certs.b}), card.env());
    const bool killed = upload.killAfter(faulttest::killMoment(random, whole));
    expectStateOpens(card);
    // Without this, a download that wrote nothing could pass on the file from the previous
    // iteration.
    std::remove(back.c_str());
    Result got = card.zepctl({"sslcertdownload", "-t", "2", "-f", back});
    ASSERT_EQ(got.status, 0) << got.out;
    const std::string now = zeptest::readFile(back);
    ASSERT_TRUE(now == a || now == b) << "a certificate neither old nor new:\n" << now;
    const bool changed = now != held;
    tally.add(std::string(killed ? "killed-" : "ended-") + (changed ? "new" : "old"));
    // Follows the card, not the attempt: after a kill that came too early, the next iteration
    // sends the same certificate again.
    held = now;
  }
}

// Two versions of a configuration file that differ in every value; a killed
// `config -f` may leave some sections written and others not, but every
// object holds one version's value, never a mixture or a cut one.
const std::map<std::string, std::pair<std::string, std::string>> kObjects = {
    {"cfgSerialBaudRate", {"19200", "115200"}},
    {"cfgSerialConsoleIdleTimeout", {"600", "1200"}},
    {"cfgSerialConsoleCommand", {"show version first", "second command line"}},
    {"cfgNicGateway", {"192.168.20.2", "192.168.20.254"}},
};

std::string configFile(bool first) {
  auto v = [&](const std::string &name) {
    const auto &pair = kObjects.at(name);
    return first ? pair.first : pair.second;
  };
  return "[cfgSerial]\ncfgSerialBaudRate=" + v("cfgSerialBaudRate") +
         "\ncfgSerialConsoleIdleTimeout=" + v("cfgSerialConsoleIdleTimeout") +
         "\ncfgSerialConsoleCommand=" + v("cfgSerialConsoleCommand") +
         "\n\n[cfgLanNetworking]\ncfgNicGateway=" + v("cfgNicGateway") + "\n";
}

// Keeps just the names in kObjects and splits at the first '=', so a value containing one stays
// whole. An object missing from the output is missing from the map, which the caller notices by
// its size.
std::map<std::string, std::string> currentValues(const Card &card) {
  std::map<std::string, std::string> values;
  for (const char *group : {"cfgSerial", "cfgLanNetworking"}) {
    for (const std::string &line : lines(card.zepctl({"getconfig", "-g", group}).out)) {
      const auto eq = line.find('=');
      if (eq != std::string::npos && kObjects.count(line.substr(0, eq)))
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return values;
}

TEST(KillLocal, ConfigFileWritesEachObjectWholeOrNotAtAll) {
  Card card("korva3");
  zeptest::TempDir work;
  const std::string first = work.file("first.cfg"), second = work.file("second.cfg");
  zeptest::writeFile(first, configFile(true));
  zeptest::writeFile(second, configFile(false));
  Result applied = card.zepctl({"config", "-f", first});
  if (applied.out.find("not available in this build") != std::string::npos)
    GTEST_SKIP() << "config -f is not built yet";
  ASSERT_EQ(applied.status, 0) << applied.out;
  ASSERT_EQ(currentValues(card).at("cfgSerialConsoleCommand"), "show version first");
  // Leaves the second version on the card, so iteration 0, which applies the first, has something
  // to change.
  const auto whole = faulttest::timed([&] { card.zepctl({"config", "-f", second}); });
  std::mt19937 random(13);
  Tally tally;
  for (int i = 0, n = faulttest::loops(15); i < n; ++i) {
    SCOPED_TRACE("iteration " + std::to_string(i));
    Child config(zepctlArgv({"config", "-f", i % 2 == 0 ? first : second}), card.env());
    const bool killed = config.killAfter(faulttest::killMoment(random, whole));
    expectStateOpens(card);
    const auto values = currentValues(card);
    ASSERT_EQ(values.size(), kObjects.size());
    int fromFirst = 0;
    for (const auto &[name, value] : values) {
      const auto &pair = kObjects.at(name);
      // Checks each object by itself, so a cut value such as "1152" for 115200 fails, while
      // neighbours from different versions pass.
      ASSERT_TRUE(value == pair.first || value == pair.second) << name << "=" << value;
      fromFirst += value == pair.first;
    }
    // With four objects, 0 or 4 values from the first file mean one version, and 1 to 3 a mixture.
    // A mixture may also stem from an earlier iteration, since the card is not reset.
    const bool mixed = fromFirst != 0 && fromFirst != static_cast<int>(kObjects.size());
    tally.add(std::string(killed ? "killed-" : "ended-") + (mixed ? "part-applied" : "one-version"));
  }
}

}  // namespace
