// SPDX-License-Identifier: Apache-2.0
// The one routine every output file goes through: what it refuses (FIFOs,
// devices, links another user planted in a shared sticky folder), what it
// follows (links of the caller's own), and that a replacement is whole, in
// the target's folder, of the right mode, and gone on every failure.
#include "common/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using zep::common::Fd;
using zep::common::Replacement;
using zeptest::Planted;

// Runs the safe-file routines as root, in and around a folder other users can write to, and
// compares errno, file kind, bytes and mode with fixed expectations. The fixture builds the shared
// folder and a victim file outside it before a test body runs; tests then plant links or files,
// run an operation and look at what is left. The first two tests go through one table of
// operations, the later ones call the routines directly. Sorted folder listings make a leftover
// temporary file show up as an extra name.
std::vector<std::string> names(const std::string &dir) {
  std::vector<std::string> found;
  for (const auto &e : fs::directory_iterator(dir)) found.push_back(e.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

// A shared sticky folder with a root-owned victim file outside it.
class SafeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "these tests play a second user with setuid";
    ASSERT_TRUE(zeptest::makeSharedFolder(shared));
    zeptest::writeFile(victim, "root's own\n");
    ASSERT_EQ(chmod(victim.c_str(), 0640), 0);
  }
  // Must stay the first member: the paths below are built from it by their initializers.
  zeptest::TempDir dir;
  std::string shared = dir.file("shared");
  std::string victim = dir.file("victim");
  std::string target = dir.file("shared/out");
};

// Each operation of the routine, run on a path; true when it succeeded.
struct Operation {
  const char *name;
  std::function<bool(const std::string &)> run;
};

// The names serve as keys as well as labels, since the test of followed links picks its operations
// by them.
const std::vector<Operation> &operations() {
  static const std::vector<Operation> all = {
      {"replaceFile", [](const std::string &p) { return zep::common::replaceFile(p, "new\n"); }},
      {"openForAppend",
       [](const std::string &p) {
         Fd fd(zep::common::openForAppend(p, 0600));
         return fd.ok() && write(fd.get(), "new\n", 4) == 4;
       }},
      {"openForReading", [](const std::string &p) { return Fd(zep::common::openForReading(p)).ok(); }},
      {"readFile",
       [](const std::string &p) {
         std::string bytes;
         // The 1 MiB limit is far above the few bytes used here, so a refusal cannot be about
         // size.
         return zep::common::readFile(p, bytes, 1 << 20);
       }},
  };
  return all;
}

TEST_F(SafeFile, TargetsThatAreRefusedAndLeftAsTheyWere) {
  struct Case {
    Planted kind;
    std::string kindAfter;
    int error;
  };
  const std::vector<Case> cases = {
      {Planted::fifo, "fifo", EINVAL},
      {Planted::device, "char", EINVAL},
      {Planted::foreignLink, "link", EACCES},
  };
  for (const Operation &op : operations()) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(op.name) + " on " + zeptest::plantedName(c.kind));
      ASSERT_TRUE(zeptest::plant(c.kind, target, victim));
      // Both ends of the FIFO held, so that an operation that did open it
      // fails the test instead of waiting forever.
      Fd ends(c.kind == Planted::fifo ? open(target.c_str(), O_RDWR | O_NONBLOCK) : -1);
      // Cleared after the setup calls, so the code compared below comes from the operation itself.
      errno = 0;
      EXPECT_FALSE(op.run(target));
      EXPECT_EQ(errno, c.error);
      EXPECT_EQ(zeptest::fileKind(target), c.kindAfter);
      // Matters most for the foreign link, which points at the victim: a followed link would show
      // as changed or replaced bytes.
      EXPECT_EQ(zeptest::readFile(victim), "root's own\n");
      EXPECT_EQ(names(shared), std::vector<std::string>{"out"}) << "no temporary file is left";
      ASSERT_EQ(unlink(target.c_str()), 0);
    }
  }
}

