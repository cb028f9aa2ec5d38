// SPDX-License-Identifier: Apache-2.0
// config -f FILE -p: the file the secret lines are removed from is the file
// that was applied. The path is swapped while the card is being written (a
// link pointed elsewhere, or another file renamed over it): the rewrite is
// refused and the other file keeps every line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "scripted_controller.h"
#include "support/process.h"

namespace {

using cfgwtest::RunState;
using cfgwtest::ScriptedController;
using zeptest::Output;
using zeptest::Reply;

// cfgZepTuning as a Korva 4 card lists it; the password is a secret object.
const std::string kTuningLines =
    "10 00 01 03 00 02 cfgZepTuneCapabilities 0x1ffff\n"
    "10 00 06 01 61 03 cfgZepTuneGenericFtpUser bob\n"
    "10 00 08 01 63 03 cfgZepTuneGenericFtpPasswd x\n";

const std::string kApplied = "[cfgZepTuning]\ncfgZepTuneGenericFtpUser=bob\ncfgZepTuneGenericFtpPasswd=s3cret\n";
const std::string kVictim = "root:x:0:0\ndaemon:x:1:1\nkeep this line\nlast\n";

class RewriteTarget : public ::testing::Test {
 public:
  zeptest::TempDir dir;
  std::string path = dir.file("cfg.ini");
  std::string applied = dir.file("applied.ini");
  std::string victim = dir.file("victim");

  // Applies `path` with -p; `swap` runs when the first value is written.
  int applyWith(const std::function<void()> &swap) {
    ScriptedController card(true);
    card.commands["getoid -g cfgZepTuning"] = {kTuningLines};
    bool swapped = false;
    card.firmware = [&](const std::string &line) {
      if (!swapped && line.rfind("setoid -g ", 0) == 0) {
        swapped = true;
        swap();
      }
      return Reply{"", 0};
    };
    RunState run;
    pflag = 1;
    Output capture;
    int status = configIniFile(path.c_str());
    message = cfgMsg;
    return status;
  }
  std::string message;
};

TEST_F(RewriteTarget, APathSwappedDuringTheRunIsNotRewritten) {
  struct Case {
    const char *name;
    std::function<void(RewriteTarget &)> setUp, swap;
  };
  const std::vector<Case> cases = {
      {"a link pointed at another file",
       [](RewriteTarget &t) { ASSERT_EQ(symlink(t.applied.c_str(), t.path.c_str()), 0); },
       [](RewriteTarget &t) {
         ASSERT_EQ(unlink(t.path.c_str()), 0);
         ASSERT_EQ(symlink(t.victim.c_str(), t.path.c_str()), 0);
       }},
      {"another file renamed over it",
       [](RewriteTarget &t) { ASSERT_EQ(rename(t.applied.c_str(), t.path.c_str()), 0); },
       [](RewriteTarget &t) { ASSERT_EQ(rename(t.victim.c_str(), t.path.c_str()), 0); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path.c_str());
    zeptest::writeFile(applied, kApplied);
    zeptest::writeFile(victim, kVictim);
    c.setUp(*this);
    EXPECT_EQ(applyWith([&] { c.swap(*this); }), CFG_SECRETS_NOT_REMOVED);
    EXPECT_EQ(message, "Unable to open file for reading: " + path);
    EXPECT_EQ(zeptest::readFile(path), kVictim) << "the file swapped in keeps every line";
  }
}

TEST_F(RewriteTarget, TheFileAppliedLosesItsSecretLine) {
  zeptest::writeFile(applied, kApplied);
  ASSERT_EQ(symlink(applied.c_str(), path.c_str()), 0);
  EXPECT_EQ(applyWith([] {}), 0) << message;
  EXPECT_EQ(message, "1 lines removed from config file\n");
  EXPECT_EQ(zeptest::readFile(applied), "[cfgZepTuning]\ncfgZepTuneGenericFtpUser=bob\n");
}

}  // namespace
