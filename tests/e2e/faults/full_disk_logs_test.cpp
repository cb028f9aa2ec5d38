// SPDX-License-Identifier: Apache-2.0
// The card's logs on a small disk: a flood of records never fills it, and
// once something else has filled it the logs can still be cleared.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "small_disk.h"
#include "support/process.h"
#include "support/zepd_server.h"

namespace {

using zeptest::Result;

long long sizeOf(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

Result zepd(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {zeptest::binPath("zepd")};
  argv.insert(argv.end(), args.begin(), args.end());
  return zeptest::run(argv);
}

Result zepctl(const std::string &state, const std::vector<std::string> &args) {
  std::vector<std::string> argv = {zeptest::binPath("zepctl")};
  argv.insert(argv.end(), args.begin(), args.end());
  zeptest::RunOptions options;
  options.env = {"ZEP_LOCAL_STATE=" + state, "HOME=" + state};
  return zeptest::run(argv, options);
}

TEST(FullDiskLogs, AFloodFitsASmallDiskAndAFullDiskCanStillBeCleared) {
  faulttest::SmallDisk disk("6m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  zeptest::TempDir outside;
  const std::string state = disk.file("card");
  ASSERT_EQ(zepd({"init", "--state", state}).status, 0);
  // Far more than the rings hold: 100,000 records of each log.
  Result flood =
      zepd({"log", "fill", "--state", state, "--zeplog", "100000", "--sel", "100000", "--trace-lines", "100000"});
  ASSERT_EQ(flood.status, 0) << flood.err;
  EXPECT_LT(sizeOf(state + "/card.db"), 3ll << 20);
  EXPECT_EQ(zepctl(state, {"getzeplog", "-i"}).out, "Total Records: 4096\r\n");

  // zepd serves the card (and so keeps its write-ahead log), more records
  // come, and then the disk fills up with something else.
  zeptest::ZepdServer server(state, outside.file("zepd.log"));
  ASSERT_EQ(zepd({"log", "fill", "--state", state, "--zeplog", "3000", "--sel", "1000"}).status, 0);
  disk.fill();
  const struct {
    std::vector<std::string> clear, count;
    std::string cleared, left;
  } logs[] = {
      {{"clrzeplog"}, {"getzeplog", "-i"}, "ZEP log cleared.\n", "Total Records: 1\r\n"},
      {{"clrsel"}, {"getsel", "-i"}, "The SEL was cleared successfully.\n", "Total SEL Records: 1\n"},
  };
  for (const auto &log : logs) {
    SCOPED_TRACE(log.clear[0]);
    Result cleared = zepctl(state, log.clear);
    EXPECT_EQ(cleared.status, 0) << cleared.out << cleared.err;
    EXPECT_EQ(cleared.out, log.cleared);
    EXPECT_EQ(zepctl(state, log.count).out, log.left);
  }
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
