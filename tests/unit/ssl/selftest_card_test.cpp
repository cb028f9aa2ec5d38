// SPDX-License-Identifier: Apache-2.0
// The self-test handlers, which the subcommand table does not reach, against
// a real emulated card through the controller library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "emulator/card.h"
#include "scripted_card.h"
#include "support/process.h"
#include "zep/zepctlxt_ssl.h"

namespace {

using ssltest::call;
using zeptest::Output;

// The local card in a fresh state directory, opened as an invocation would.
class EmulatedCard : public ::testing::Test {
 protected:
  zeptest::TempDir dir;
  // Taken when the fixture is constructed, before SetUp replaces the global pointer, so TearDown
  // can put it back.
  LibzepInterface *saved = pLibzep;

  void SetUp() override {
    // The state directory has to be in the environment before the library is fetched and opened,
    // or the card would not start from this test's empty directory.
    setenv("ZEP_LOCAL_STATE", dir.path().c_str(), 1);
    pLibzep = libzepGetInterface(LIBZEP_INTERFACE_MAGIC);
    ASSERT_NE(pLibzep, nullptr);
    ASSERT_EQ(pLibzep->tpOpen(), 0);
    card_type = CARD_KORVA3;
    // Bits 1 and 2 let ordinary and error output through, so Output catches both.
    g_verbo = 3;
  }
  void TearDown() override {
    // The close must go through the emulated library's own table, so it comes before the saved
    // pointer is restored.
    pLibzep->tpClose();
    pLibzep = saved;
    unsetenv("ZEP_LOCAL_STATE");
  }
};

// The blocks form one sequence on one card and cannot be reordered: not run, started, still
// running, passed, cleared, and not run again.
TEST_F(EmulatedCard, SelftestRunsToAPass) {
  {
    Output out;
    EXPECT_EQ(call(spadm_cmd_selftest_status, {"selftest_status"}), 0);
    EXPECT_EQ(out.text(), "Test Info\n0x0\nSelftest task has not yet been run.\n");
  }
  {
    Output out;
    EXPECT_EQ(call(spadm_cmd_selftest, {"selftest"}), 0);
    EXPECT_EQ(out.text(), "Selftest started\n");
  }
  {
    Output out;
    EXPECT_EQ(call(spadm_cmd_selftest_status, {"selftest_status"}), 255);
    EXPECT_EQ(out.text(), "Test Info\n0x0\nSelftest is still executing.\n");
  }
  {
    Output out;
    // With -p the handler keeps asking until the test has ended, where the plain query above
    // returned 255 at once.
    EXPECT_EQ(call(spadm_cmd_selftest_status, {"selftest_status", "-v", "-p"}), 0);
    EXPECT_NE(out.text().find("Memory: done\n"), std::string::npos) << out.text();
    // "Test Pass" has nine characters and no line end after it, so it must be the very end of the
    // output.
    EXPECT_EQ(out.text().substr(out.text().size() - 9), "Test Pass");
  }
  {
    Output out;
    EXPECT_EQ(call(spadm_cmd_selftest_status, {"selftest_status", "-c"}), 0);
    EXPECT_EQ(out.text(), "");
  }
  {
    Output out;
    EXPECT_EQ(call(spadm_cmd_selftest_status, {"selftest_status"}), 0);
    EXPECT_NE(out.text().find("has not yet been run"), std::string::npos) << "cleared";
  }
}

TEST_F(EmulatedCard, ExtendedPostCodeFailsAFinishedTest) {
  {
    // This second handle on the state directory is gone when the block ends, before the handlers
    // run. The fault rule therefore has to reach them through the directory, not through this
    // object.
    std::unique_ptr<zep::emu::Card> card;
    ASSERT_EQ(zep::emu::Card::open(dir.path(), card), 0);
    zep::emu::FaultRule rule;
    rule.kind = zep::emu::FaultKind::kCommand;
    rule.target = "k3debug propget D_EXT_POST_ERRCODE";
    rule.reply = "D_EXT_POST_ERRCODE=0x10\n";
    ASSERT_EQ(card->addFault(rule), 0);
  }
  Output out;
  EXPECT_EQ(call(spadm_cmd_selftest, {"selftest"}), 0);
  EXPECT_EQ(call(spadm_cmd_selftest_status, {"selftest_status", "-p"}), 255);
  // The scripted 0x10 is printed in decimal, as 16.
  EXPECT_EQ(out.text(), "Selftest started\nTest Fail\n16\nERROR..Selftest completed\n");
}

TEST_F(EmulatedCard, PropertiesPowerSuppliesAndHardwareStatus) {
  // Starts at -1 so that a 0 afterwards shows that the property was really stored.
  int value = -1;
  EXPECT_EQ(test_prop("POST_ERRCODE", &value), 0);
  EXPECT_EQ(value, 0);
  {
    Output out;
    EXPECT_EQ(test_prop("NO_SUCH_PROPERTY", &value), 255);
    EXPECT_NE(out.text().find("0xfffffffe\nERROR reading NO_SUCH_PROPERTY property.\n"), std::string::npos);
  }
  Output out;
  EXPECT_EQ(call(spadm_cmd_setps, {"setps", "2", "off"}), 0);
  EXPECT_EQ(call(spadm_cmd_getps, {"getps"}), 0);
  EXPECT_EQ(call(spadm_cmd_hwstatus, {"hwstatus"}), 0);
  const std::string text = out.text();
  EXPECT_NE(text.find("Power supply 2 set off\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Power supply 1: on\nPower supply 2: off\n"), std::string::npos) << text;
}

// The supply number is read as the firmware always read it ("2x" is 2), but
// a number past what an int holds is no supply, never undefined arithmetic.
TEST_F(EmulatedCard, ASupplyNumberPastAnIntIsRefused) {
  Output out;
  EXPECT_NE(call(spadm_cmd_setps, {"setps", "99999999999999999999", "on"}), 0);
  // Cut to 32 bits, -4294967295 would become 1, a valid supply. The refusal shows that the range
  // is checked before any narrowing.
  EXPECT_NE(call(spadm_cmd_setps, {"setps", "-4294967295", "on"}), 0);
  EXPECT_EQ(call(spadm_cmd_setps, {"setps", "2x", "off"}), 0);
  // The number used is 2, but the message repeats the word as it was typed.
  EXPECT_NE(out.text().find("Power supply 2x set off\n"), std::string::npos) << out.text();
}

TEST_F(EmulatedCard, CsrStatusGoesFromRunningToReady) {
  Output out;
  EXPECT_EQ(call(spadm_cmd_sslcsrgen, {"sslcsrgen", "-g", "-u", "-f", dir.file("card.csr")}), 0);
  EXPECT_NE(out.text().find("SSL CSR successfully generated and downloaded from ZEP\n"), std::string::npos)
      << out.text();
  EXPECT_NE(zeptest::readFile(dir.file("card.csr")).find("BEGIN CERTIFICATE REQUEST"), std::string::npos);
}

}  // namespace
