// SPDX-License-Identifier: Apache-2.0
// config -f takes only a regular file of bounded size as its input: anything
// else is refused as a file it cannot open, at once, before it is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

constexpr size_t kFileMax = 16 * 1024 * 1024;

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// zepctl under a deadline: a reader that blocks is killed, and the test sees
// status 137 instead of hanging.
Result zepctlWithin(const Card &card, std::vector<std::string> words) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "20", zeptest::binPath("zepctl")};
  argv.insert(argv.end(), words.begin(), words.end());
  zeptest::RunOptions options;
  options.env = card.env();
  return zeptest::run(argv, options);
}

TEST(ConfigFileInput, AnythingButABoundedRegularFileIsRefused) {
  Card card("korva3");
  zeptest::TempDir dir;
  const std::string fifo = dir.file("fifo"), big = dir.file("big.ini"), many = dir.file("many.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // One byte over the size limit, in a file that would otherwise be valid.
  std::string text = "[cfgSerial]\ncfgSerialConsoleCommand=x\n";
  text += std::string(kFileMax + 1 - text.size() - 1, '#') + "\n";
  zeptest::writeFile(big, text);
  std::string sections;
  for (int i = 0; i <= 100'000; ++i) sections += "[s]\n";
  zeptest::writeFile(many, sections);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
      {dir.path(), "not a regular file"},
      {big, "larger than 16777216 bytes or 100000 sections and keys"},
      {many, "larger than 16777216 bytes or 100000 sections and keys"},
      // Regular, of size 0 by its own account, and endless.
      {"/proc/self/pagemap", "larger than 16777216 bytes or 100000 sections and keys"},
  };
  for (const Case &c : cases) {
    for (std::vector<std::string> words :
         {std::vector<std::string>{"config", "-c", "-f", c.path}, std::vector<std::string>{"config", "-f", c.path}}) {
      Result r = zepctlWithin(card, words);
      EXPECT_EQ(r.status, 255) << words[1] << " " << c.path << ": " << r.out;
      EXPECT_TRUE(contains(r.out, "Unable to open specified file: " + c.path + ": " + c.reason + "\n"))
          << c.path << ": " << r.out;
    }
  }
  // Within the limits the same file applies.
  text.resize(kFileMax - 1);
  text.back() = '\n';
  zeptest::writeFile(big, text);
  Result ok = zepctlWithin(card, {"config", "-f", big});
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_TRUE(contains(ok.out, "Configuration completed\n")) << ok.out;
}

// Everything the card holds in its configuration, and the number of changes
// it has logged.
std::string cardState(const Card &card) {
  zeptest::RunOptions options;
  options.fastSleep = false;
  Result r = zeptest::run({"/usr/bin/sqlite3", card.file("card.db"),
                           "SELECT group_concat(grp || '.' || obj || '.' || idx || '=' || value, '|') FROM "
                           "(SELECT * FROM objects ORDER BY grp, obj, idx); "
                           "SELECT count(*) FROM zep_log WHERE category = 'config';"},
                          options);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// A file from which nothing would be applied is refused: with -c it is not
// "validated", applied it is not "completed", and the card is left as it was.
TEST(ConfigFileInput, AFileWithNoSectionThatHoldsAKeyIsRefused) {
  Card card("korva3");
  zeptest::TempDir dir;
  const std::string backup = dir.file("backup.ini");
  ASSERT_EQ(card.zepctl({"getconfig", "-f", backup}).status, 0);
  const std::string whole = zeptest::readFile(backup);
  ASSERT_NE(whole.find("[idZepInfo]\n"), std::string::npos);
  std::string crOnly = whole;
  for (char &c : crOnly)
    if (c == '\n') c = '\r';
  std::mt19937 bytes(20261225);
  std::string noise(200, '\0');  // shorter than a record holds: read, not refused as too long
  for (char &c : noise) c = static_cast<char>(bytes() & 0xff);
  // A NUL inside a backup's value, where it would cut the value short.
  std::string nulInValue = whole;
  const size_t value = nulInValue.find('=', nulInValue.find("\n[cfg")) + 1;
  nulInValue.insert(value + 1, 1, '\0');
  const std::string nulByte = ": a NUL byte on line ";
  struct Case {
    const char *what;
    std::string content;
    std::string reason = ": no section with a key\n";
  } cases[] = {
      {"empty", ""},
      {"words", "hello world\n"},
      {"a header without its bracket", "[cfgLanNetworking\ncfgNicEnable=0\n"},
      {"keys before any header", "cfgNicEnable=0\ncfgNicIpAddress=10.1.1.1\n"},
      {"headers alone", "[cfgLanNetworking]\n\n[cfgSerial]\n"},
      {"comments and commented keys", "; backup\n[cfgSerial]\n#cfgSerialBaudRate=9600\n"},
      {"a backup with bare carriage returns", crOnly},
      {"a backup cut before its first key", whole.substr(0, whole.find('\n') + 1)},
      {"random bytes", noise},
      {"NUL bytes", std::string(64, '\0') + "\n", nulByte + "1\n"},
      {"a NUL inside a value of a backup", nulInValue, nulByte},
  };
  const std::string before = cardState(card);
  for (const Case &c : cases) {
    const std::string path = dir.file("input.ini");
    zeptest::writeFile(path, c.content);
    for (std::vector<std::string> words :
         {std::vector<std::string>{"config", "-c", "-f", path}, std::vector<std::string>{"config", "-f", path}}) {
      Result r = zepctlWithin(card, words);
      EXPECT_EQ(r.status, 255) << c.what << " " << words[1] << ": " << r.out;
      EXPECT_TRUE(contains(r.out, "Unable to open specified file: " + path + c.reason))
          << c.what << " " << words[1] << ": " << r.out;
      EXPECT_FALSE(contains(r.out, "validated successfully")) << c.what << ": " << r.out;
      EXPECT_FALSE(contains(r.out, "Configuration completed")) << c.what << ": " << r.out;
    }
    EXPECT_EQ(cardState(card), before) << c.what;
  }
  // The same backup with its line ends restores.
  Result restored = zepctlWithin(card, {"config", "-f", backup});
  EXPECT_EQ(restored.status, 0) << restored.out;
  EXPECT_TRUE(contains(restored.out, "Configuration completed\n")) << restored.out;
}

}  // namespace
