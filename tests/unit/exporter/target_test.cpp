// SPDX-License-Identifier: Apache-2.0
// What /probe takes as a target and a module name.
#include <gtest/gtest.h>

#include "exporter/target.h"

namespace zep::exporter {
namespace {

// Checks which texts parseTarget and validModuleName accept. A good target splits into host and
// port, with -1 for a port that was not given; a bad one must yield no value and a non-empty
// reason.
TEST(Target, AcceptsHostsAddressesAndPorts) {
  struct Case {
    std::string text, host;
    int port;
  };
  // The brackets stay in the host, which keeps the address's own colons apart from the one before
  // the port: "[::1]:17001" gives "[::1]" and 17001.
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", -1},
      {"127.0.0.1:5870", "127.0.0.1", 5870},
      {"card-7.example", "card-7.example", -1},
      {"[::1]:17001", "[::1]", 17001},
      {"[::1]", "[::1]", -1},
  };
  for (const Case &c : cases) {
    std::string error;
    const auto t = parseTarget(c.text, error);
    ASSERT_TRUE(t) << c.text << ": " << error;
    EXPECT_EQ(t->host, c.host);
    EXPECT_EQ(t->port, c.port);
  }
}

TEST(Target, RefusesWhatIsNotAHostAndPort) {
  // The explicit length 3 keeps the NUL in the string; without it the row would be just "a". Ports
  // 0 and 65536 sit right outside the valid range of 1 to 65535.
  const std::string cases[] = {
      "",
      std::string(65, 'a'),
      "averyveryverylonghostname.example",  // longer than libzep's address field
      "host name",
      "a\nb",
      std::string("a\0b", 3),
      "\x1b[2J",
      "h:0",
      "h:65536",
      "h:12a",
      "h:",
      ":5870",
      "[::1",
      "[nothex]:1",
      "[::1]x",
      "-..-",
      "a..b",
      "caf\xc3\xa9",
      "host/path",
      "user@host",
  };
  for (const std::string &text : cases) {
    std::string error;
    EXPECT_FALSE(parseTarget(text, error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(Target, ModuleNames) {
  EXPECT_TRUE(validModuleName("default"));
  EXPECT_TRUE(validModuleName("rack-2.cards_a"));
  const std::string bad[] = {"", "a b", "x/y", "a\n", std::string(65, 'm')};
  for (const std::string &name : bad) EXPECT_FALSE(validModuleName(name)) << name;
}

}  // namespace
}  // namespace zep::exporter
