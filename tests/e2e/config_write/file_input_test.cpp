// config -f takes only a regular file of bounded size as its input: anything
// else is refused as a file it cannot open, at once, before it is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    for (std::vector<std::string> words : {std::vector<std::string>{"config", "-c", "-f", c.path},
                                           std::vector<std::string>{"config", "-f", c.path}}) {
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

}  // namespace
