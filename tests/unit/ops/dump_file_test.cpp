// SPDX-License-Identifier: Apache-2.0
// zepdump -f FILE goes through the safe file routine: a FIFO, a device or a
// link another user planted in a shared sticky folder is refused as a file
// that cannot be opened (and nothing is asked of the card); a link of root's
// own is followed and the file it names replaced whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fake_library.h"
#include "support/other_user.h"
#include "support/process.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_ops.h"

namespace {

using opstest::FakeLibrary;
using zeptest::Planted;

TEST(ZepdumpFile, PlantedTargetsAreRefusedAndOwnLinksFollowed) {
  ASSERT_EQ(geteuid(), 0u);
  for (Planted kind : {Planted::fifo, Planted::device, Planted::foreignLink, Planted::ownLink}) {
    SCOPED_TRACE(zeptest::plantedName(kind));
    zeptest::TempDir dir;
    const std::string shared = dir.file("shared"), victim = dir.file("victim"), target = shared + "/dump.txt";
    ASSERT_TRUE(zeptest::makeSharedFolder(shared));
    zeptest::writeFile(victim, "root's own\n");
    ASSERT_TRUE(zeptest::plant(kind, target, victim));
    const std::string before = zeptest::fileKind(target);
    // A reader on the FIFO, so that a dump that did open it for writing
    // would fail the test instead of waiting for one forever.
    const int reader = kind == Planted::fifo ? open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    FakeLibrary lib;
    for (const char *c : {"getsysinfo", "coredump", "memmap", "netstat", "getssninfo", "getk3sensors"}) {
      lib.commands[c] = {std::string(c) + " data\n"};
    }
    auto run = zeptest::runHandler(spadm_cmd_tolmcdump, {"zepdump", "-f", target});
    EXPECT_EQ(zeptest::fileKind(target), before);
    if (kind == Planted::ownLink) {
      EXPECT_EQ(run.result, 0) << run.out;
      EXPECT_NE(zeptest::readFile(victim).find("getsysinfo data\n"), std::string::npos);
    } else {
      EXPECT_EQ(run.result, 255);
      EXPECT_EQ(run.out, "zepctl zepdump: ERROR: cannot open file \"" + target + "\"\n");
      EXPECT_TRUE(lib.log.empty());
      EXPECT_EQ(zeptest::readFile(victim), "root's own\n");
    }
    if (reader >= 0) close(reader);
  }
}

}  // namespace
