// SPDX-License-Identifier: Apache-2.0
// The emulated card's side of a firmware update: its image format, and
// "d_fwupdate" driven as the tool drives it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <ctime>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emulator/card.h"
#include "emulator/card_state.h"
#include "emulator/firmware_image.h"
#include "emulator/platform.h"
#include "emulator/sql.h"
#include "support/row_trace.h"

namespace {

using zep::emu::Card;
using zep::emu::ImageFault;

TEST(FirmwareImage, RoundTripAndEveryFault) {
  const std::string payload = zep::emu::fillerPayload(5000, 7);
  const std::string image = zep::emu::buildImage(5, "4.20", payload);
  ASSERT_EQ(image.size(), zep::emu::kImageHeaderSize + payload.size());
  const auto info = zep::emu::inspectImage(image);
  EXPECT_TRUE(info.ok());
  EXPECT_EQ(info.platform, 5u);
  EXPECT_EQ(info.version, "4.20");
  EXPECT_EQ(info.payloadSize, 5000u);
  EXPECT_EQ(zep::emu::checkImageFor(image, 1).fault, ImageFault::WrongPlatform);
  EXPECT_TRUE(zep::emu::checkImageFor(image, 5).ok());

  std::string flipped = image;
  flipped[zep::emu::kImageHeaderSize + 4000] ^= 0x01;
  std::string badRevision = image;
  badRevision[8] = 2;
  std::string badDigest = image;
  badDigest[60] ^= 0x80;
  struct Case {
    std::string bytes;
    ImageFault fault;
  };
  const Case cases[] = {
      {flipped, ImageFault::BadChecksum},
      {badDigest, ImageFault::BadChecksum},
      {image.substr(0, image.size() - 1), ImageFault::BadLength},
      {image + "x", ImageFault::BadLength},
      {image.substr(0, 87), ImageFault::TooShort},
      {"NOTANIMG" + image.substr(8), ImageFault::BadMagic},
      {badRevision, ImageFault::BadRevision},
  };
  for (const Case &c : cases) EXPECT_EQ(zep::emu::inspectImage(c.bytes).fault, c.fault) << imageFaultText(c.fault);

  // Versions are kept to the 31 characters the header holds.
  EXPECT_EQ(zep::emu::inspectImage(zep::emu::buildImage(1, std::string(40, '9'), "")).version, std::string(31, '9'));
}

class CardUpdate : public ::testing::Test {
 protected:
  void open(const char *platform) {
    char pattern[] = "/tmp/fwcard.XXXXXX";
    dir_ = mkdtemp(pattern);
    ASSERT_EQ(Card::open(dir_, card_, zep::emu::findPlatform(platform)), 0);
  }
  void TearDown() override {
    card_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  struct Answer {
    int status;
    int code;
    std::string reply;
  };
  Answer send(const std::string &line) {
    Answer a{0, 0, ""};
    a.status = card_->command(line, a.reply, a.code);
    return a;
  }
  // The state words of `count` status queries.
  std::vector<std::string> poll(int count) {
    std::vector<std::string> states;
    for (int i = 0; i < count; ++i) {
      Answer a = send("d_fwupdate -s");
      if (a.status != 0) {
        states.push_back("status " + std::to_string(a.status));
        continue;
      }
      states.push_back(a.reply.substr(0, a.reply.find(' ')));
    }
    return states;
  }
  std::string fwver() { return send("k3debug fwver").reply; }
  void setting(const char *key, const char *value) {
    zep::emu::Database db(dir_ + "/card.db");
    zep::emu::setSetting(db, key, value);
  }

  std::string dir_;
  std::unique_ptr<Card> card_;
};

TEST_F(CardUpdate, ProgramsTheHeldImageAndResets) {
  open("korva4");
  setting("fwupdate.clock", "queries");
  setting("reset.window_seconds", "60");
  EXPECT_EQ(send("d_fwupdate -s").reply, "1 No firmware update in progress\n");
  EXPECT_EQ(send("d_fwupdate  -u  -i zepctl_LINUX").code, 4);  // no image yet

  ASSERT_EQ(card_->writeFile("firmimg.bin", zep::emu::buildImage(5, "4.30", "payload")), 0);
  EXPECT_EQ(send("d_fwupdate  -c ").reply, "Firmware image 4.30 is valid (7 bytes)\n");
  EXPECT_EQ(send("d_fwupdate  -u  -i zepctl_LINUX").code, 0);
  EXPECT_EQ(send("d_fwupdate  -u  -i zepctl_LINUX").code, 11);  // already under way
  EXPECT_EQ(poll(3), (std::vector<std::string>{"4", "4", "4"}));
  EXPECT_EQ(fwver(), "FIRMWARE_REVISION=4.10\n");
  EXPECT_EQ(send("d_fwupdate -s").reply, "0 Firmware update to 4.30 completed\n");
  // The card resets to start the new firmware.
  EXPECT_EQ(send("d_fwupdate -s").status, 569);
  setting("reset.window_seconds", "0");
  std::string value;
  int fwStatus = 0;
  EXPECT_EQ(card_->objectGet(1, 2, 0, value, fwStatus), 569);  // the running reset keeps its end
}

TEST_F(CardUpdate, NewVersionAfterTheReset) {
  open("korva3");
  setting("fwupdate.clock", "queries");
  setting("reset.window_seconds", "0");
  setting("fwupdate.programming_queries", "1");
  ASSERT_EQ(card_->writeFile("firmimg.bin", zep::emu::buildImage(1, "3.40", "abc")), 0);
  std::string name;
  int fwStatus = 0;
  ASSERT_EQ(card_->objectSet(1, 6, 0, "lab-card", fwStatus), 0);
  send("d_fwupdate  -u  -i zepctl_LINUX");
  EXPECT_EQ(poll(3), (std::vector<std::string>{"4", "0", "0"}));
  EXPECT_EQ(fwver(), "FIRMWARE_REVISION=3.40\n");
  ASSERT_EQ(card_->objectGet(1, 6, 0, name, fwStatus), 0);
  EXPECT_EQ(name, "lab-card");

  // With -D the configuration goes back to its defaults with the new firmware.
  ASSERT_EQ(card_->writeFile("firmimg.bin", zep::emu::buildImage(1, "3.41", "abcd")), 0);
  send("d_fwupdate  -u  -D  -i zepctl_LINUX");
  EXPECT_EQ(poll(2), (std::vector<std::string>{"4", "0"}));
  EXPECT_EQ(fwver(), "FIRMWARE_REVISION=3.41\n");
  ASSERT_EQ(card_->objectGet(1, 6, 0, name, fwStatus), 0);
  EXPECT_EQ(name, "Korva 3");
}

TEST_F(CardUpdate, RejectedImagesFailTheUpdate) {
  open("pelo");
  struct Case {
    std::string image;
    std::string reply;
  };
  std::string corrupt = zep::emu::buildImage(3, "2.60", "firmware bytes");
  corrupt.back() ^= 1;
  const Case cases[] = {
      {zep::emu::buildImage(5, "4.30", "x"), "5 Update failed: image is for another platform\n"},
      {corrupt, "5 Update failed: image checksum mismatch\n"},
      {"not an image, just text" + std::string(100, '.'), "5 Update failed: not a firmware image\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ASSERT_EQ(card_->writeFile("firmimg.bin", c.image), 0);
    EXPECT_EQ(send("d_fwupdate  -c ").code, 10) << c.reply;
    EXPECT_EQ(send("d_fwupdate  -u  -i zepctl_LINUX").code, 0);
    EXPECT_EQ(send("d_fwupdate -s").reply, c.reply);
    EXPECT_EQ(fwver(), "FIRMWARE_REVISION=2.50\n");
  }
}

TEST_F(CardUpdate, FollowsRealTimeWhenAsked) {
  open("korva3");
  setting("fwupdate.clock", "seconds");
  setting("fwupdate.programming_seconds", "3600");
  ASSERT_EQ(card_->writeFile("firmimg.bin", zep::emu::buildImage(1, "3.50", "abc")), 0);
  send("d_fwupdate  -u  -i zepctl_LINUX");
  EXPECT_EQ(poll(10), std::vector<std::string>(10, "4"));
}

// On the card's own clock (the default pace) an update that nobody follows
// ends by itself: the new firmware is in and the card resets from the moment
// programming ended, as a real card does after the tool has gone.
TEST_F(CardUpdate, EndsOnItsOwnWhenNobodyPolls) {
  open("korva4");
  std::int64_t skew = 0;
  card_->setClock([&] { return static_cast<std::int64_t>(std::time(nullptr)) + skew; });
  ASSERT_EQ(card_->writeFile("firmimg.bin", zep::emu::buildImage(5, "4.30", "payload")), 0);
  int fwStatus = 0;
  ASSERT_EQ(card_->objectSet(1, 6, 0, "lab-card", fwStatus), 0);
  ASSERT_EQ(send("d_fwupdate  -u  -D  -i zepctl_LINUX").code, 0);
  // Programming lasts 30 s, the reset after it 8 s. The card is asked only
  // for its version object, never for the update's status.
  struct Step {
    std::int64_t after;  // seconds since the start
    int status;
    std::string version;
  };
  const Step steps[] = {
      {10, 0, "4.10"},
      {31, 569, ""},
      {45, 0, "4.30"},
      {3600, 0, "4.30"},
  };
  for (const Step &step : steps) {
    skew = step.after;
    std::string version;
    EXPECT_EQ(card_->objectGet(1, 5, 0, version, fwStatus), step.status) << step.after;
    if (step.status == 0) {
      EXPECT_EQ(version, step.version) << step.after;
    }
  }
  EXPECT_EQ(fwver(), "FIRMWARE_REVISION=4.30\n");
  // -D: the configuration went back to its defaults with the new firmware.
  std::string name;
  ASSERT_EQ(card_->objectGet(1, 6, 0, name, fwStatus), 0);
  EXPECT_EQ(name, "Korva 4");
  EXPECT_EQ(send("d_fwupdate -s").reply, "0 Firmware update to 4.30 completed\n");
  // Nothing is under way any more: a new image is taken (the first one went
  // from the store when its programming started).
  ASSERT_EQ(card_->writeFile("firmimg.bin", zep::emu::buildImage(5, "4.31", "payload")), 0);
  EXPECT_EQ(send("d_fwupdate  -u  -i zepctl_LINUX").code, 0);
}

// Paced by status queries, the update waits for them however long it takes.
TEST_F(CardUpdate, PerQueryPaceWaitsForItsQueries) {
  open("korva3");
  setting("fwupdate.clock", "queries");
  setting("reset.window_seconds", "0");
  std::int64_t skew = 0;
  card_->setClock([&] { return static_cast<std::int64_t>(std::time(nullptr)) + skew; });
  ASSERT_EQ(card_->writeFile("firmimg.bin", zep::emu::buildImage(1, "3.60", "abc")), 0);
  ASSERT_EQ(send("d_fwupdate  -u  -i zepctl_LINUX").code, 0);
  skew = 3600;
  EXPECT_EQ(fwver(), "FIRMWARE_REVISION=3.20\n");
  EXPECT_EQ(poll(4), (std::vector<std::string>{"4", "4", "4", "0"}));
  EXPECT_EQ(fwver(), "FIRMWARE_REVISION=3.60\n");
}

TEST_F(CardUpdate, TftpLoadFailsWithoutAServer) {
  open("korva3");
  setting("fwupdate.clock", "queries");
  setting("fwupdate.tftp_wait_ms", "50");
  setting("fwupdate.tftp_resends", "1");
  EXPECT_EQ(send("d_fwupdate  -g  -d \"\"").code, 1);  // no address
  EXPECT_EQ(send("d_fwupdate  -g  -a 127.0.0.1:0 -d \"\"").code, 1);
  // Nothing listens on this loopback port: the load ends as a failed transfer.
  ASSERT_EQ(send("d_fwupdate  -g  -a 127.0.0.1:9 -d fw\\\\").code, 0);
  const auto states = poll(3);
  EXPECT_EQ(states, (std::vector<std::string>{"2", "2", "6"}));
  const std::string last = send("d_fwupdate -s").reply;
  EXPECT_EQ(last.rfind("6 TFTP transfer failed: ", 0), 0u) << last;
}

}  // namespace
