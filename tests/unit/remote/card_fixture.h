// SPDX-License-Identifier: Apache-2.0
// A fresh emulated card in a temporary directory, with zepd's own
// connections to its database.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "emulator/card.h"
#include "support/process.h"
#include "zepd/remote/card_db.h"

namespace zep::zepd {

class CardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::unique_ptr<emu::Card> card;
    ASSERT_EQ(emu::Card::open(dir_.path(), card), 0);
    db_ = CardDb::open(dir_.path());
    ASSERT_TRUE(db_);
  }
  zeptest::TempDir dir_;
  std::unique_ptr<CardDb> db_;
};

}  // namespace zep::zepd
