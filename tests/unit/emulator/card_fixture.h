// SPDX-License-Identifier: Apache-2.0
// A card in a temporary state directory, for the emulator's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emulator/card.h"
#include "support/process.h"

namespace emutest {

// Opens an emulated card in a state directory below its own temporary directory and offers short
// calls to send a command line or read an object. Reopening uses the same directory, so a test
// sees exactly what the card stored.
struct Exchange {
  int status = -1;
  int code = -1;
  std::string reply;
};

class TempCard {
 public:
  explicit TempCard(const char *platform = "korva3") { reopen(platform); }
  void reopen(const char *platform = nullptr) {
    // The old card is closed before its directory is opened again, so nothing carries over in
    // memory.
    card_.reset();
    const zep::emu::PlatformProfile *profile = platform ? zep::emu::findPlatform(platform) : nullptr;
    EXPECT_EQ(zep::emu::Card::open(directory(), card_, profile), 0);
  }
  zep::emu::Card &operator*() { return *card_; }
  zep::emu::Card *operator->() { return card_.get(); }
  std::string directory() const { return dir_.file("state"); }

  Exchange run(const std::string &line) {
    Exchange e;
    e.status = card_->command(line, e.reply, e.code);
    return e;
  }
  std::string object(int group, int object, int index = 0) {
    std::string value;
    int fw = -1;
    EXPECT_EQ(card_->objectGet(group, object, index, value, fw), 0);
    EXPECT_EQ(fw, 0) << group << "." << object;
    return value;
  }

 private:
  // Declared before card_ so that it is destroyed after it: the card closes while its directory
  // still exists.
  zeptest::TempDir dir_;
  std::unique_ptr<zep::emu::Card> card_;
};

}  // namespace emutest
