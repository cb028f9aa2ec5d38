// SPDX-License-Identifier: Apache-2.0
// fwupdate over the remote transport: the upload rule of older cards and the
// reset notice of a remote update.
#include <gtest/gtest.h>

#include <string>

#include "served_card.h"
#include "sleep_log.h"
#include "support/process.h"

namespace {

using fwtest::ServedCard;
using zeptest::Result;

// Runs zepctl against a served card and compares its output byte for byte. One case expects a
// korva3 card to refuse the upload; the other takes a korva4 card through upload, programming and
// reset, so its steps depend on their order.
const std::string kHdr = "zepctl fwupdate:";
// Wipes a progress message in place: return to column 0, overwrite 75 columns with spaces, return
// again so the next text starts at the left edge.
const std::string kBlank = "\r" + std::string(75, ' ') + "\r";
const std::string kResetNotice =
    "\nFirmware was updated successfully.  The ZEP will now be reset to\n"
    "activate the new firmware.  As a result, the ZEP will appear\n"
    "offline temporarily and will then be available for use.\n";

TEST(FwupdateRemote, OlderCardsTakeNoUpload) {
  ServedCard served("korva3");
  Result r = served.zepctl({"fwupdate", "-p", "-u"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "ERROR: The -p option is not supported remotely with the target \nZEP configuration\n");
}

TEST(FwupdateRemote, UploadAndProgramEndsWithTheResetNotice) {
  ServedCard served("korva4");
  const auto &card = served.card;
  // Must precede the update: progress then follows status queries instead of real time, and the
  // 600-second reset outlasts the checks below.
  ASSERT_EQ(card.zepd({"image", "pace", "--clock", "queries", "--reset-seconds", "600"}).status, 0);
  zeptest::TempDir images;
  const std::string image = images.file("firmimg.dm1");
  ASSERT_EQ(card.zepd({"image", "build", "--platform", "5", "--version", "4.55", "-o", image}).status, 0);

  const std::string sleeps = images.file("sleeps");
  Result r = served.zepctl({"fwupdate", "-p", "-u", "-f", image}, fwtest::sleepLog(sleeps));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Transferring file \"" + image + "\" to the ZEP, please wait..." + kBlank +
                       "Firmware image file transferred successfully" + kBlank + "Updating firmware, please wait..." +
                       kBlank + kResetNotice);
  // An exact match, so a second logged sleep would fail too.
  EXPECT_EQ(zeptest::readFile(sleeps), "sleep 5\n");  // no 90-second wait remotely

  // The card goes on programming; once it is done it resets and is away for
  // a while.
  EXPECT_EQ(served.zepctl({"fwupdate", "-s"}).out, "4 Programming firmware 4.55\n");
  // Each query counts: the first two report state 4, the third 0, so an extra -s call here would
  // shift the results.
  EXPECT_EQ(served.zepctl({"fwupdate", "-s"}).out, "4 Programming firmware 4.55\n");
  EXPECT_EQ(served.zepctl({"fwupdate", "-s"}).out, "0 Firmware update to 4.55 completed\n");
  Result away = served.zepctl({"k3debug", "fwver"});
  EXPECT_EQ(away.status, 255);
  EXPECT_EQ(away.out, "The ZEP is currently being reset.  Please retry again later.\n");

  // Goes to the card directly, as remote commands are refused during the reset.
  ASSERT_EQ(card.zepd({"image", "pace", "--reset-seconds", "0"}).status, 0);
}

}  // namespace