TEST_F(SafeFile, LinksOfTheCallersOwnAreFollowedAndKept) {
  struct Case {
    const char *op;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"replaceFile", "new\n"},
      {"openForAppend", "root's own\nnew\n"},
      {"openForReading", "root's own\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    // Restores the bytes the previous case changed; without it the append case would start from
    // "new\n" and not give "root's own\nnew\n".
    zeptest::writeFile(victim, "root's own\n");
    ASSERT_TRUE(zeptest::plant(Planted::ownLink, target, victim));
    for (const Operation &op : operations()) {
      if (std::string(op.name) == c.op) {
        EXPECT_TRUE(op.run(target));
      }
    }
    // Still a link, so a replacement has to land on the file it points to and not on the link's
    // own name.
    EXPECT_EQ(zeptest::fileKind(target), "link");
    EXPECT_EQ(zeptest::readFile(victim), c.after);
    struct stat st {};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    // 0640 comes from SetUp and differs from the 0644 a new file gets under umask 022, so a
    // replacement that lost the old mode would show.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file replaced keeps its mode";
    ASSERT_EQ(unlink(target.c_str()), 0);
  }
}

TEST_F(SafeFile, LinksOnTheWayToTheFileAreHeldToTheSameRule) {
  // shared/folder -> a folder of root's holding the victim; the path names
  // the victim through it.
  const std::string folder = dir.file("folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  zeptest::writeFile(folder + "/victim", "root's own\n");
  const std::string via = shared + "/folder";
  struct Case {
    Planted kind;
    bool followed;
  };
  for (const Case &c : std::vector<Case>{{Planted::foreignLink, false}, {Planted::ownLink, true}}) {
    SCOPED_TRACE(zeptest::plantedName(c.kind));
    zeptest::writeFile(folder + "/victim", "root's own\n");
    ASSERT_TRUE(zeptest::plant(c.kind, via, folder));
    // Three spellings of one file: direct, with a "." step, and leaving the shared folder by ".."
    // to enter it again. The link in the middle must be judged alike in each.
    for (const std::string &path : {via + "/victim", via + "/./victim", shared + "/../shared/folder/victim"}) {
      errno = 0;
      const bool replaced = zep::common::replaceFile(path, "new\n");
      // Saved at once, because the expectations that follow may change errno.
      const int error = errno;
      EXPECT_EQ(replaced, c.followed) << path;
      EXPECT_EQ(error, c.followed ? 0 : EACCES) << path;
    }
    EXPECT_EQ(zeptest::readFile(folder + "/victim"), c.followed ? "new\n" : "root's own\n");
    ASSERT_EQ(unlink(via.c_str()), 0);
  }
}

TEST_F(SafeFile, ALinkNobodyPlantedOutsideASharedFolderIsFollowed) {
  // Only world-writable sticky folders are guarded, as the kernel guards them.
  const std::string mine = dir.file("mine");
  ASSERT_EQ(mkdir(mine.c_str(), 0777), 0);
  // mkdir's mode is cut by the umask, so chmod sets it exactly: writable by everyone, but without
  // the sticky bit that brings the guard into play.
  ASSERT_EQ(chmod(mine.c_str(), 0777), 0);
  ASSERT_TRUE(zeptest::plant(Planted::foreignLink, mine + "/out", victim));
  EXPECT_TRUE(zep::common::replaceFile(mine + "/out", "new\n"));
  EXPECT_EQ(zeptest::readFile(victim), "new\n");
}

TEST_F(SafeFile, AppendRefusesAFileAnotherUserLeftInASharedFolder) {
  // The file must belong to another user, so it is created under that identity. Root is not held
  // back by its mode bits; the refusal expected below is about whose file it is.
  ASSERT_TRUE(zeptest::asNobody([&] {
    Fd fd(open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
    return fd.ok();
  }));
  errno = 0;
  EXPECT_LT(zep::common::openForAppend(target, 0600), 0);
  EXPECT_EQ(errno, EACCES);
  // Replacing it is safe: the other user's file is not written.
  EXPECT_TRUE(zep::common::replaceFile(target, "root's\n"));
  EXPECT_EQ(zeptest::readFile(target), "root's\n");
}

TEST_F(SafeFile, NewFilesGetTheirModeAndNothingElseIsLeft) {
  // Fixes the umask so that the modes are predictable: 0666 less 022 gives the 0644 expected of
  // "plain".
  const mode_t mask = umask(022);
  Replacement::Options key;
  key.mode = 0600;
  // With this off, "old" goes from 0644 to 0600 when replaced; a key must not inherit a wider
  // mode.
  key.keepExistingMode = false;
  EXPECT_TRUE(zep::common::replaceFile(dir.file("plain"), "a"));
  EXPECT_TRUE(zep::common::replaceFile(dir.file("key"), "k", key));
  zeptest::writeFile(dir.file("old"), "o");
  ASSERT_EQ(chmod(dir.file("old").c_str(), 0644), 0);
  EXPECT_TRUE(zep::common::replaceFile(dir.file("old"), "k", key));
  umask(mask);
  struct Case {
    const char *name;
    mode_t mode;
  };
  for (const Case &c : std::vector<Case>{{"plain", 0644}, {"key", 0600}, {"old", 0600}}) {
    struct stat st {};
    ASSERT_EQ(stat(dir.file(c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode) << c.name;
  }
  // Three files made here plus the fixture's two; a temporary file left behind would be a sixth
  // name.
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"key", "old", "plain", "shared", "victim"}));
}

TEST_F(SafeFile, AnAbandonedOrFailedReplacementLeavesTheFileAsItWas) {
  zeptest::writeFile(target, "before\n");
  {
    std::optional<Replacement> r = Replacement::begin(target);
    ASSERT_TRUE(r);
    EXPECT_EQ(fs::path(r->tempPath()).parent_path(), fs::path(shared)) << "beside the target";
    // Goes to the temporary file, so the target still reads "before\n" when the block ends without
    // a commit.
    EXPECT_TRUE(r->write("half"));
  }  // never committed
  EXPECT_EQ(zeptest::readFile(target), "before\n");
  EXPECT_EQ(names(shared), std::vector<std::string>{"out"});

  // The name swapped for another file between the start and the rename.
  std::optional<Replacement> r = Replacement::begin(target);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->write("after\n"));
  // Puts a different file under the same name, which commit() must notice: it fails with ESTALE
  // rather than overwrite a file it did not start from.
  ASSERT_EQ(rename(victim.c_str(), target.c_str()), 0);
  errno = 0;
  EXPECT_FALSE(r->commit());
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(zeptest::readFile(target), "root's own\n") << "the other file is not replaced";
  EXPECT_EQ(r->openExisting(), -1) << "nor read as though it were the first";
  // Ends the replacement before the folder is listed, as its temporary file must be gone by then.
  r.reset();
  EXPECT_EQ(names(shared), std::vector<std::string>{"out"});
}

