// getconfig -f to a file system that is full: the backup fails with a
// message and a nonzero status, and the backup saved there before is left
// as it was. Needs a small tmpfs, so mounting must be allowed (root).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "support/process.h"

namespace {

zeptest::RunOptions plainRun() {
  zeptest::RunOptions options;
  options.fastSleep = false;
  return options;
}

using zeptest::Card;
using zeptest::Result;

// A tmpfs of `size` bytes mounted on a fresh directory for the test.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string &size) {
    const std::string options = "size=" + size + ",mode=0700";
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk &) = delete;
  SmallDisk &operator=(const SmallDisk &) = delete;

  bool mounted() const { return mounted_; }
  const std::string &why() const { return why_; }
  std::string file(const std::string &name) const { return dir_.file(name); }

  // Fills what is left of the disk with one file.
  void fill() const {
    std::ofstream out(file("filler"), std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), block.size())) {
    }
    // The last partial block: byte by byte until nothing more fits.
    out.clear();
    while (out.put('x') && out.flush()) {
    }
  }

 private:
  zeptest::TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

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
    EXPECT_EQ(listing.out, "backup-" + std::string(platform) + ".cfg\nfiller\n" +
                               (std::string(platform) == "korva4" ? "" : ""))
        << listing.out;
    std::remove(disk.file("filler").c_str());
    std::remove(backup.c_str());
  }
}

}  // namespace
