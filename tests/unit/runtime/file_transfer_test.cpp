// SPDX-License-Identifier: Apache-2.0
// Files to and from the controller's file store.
#include <gtest/gtest.h>

#include <cstdio>

#include "scripted_controller.h"
#include "support/process.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zeptest::printed;
using zeptest::ScriptedController;

// Checks what spadm_getfile() and spadm_putfile() move, return and print. printed() captures the
// output, and a ScriptedController plays the controller with a file store keyed by name. The tests
// go from no library at all, through a copy in each direction, to transfers that fail.
TEST(FileTransfer, WithoutTheControllerLibraryNothingHappens) {
  LibzepInterface *saved = pLibzep;
  pLibzep = nullptr;
  auto [get, getOut] = printed([] { return spadm_getfile("/tmp/never", "sslcsr"); });
  auto [put, putOut] = printed([] { return spadm_putfile("/tmp/never", "sslcert"); });
  // Put back before the checks, so that later tests find the pointer as it was.
  pLibzep = saved;
  EXPECT_EQ(get, 255);
  EXPECT_EQ(put, 255);
  EXPECT_EQ(getOut + putOut, "");
}

TEST(FileTransfer, FetchesAndSendsFilesByControllerName) {
  zeptest::TempDir dir;
  ScriptedController card;
  card.files["sslcsr"] = "-----BEGIN CERTIFICATE REQUEST-----\n";
  const std::string csr = dir.file("request.csr");
  auto [got, out] = printed([&] { return spadm_getfile(csr.c_str(), "sslcsr"); });
  EXPECT_EQ(got, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(zeptest::readFile(csr), card.files["sslcsr"]);

  const std::string image = dir.file("image.bin");
  // The length 6 keeps the NUL inside the data: 0x7f, E, L, F, 0, 1. Without it the string would
  // end after four bytes and a transfer cut at the NUL would pass. The literal is split because E
  // is a hex digit and would be read as part of the \x escape.
  zeptest::writeFile(image, std::string("\x7f"
                                        "ELF\0\1",
                                        6));
  EXPECT_EQ(spadm_putfile(image.c_str(), "firmimg.bin"), 0);
  EXPECT_EQ(card.files["firmimg.bin"], std::string("\x7f"
                                                   "ELF\0\1",
                                                   6));

  // The controller type comes first, then the local path, then the name.
  EXPECT_EQ(card.transfers,
            (std::vector<zeptest::Transfer>{{"get", 3, csr, "sslcsr"}, {"put", 3, image, "firmimg.bin"}}));
}

TEST(FileTransfer, FailuresAreReportedAndTheirStatusReturned) {
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl sslcertdownload:");
  ScriptedController card;
  // No "sslcert" was put in the store, so the fetch fails by itself with this status.
  card.errorTexts[ZEP_ST_NOT_FOUND] = "controller file not found";
  auto [got, out] = printed([] { return spadm_getfile("/tmp/unused", "sslcert"); });
  EXPECT_EQ(got, ZEP_ST_NOT_FOUND);
  EXPECT_EQ(out, "zepctl sslcertdownload: ERROR - controller file not found\n");

  card.transferStatus = 700;  // no text for it: the fallback goes to ordinary output
  auto [put, putOut] = printed([] { return spadm_putfile("/tmp/unused", "sslcert"); });
  EXPECT_EQ(put, 700);
  EXPECT_EQ(putOut, "zepctl sslcertdownload: Transport: ERROR: (RC=700)\n");
}

}  // namespace
