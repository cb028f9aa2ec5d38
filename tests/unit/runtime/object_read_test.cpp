// SPDX-License-Identifier: Apache-2.0
// The handlers' one object read: the buffer size each caller gives the
// library, the value always ended inside it, and no library no read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/object_read.h"
#include "scripted_controller.h"
#include "zep/zepctlxt.h"

namespace {

using zeptest::ScriptedController;

// A library that fills every byte it is given, NUL nowhere.
int fillWhole(int, int, int, int, char *buf, int size, int *fwStatus) {
  std::memset(buf, 'x', static_cast<std::size_t>(size));
  *fwStatus = 0;
  return 0;
}

TEST(ObjectRead, TheValueEndsInsideTheCallersBuffer) {
  ScriptedController lib;
  lib.objects[{1, 2, 0}] = {"12345", 0, 0};
  lib.objects[{1, 6, 0}] = {"", 7, 0};
  lib.objects[{17, 7, 0}] = {"", 0, ZEP_ST_TIMEOUT};

  const auto type = zep::runtime::readObject<80>(1, 2);
  EXPECT_TRUE(type.ok());
  EXPECT_STREQ(type.value, "12345");
  const auto refused = zep::runtime::readObject<40>(1, 6);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.fwStatus, 7);
  const auto lost = zep::runtime::readObject<255>(17, 7);
  EXPECT_EQ(lost.status, ZEP_ST_TIMEOUT);
  ASSERT_EQ(lib.reads.size(), 3u);
  EXPECT_EQ(lib.reads[0].size, 80);
  EXPECT_EQ(lib.reads[1].size, 40);
  EXPECT_EQ(lib.reads[2].size, 255);

  lib.table.objectIdGet = fillWhole;
  const auto full = zep::runtime::readObject<40>(1, 2);
  EXPECT_EQ(std::string(full.value), std::string(39, 'x'));
}

TEST(ObjectRead, WithoutALibraryNothingIsRead) {
  LibzepInterface *saved = pLibzep;
  pLibzep = nullptr;
  char buf[8] = "kept";
  int fwStatus = 5;
  EXPECT_EQ(zep::runtime::readObject(1, 2, 0, buf, sizeof buf, &fwStatus), ZEP_ST_NOT_OPEN);
  EXPECT_EQ(fwStatus, 0);
  EXPECT_STREQ(buf, "kept");
  pLibzep = saved;
}

}  // namespace
