// SPDX-License-Identifier: Apache-2.0
// What the card itself refuses when zepctl's own test of a value lets it
// through, and that a backup of every platform's card restores onto it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

std::string held(const Card &card, const std::string &group, const std::string &object) {
  Result r = card.zepctl({"getconfig", "-g", group});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string lines = "\n" + r.out, key = "\n" + object + "=";
  const size_t at = lines.find(key);
  if (at == std::string::npos) return "<none>";
  const size_t start = at + key.size();
  return lines.substr(start, lines.find('\n', start) - start);
}

struct Platform {
  const char *name;
  int refusal;  // firmware status of a refused value: 4 by number, 1 by name
};

// zepctl tests only a value's form (cfgSerialBaudRate is text of up to 15
// characters); the card knows its kind.
TEST(CardValues, TheCardRefusesWhatTheToolLetsThrough) {
  struct Case {
    std::string group, object, value;
  } cases[] = {
      {"cfgSerial", "cfgSerialBaudRate", "abc"},
      {"cfgLanNetworking", "cfgNicNetmask", "255.0.255.0"},
      {"cfgZepSecurity", "cfgZepSecCsrEmailAddr", "not an address"},
      {"cfgNetTuning", "cfgNetTuningNicMtu", "65000"},
  };
  for (Platform p : {Platform{"korva3", 4}, Platform{"korva4", 1}}) {
    Card card(p.name);
    zeptest::TempDir dir;
    for (const Case &c : cases) {
      const std::string before = held(card, c.group, c.object);
      Result single = card.zepctl({"config", "-g", c.group, "-o", c.object, c.value});
      EXPECT_EQ(single.status, p.refusal) << p.name << " " << c.object << ": " << single.out;
      EXPECT_EQ(single.out.find("successfully"), std::string::npos) << single.out;
      const std::string path = dir.file("one.ini");
      zeptest::writeFile(path, "[" + c.group + "]\n" + c.object + "=" + c.value + "\n");
      Result file = card.zepctl({"config", "-f", path});
      EXPECT_EQ(file.status, p.refusal) << p.name << " " << c.object << ": " << file.out;
      EXPECT_EQ(file.out.find("Configuration completed"), std::string::npos) << file.out;
      EXPECT_EQ(held(card, c.group, c.object), before) << p.name << " " << c.object;
    }
  }
}

// A backup of a new card of each platform, every value in it, restores.
TEST(CardValues, ABackupOfEveryPlatformRestores) {
  for (const char *platform : {"pelo-o", "pelo", "pelo-mc", "korva3", "korva3xt", "korva4"}) {
    Card card(platform);
    zeptest::TempDir dir;
    const std::string a = dir.file("a.ini"), b = dir.file("b.ini");
    ASSERT_EQ(card.zepctl({"getconfig", "-f", a}).status, 0) << platform;
    Result tested = card.zepctl({"config", "-c", "-f", a});
    EXPECT_EQ(tested.status, 0) << platform << ": " << tested.out;
    Result restored = card.zepctl({"config", "-f", a});
    EXPECT_EQ(restored.status, 0) << platform << ": " << restored.out;
    EXPECT_NE(restored.out.find("Configuration completed\n"), std::string::npos) << platform;
    ASSERT_EQ(card.zepctl({"getconfig", "-f", b}).status, 0) << platform;
    EXPECT_EQ(zeptest::readFile(b), zeptest::readFile(a)) << platform;
  }
}

}  // namespace
