// SPDX-License-Identifier: Apache-2.0
// fwupdate -p: which local file goes to the card, and under what name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scripted_card.h"
#include "support/row_trace.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_fwupdate.h"

namespace {

using fwtest::fwupdate;
using fwtest::ScriptedCard;

// Runs fwupdate -p with image files made in a temporary directory and checks which file is handed
// to the transfer, under which remote name, and what is printed. The platform number read from the
// card decides the file name that is accepted or looked up. A wrong name, an unknown platform or
// an unreadable file has to stop the command before a transfer is recorded. With -u, programming
// follows a successful transfer and is polled as in a direct update.
const std::string kHdr = "zepctl fwupdate:";
const std::string kBlank = "\r" + std::string(75, ' ') + "\r";

// Owns a fresh directory under /tmp for the length of a test and removes it with its contents at
// the end.
class ImageDir {
 public:
  ImageDir() {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/fwupload.XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ImageDir() { std::filesystem::remove_all(path_); }
  // Creates the file so that it can be opened for reading. file() below just builds the path and
  // touches nothing on disk.
  std::string add(const std::string &name) const {
    std::FILE *f = std::fopen(file(name).c_str(), "w");
    std::fputs("image", f);
    std::fclose(f);
    return file(name);
  }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Ends without a newline because the caller supplies what follows: a newline when the transfer is
// the last step, or the blanking when programming comes next.
std::string transferred(const std::string &path) {
  return "Transferring file \"" + path + "\" to the ZEP, please wait..." + kBlank +
         "Firmware image file transferred successfully";
}

TEST(FwupdateUpload, FileNameMustBeThePlatforms) {
  ImageDir dir;
  ScriptedCard card(5);
  auto missing = fwupdate({"-p"});
  EXPECT_EQ(missing.result, 255);
  EXPECT_EQ(missing.out, kHdr + " ERROR: This platform requires \"firmimg.dm1\" filename.\n");

  // The file exists, so the refusal can come from its name alone.
  const std::string wrongName = dir.add("firmimg.bin");
  EXPECT_EQ(fwupdate({"-p", "-f", wrongName}).result, 255);
  // A path that ends in a slash has an empty file name, which does not match either.
  EXPECT_EQ(fwupdate({"-p", "-f", dir.path() + "/"}).result, 255);
  EXPECT_TRUE(card.transfers.empty());

  const std::string image = dir.add("firmimg.dm1");
  auto ok = fwupdate({"-p", "-f", image});
  EXPECT_EQ(ok.result, 0);
  EXPECT_EQ(ok.out, transferred(image) + "\n");
  ASSERT_EQ(card.transfers.size(), 1u);
  EXPECT_EQ(card.transfers[0].local, image);
  // The remote name is firmimg.bin even though the local file for platform 5 is firmimg.dm1.
  EXPECT_EQ(card.transfers[0].remote, "firmimg.bin");
  // Without -u no firmware command line is sent at all.
  EXPECT_TRUE(card.lines().empty());
}

TEST(FwupdateUpload, DirectoryGivesThePlatformImage) {
  ImageDir dir;
  const std::string image = dir.add("firmimg.rm1");
  // Both spellings must lead to the same local path, with one slash before the file name.
  for (const std::string &given : {dir.path(), dir.path() + "/"}) {
    ScriptedCard card(2);
    auto run = fwupdate({"-p", "-d", given});
    EXPECT_EQ(run.result, 0) << given;
    EXPECT_EQ(run.out, transferred(image) + "\n");
    ASSERT_EQ(card.transfers.size(), 1u);
    EXPECT_EQ(card.transfers[0].local, image);
    EXPECT_EQ(card.transfers[0].remote, "firmimg.bin");
  }
}

TEST(FwupdateUpload, PlatformNumberInAnyBase) {
  ImageDir dir;
  const std::string image = dir.add("firmimg.cm1");
  for (const char *number : {"4", "04", "0x4"}) {
    ScriptedCard card;
    // Replaces the number the constructor stored. All three spellings read as 4, which selects
    // firmimg.cm1.
    card.objects[{17, 7, 0}] = {number};
    EXPECT_EQ(fwupdate({"-p", "-d", dir.path()}).result, 0) << number;
    EXPECT_EQ(card.transfers.size(), 1u) << number;
  }
}

TEST(FwupdateUpload, PlatformFailures) {
  ImageDir dir;
  struct Case {
    std::vector<std::string> words;
    std::string number;  // empty: the read fails with firmware status 9
    std::string type;    // empty: the read fails with firmware status 4
    std::string out;
  };
  // With -d a failed number read is final, even though the type would be 3. With -p alone it falls
  // back to the type, which then fails either by its own read (RC = 4) or by being readable but
  // not 3 (0x04, RC = 0). The numbers 0, 6 and 7 have no image name.
  const Case cases[] = {
      {{"-p", "-d", "/srv"}, "", "3", kHdr + " ERROR: objectIdGet failure RC = 9\n"},
      {{"-p", "-d", "/srv"}, "7", "3", kHdr + " ERROR: can't find this platform image filename\n"},
      {{"-p", "-d", "/srv"}, "6", "3", kHdr + " ERROR: can't find this platform image filename\n"},
      {{"-p"}, "0", "3", kHdr + " ERROR: can't find this platform image filename\n"},
      {{"-p"}, "", "", kHdr + " ERROR: objectIdGet platform type check. RC = 4\n"},
      {{"-p"}, "", "0x04", kHdr + " ERROR: idstring platform type check. RC = 0\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    card.objects[{17, 7, 0}] = c.number.empty() ? zeptest::Reply{"", 9} : zeptest::Reply{c.number};
    card.objects[{1, 2, 0}] = c.type.empty() ? zeptest::Reply{"", 4} : zeptest::Reply{c.type};
    auto run = fwupdate(c.words);
    EXPECT_EQ(run.result, 255) << c.out;
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(card.transfers.empty());
  }
}

TEST(FwupdateUpload, PlatformTypeThreeStandsForNumberOne) {
  ImageDir dir;
  ScriptedCard card;
  // Without the number object the check has to use the type, which the constructor set to 3.
  card.objects.erase({17, 7, 0});
  // The check is called directly here, so the header that the command runner would set is filled
  // in by hand.
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl fwupdate:");
  EXPECT_EQ(verifyFwupdFilename((dir.path() + "/firmimg.bin").c_str()), 0);
  EXPECT_EQ(verifyFwupdFilename("firmimg.bin"), 0);
  // The whole last path component must match; a correct beginning is not enough.
  EXPECT_EQ(verifyFwupdFilename("firmimg.bin.old"), 255);
}

TEST(FwupdateUpload, UnreadableImageIsNotSent) {
  ScriptedCard card;
  // The name is right for the default platform 1, so the run gets past the name check and fails at
  // opening the file.
  auto run = fwupdate({"-p", "-f", "/nonexistent/firmimg.bin"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, kHdr + " ERROR: cannot open FW update image file \"/nonexistent/firmimg.bin\"\n");
  EXPECT_TRUE(card.transfers.empty());
}

TEST(FwupdateUpload, TransferFailureIsReportedTwice) {
  ImageDir dir;
  const std::string image = dir.add("firmimg.bin");
  ScriptedCard card;
  card.transferStatus = 517;
  card.errorTexts[517] = "remote controller unreachable";
  auto run = fwupdate({"-p", "-u", "-f", image});
  const std::string error = kHdr + " ERROR - remote controller unreachable\n";
  // The transfer's own status is the result, not the general 255.
  EXPECT_EQ(run.result, 517);
  EXPECT_EQ(run.out, "Transferring file \"" + image + "\" to the ZEP, please wait..." + error + kBlank + error);
  // Despite -u no update line goes out after a failed transfer.
  EXPECT_TRUE(card.lines().empty());
}

TEST(FwupdateUpload, ThenProgram) {
  ImageDir dir;
  const std::string image = dir.add("firmimg.bin");
  ScriptedCard card;
  card.statuses({{"4 Programming\n"}, {"0 Update complete\n"}});
  auto run = fwupdate({"-p", "-u", "-f", image});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, transferred(image) + kBlank + "Updating firmware, please wait..." + kBlank +
                         "Firmware was updated successfully\n");
  // The line has neither -g nor an address, since the image is already on the card.
  EXPECT_EQ(card.updateLines(), std::vector<std::string>{"d_fwupdate  -u  -i zepctl_LINUX"});
  EXPECT_EQ(card.transfers.size(), 1u);
}

}  // namespace