TEST_F(SafeFile, ReadingIsBoundedAndOtherPathsAreRefused) {
  // One byte over the first limit: 4097 bytes fail against 4096 and pass against 4097, so the
  // limit itself is still allowed.
  zeptest::writeFile(target, std::string(4097, 'x'));
  std::string bytes;
  errno = 0;
  EXPECT_FALSE(zep::common::readFile(target, bytes, 4096));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(zep::common::readFile(target, bytes, 4097));
  EXPECT_EQ(bytes.size(), 4097u);

  struct Case {
    std::string path;
    int error;
  };
  // A folder is refused by its plain name with EINVAL and with a trailing slash with EISDIR; a
  // missing parent and an empty path both give ENOENT.
  const std::vector<Case> cases = {
      {shared, EINVAL}, {shared + "/", EISDIR}, {dir.file("none/x"), ENOENT}, {"", ENOENT}};
  for (const Case &c : cases) {
    errno = 0;
    EXPECT_FALSE(zep::common::replaceFile(c.path, "x")) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
  // A loop of links ends.
  ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
  // The link names itself, so following it has to give up and report ELOOP instead of running on.
  EXPECT_FALSE(zep::common::replaceFile(dir.file("loop"), "x"));
  EXPECT_EQ(errno, ELOOP);
}

}  // namespace
