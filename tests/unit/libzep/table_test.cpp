// SPDX-License-Identifier: Apache-2.0
// The library's 24-slot table: each slot holds the call the extension looks
// for there, and the slots that are not the library's stay null.
#include <gtest/gtest.h>

#include <cstddef>

#include "zep/libzep.h"

namespace {

TEST(LibzepTable, EverySlotHoldsItsCallAndTheOthersAreNull) {
  const LibzepInterface *lib = libzepGetInterface(LIBZEP_INTERFACE_MAGIC);
  ASSERT_NE(lib, nullptr);
  static_assert(sizeof(LibzepInterface) == 24 * sizeof(void *), "24 slots");
  const auto *slots = reinterpret_cast<void *const *>(lib);
  constexpr std::size_t kNotTheLibrarys[] = {0, 1, 2, 12, 19, 20};
  for (std::size_t slot = 0; slot < 24; ++slot) {
    bool unused = false;
    for (std::size_t none : kNotTheLibrarys) unused = unused || none == slot;
    EXPECT_EQ(slots[slot] == nullptr, unused) << "slot " << slot;
  }
  // Slots answer as their own call: errorText knows the library's statuses.
  char text[64] = "";
  EXPECT_EQ(lib->errorText(ZEP_ST_NOT_OPEN, text, sizeof text), 0);
  EXPECT_NE(text[0], '\0');
  std::int32_t utc = 0, offset = 0;
  EXPECT_EQ(lib->GetOsTime(&utc, &offset), 0);
  EXPECT_GT(utc, 0);
}

}  // namespace
