// SPDX-License-Identifier: Apache-2.0
// Sets configuration objects of an emulated card for a test, through the
// controller library itself (the same objectIdSet the tool uses), loaded
// from the build and pointed at the card's state directory.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/process.h"
#include "support/row_trace.h"
#include "zep/libzep.h"

namespace ssltest {

struct ObjectValue {
  int group, object, index;
  std::string value;
};

inline void setObjects(const zeptest::Card &card, std::initializer_list<ObjectValue> values) {
  void *library = dlopen((std::string(ZEP_TEST_LIB_DIR) + "/libzep4.so.6").c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  auto get = reinterpret_cast<LibzepInterface *(*)(int)>(dlsym(library, "libzepGetInterface"));
  ASSERT_NE(get, nullptr);
  LibzepInterface *zep = get(LIBZEP_INTERFACE_MAGIC);
  ASSERT_NE(zep, nullptr);
  setenv("ZEP_LOCAL_STATE", card.stateDir().c_str(), 1);
  ASSERT_EQ(zep->tpOpen(), 0);
  for (const ObjectValue &v : values) {
    ZEP_TRACE_ROW(values, v);
    int fwStatus = -1;
    EXPECT_EQ(zep->objectIdSet(3, v.group, v.object, v.index, v.value.c_str(), &fwStatus), 0);
    EXPECT_EQ(fwStatus, 0) << v.group << "." << v.object << "[" << v.index << "] = " << v.value;
  }
  zep->tpClose();
  unsetenv("ZEP_LOCAL_STATE");
}

}  // namespace ssltest
