// SPDX-License-Identifier: Apache-2.0
// getconfig -f to a file system that is full: the backup fails with a
// message and a nonzero status, and the backup saved there before is left
// as it was. Needs a small tmpfs, so mounting must be allowed (root).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "small_disk.h"
#include "support/process.h"

namespace {

zeptest::RunOptions plainRun() {
  zeptest::RunOptions options;
  options.fastSleep = false;
  return options;
}

using zeptest::Card;
using zeptest::Result;

using faulttest::SmallDisk;

TEST(FullDisk, BackupFailsWithAMessageAndKeepsThePreviousFile) {
  SmallDisk disk("256k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  for (const char *platform : {"korva3", "korva4"}) {
    SCOPED_TRACE(platform);
    Card card(platform);
    const std::string backup = disk.file(std::string("backup-") + platform + ".cfg");
    Result saved = card.zepctl({"getconfig", "-f", backup});
    ASSERT_EQ(saved.status, 0) << saved.out;
    const std::string previous = zeptest::readFile(backup);
    ASSERT_GT(previous.size(), 100u);

    disk.fill();
    Result full = card.zepctl({"getconfig", "-f", backup});
    EXPECT_NE(full.status, 0) << full.out;
    EXPECT_NE(full.out.find("ERROR"), std::string::npos) << full.out;
    EXPECT_EQ(zeptest::readFile(backup), previous) << "the previous backup was changed";
    // Nothing half written is left beside it.
    Result listing = zeptest::run({"/bin/ls", "-A", disk.file("")}, plainRun());
    EXPECT_EQ(listing.out, "backup-" + std::string(platform) + ".cfg\nfiller\n") << listing.out;
    std::remove(disk.file("filler").c_str());
    std::remove(backup.c_str());
  }
}

}  // namespace
