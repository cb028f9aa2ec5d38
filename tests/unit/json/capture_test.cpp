// SPDX-License-Identifier: Apache-2.0
// The capture of the extension's standard output: what it keeps, where it
// stops, and that descriptor 1 is the process's own again afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "json/capture.h"
#include "json/document.h"
#include "json/keyed_object.h"
#include "json/line_set.h"
#include "json/parser.h"

namespace zep::json {
namespace {

ino_t stdoutInode() {
  struct stat st {};
  EXPECT_EQ(::fstat(STDOUT_FILENO, &st), 0);
  return st.st_ino;
}

TEST(JsonCapture, KeepsWhatWasPrintedAndRestoresStandardOutput) {
  const ino_t before = stdoutInode();
  Captured c = captureStdout([] {
    std::printf("one\n");
    std::fflush(stdout);
    (void)!::write(STDOUT_FILENO, "two\n", 4);
    std::printf("three");
    return 300;
  });
  EXPECT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.result, 300);
  EXPECT_EQ(c.output, "one\ntwo\nthree");
  EXPECT_FALSE(c.cut);
  EXPECT_EQ(stdoutInode(), before);
  EXPECT_EQ(std::ferror(stdout), 0);
}

TEST(JsonCapture, StopsAtItsLimit) {
  const std::string block(1 << 16, 'x');
  Captured c = captureStdout([&] {
    for (std::size_t written = 0; written < kMaxCapturedBytes + (1 << 20); written += block.size())
      std::fwrite(block.data(), 1, block.size(), stdout);
    return 0;
  });
  EXPECT_TRUE(c.ok) << c.error;
  EXPECT_TRUE(c.cut);
  EXPECT_LE(c.output.size(), kMaxCapturedBytes);
  EXPECT_GE(c.output.size(), kMaxCapturedBytes - BUFSIZ);
  EXPECT_EQ(c.output.find_first_not_of('x'), std::string::npos);
  EXPECT_EQ(std::ferror(stdout), 0);
}

TEST(JsonLines, AnOutputOfTooManyLinesIsCut) {
  const std::string output(kMaxLines + 3, '\n');
  LineSet lines(output);
  EXPECT_EQ(lines.size(), kMaxLines);
  EXPECT_TRUE(lines.cut());
  Outcome o{{"help"}, 0, 0, output};
  EXPECT_EQ(buildDocument(o, nullptr)["truncated"], true);
  EXPECT_FALSE(LineSet(std::string(kMaxLines, '\n')).cut());
}

// A flood of keys in one group or section: every key kept once, its last
// value in its first place (and in linear time: a walk over the keys already
// there for each new one would not end within the suite's deadline).
TEST(JsonParsers, AFloodOfKeysIsKeptWhole) {
  constexpr int kKeys = 200000;
  std::string config, sysinfo = "ZEP Information:\n";
  for (int i = 0; i < kKeys; ++i) {
    config += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    sysinfo += "K" + std::to_string(i) + " = v\n";
  }
  config += "k0=last\n";
  {
    LineSet lines(config);
    ParseInput in{{"-g", "cfgLanNetworking"}, lines};
    const Json objects = parseGetconfig(in)["objects"];
    EXPECT_EQ(objects.size(), static_cast<std::size_t>(kKeys));
    EXPECT_EQ(objects.begin().key(), "k0");
    EXPECT_EQ(objects["k0"]["value"], "last");
  }
  {
    LineSet lines(sysinfo);
    ParseInput in{{}, lines};
    EXPECT_EQ(parseSysinfo(in)["zep"].size(), static_cast<std::size_t>(kKeys));
  }
}

}  // namespace
}  // namespace zep::json
