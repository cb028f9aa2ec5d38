// SPDX-License-Identifier: Apache-2.0
// The emulated card's side of the controller operations, driven through the
// card's own interface with its clock under the test's control.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include "emulator/card.h"
#include "support/process.h"

namespace {

using zep::emu::Card;
using zep::emu::HostParameter;

// The status tells whether the card took the command at all; the code is the command's own result.
// A refused argument therefore gives a good status and a nonzero code.
struct Answer {
  int status;
  int code;
  std::string text;
};

class CardOps : public ::testing::Test {
 protected:
  void SetUp() override { open(nullptr); }

  // Replaces the current card, closing it first. Each card gets a new directory, so nothing stored
  // by an earlier one is picked up. The card's clock is the real time plus skew_, read at each
  // call, so a test can move it while the card is open.
  void open(const zep::emu::PlatformProfile *platform) {
    card_.reset();
    const std::string directory = dir_.path() + "/card" + std::to_string(++cards_);
    ASSERT_EQ(Card::open(directory, card_, platform), ZEP_ST_OK);
    card_->setClock([this] { return static_cast<std::int64_t>(std::time(nullptr)) + skew_; });
  }

  Answer run(const std::string &line) {
    // The code starts at -1, so a command that never sets it cannot pass for a success.
    Answer answer{0, -1, ""};
    answer.status = card_->command(line, answer.text, answer.code);
    return answer;
  }

  // The reply of a command that must succeed.
  std::string ok(const std::string &line) {
    Answer answer = run(line);
    EXPECT_EQ(answer.status, ZEP_ST_OK) << line;
    EXPECT_EQ(answer.code, 0) << line << ": " << answer.text;
    return answer.text;
  }

  std::string object(int group, int obj, int index = 0) {
    std::string value;
    int fw = -1;
    EXPECT_EQ(card_->objectGet(group, obj, index, value, fw), ZEP_ST_OK);
    return value;
  }

  zeptest::TempDir dir_;
  // Declared after dir_, so the card is destroyed before the directory it lives in.
  std::unique_ptr<Card> card_;
  // Seconds added to the real time. Tests raise it to get past a delay without waiting.
  std::int64_t skew_ = 0;
  int cards_ = 0;
};

// The clock runs on between two commands; minutes are stable enough.
std::string minute(const std::string &stamp) { return stamp.substr(0, 12); }

TEST_F(CardOps, ClockIsSetAndShownInEachForm) {
  // 1767225600 is 2026-01-01 00:00 UTC. The offset is in minutes, so 60 makes the local time
  // 01:00.
  EXPECT_NE(ok("setgmt -u 1767225600 -o 60 -R ").find("ZEP time set to 2026-01-01 01:00"), std::string::npos);
  EXPECT_EQ(minute(ok("getgmt -u -d ")), "202601010000");
  EXPECT_EQ(minute(ok("getgmt -d ")), "202601010100");
  EXPECT_EQ(ok("getgmt -u ").substr(0, 16), "Thu Jan  1 00:00");
  EXPECT_NE(ok("getgmt ").find("(UTC+01:00)"), std::string::npos);

  // The date is local time with its offset in minutes behind it: 03:04 at -300 is 08:04 UTC.
  ok("setgmt -d 20260102030405.000000-300 -R ");
  EXPECT_EQ(minute(ok("getgmt -u -d ")), "202601020804");
  EXPECT_EQ(minute(ok("getgmt -d ")), "202601020304");
  // An offset alone moves only the local time.
  ok("setgmt -o 0 -R ");
  EXPECT_EQ(minute(ok("getgmt -d ")), "202601020804");
}

TEST_F(CardOps, ClockValuesAreChecked) {
  // The refused values include month 13, 30 February, a date of 13 digits instead of 14, a
  // two-digit fraction, a four-digit offset, and -u together with -d. The card answers these
  // itself, so the status stays good and the refusal shows in the code and the usage text.
  for (const char *line :
       {"setgmt -R ", "setgmt -u 5 ", "setgmt -u abc -R ", "setgmt -u -5 -R ", "setgmt -o 900 -R ",
        "setgmt -u 5 -d 20260101000000 -R ", "setgmt -d 20261301000000 -R ", "setgmt -d 20260230000000 -R ",
        "setgmt -d 2026010100000 -R ", "setgmt -d 20260101000000.12 -R ", "setgmt -d 20260101000000+6000 -R ",
        "setgmt -x ", "setgmt 5 -R ", "getgmt -x ", "getgmt now "}) {
    Answer answer = run(line);
    EXPECT_EQ(answer.status, ZEP_ST_OK) << line;
    EXPECT_EQ(answer.code, 1) << line;
    EXPECT_NE(answer.text.find("Usage: "), std::string::npos) << line;
  }
}

TEST_F(CardOps, ClockCommandFormFollowsThePlatformFamily) {
  // This platform takes setgmt without -R and refuses it with -R, the reverse of the default card.
  open(zep::emu::findPlatform("pelo"));
  ok("setgmt -u 1767225600 -o 0 ");
  EXPECT_EQ(run("setgmt -u 1767225600 -o 0 -R ").code, 1);
}

TEST_F(CardOps, HostParametersLandInTheCard) {
  // The value is UTC seconds and an offset in minutes. An hour behind midnight puts the local time
  // on the day before.
  ASSERT_EQ(card_->setHostParameter(HostParameter::kTime, "1767225600 -60"), ZEP_ST_OK);
  EXPECT_EQ(minute(ok("getgmt -u -d ")), "202601010000");
  EXPECT_EQ(minute(ok("getgmt -d ")), "202512312300");
  EXPECT_EQ(card_->setHostParameter(HostParameter::kTime, "soon"), ZEP_ST_BAD_ARGUMENT);

  ASSERT_EQ(card_->setHostParameter(HostParameter::kHostname, "web01.example"), ZEP_ST_OK);
  ASSERT_EQ(card_->setHostParameter(HostParameter::kOsName, "Linux 6.1.0"), ZEP_ST_OK);
  ASSERT_EQ(card_->setHostParameter(HostParameter::kOsType, "16"), ZEP_ST_OK);
  // The host's name and system are read back as objects 2 to 4 of group 17, and the name must show
  // up in getsysinfo too.
  EXPECT_EQ(object(17, 2), "web01.example");
  EXPECT_EQ(object(17, 3), "Linux 6.1.0");
  EXPECT_EQ(object(17, 4), "16");
  const std::string sysinfo = ok("getsysinfo -s ");
  EXPECT_NE(sysinfo.find("web01.example"), std::string::npos) << sysinfo;
}

TEST_F(CardOps, ResetKeepsCallersOutForTheWindowAfterItsDelay) {
  EXPECT_EQ(ok("kor3reset 1 30"), "ZEP soft reset will start in 30 seconds.\n");
  ok("getsysinfo ");  // the delay has not passed yet
  // One second past the delay of 30 the reset has begun, and commands, object access and host
  // parameters are turned away with a status, not a code.
  skew_ = 31;
  std::string value;
  int fw = 0;
  EXPECT_EQ(run("getsysinfo ").status, ZEP_ST_RESETTING);
  EXPECT_EQ(card_->objectGet(1, 2, 0, value, fw), ZEP_ST_RESETTING);
  EXPECT_EQ(card_->objectSet(18, 13, 0, "TRUE", fw), ZEP_ST_RESETTING);
  EXPECT_EQ(card_->setHostParameter(HostParameter::kHostname, "x"), ZEP_ST_RESETTING);
  EXPECT_EQ(card_->attach(), ZEP_ST_OK);  // the transport opens; its first request learns why
  // Eight seconds after the start the window is over, and the log tells of the completed reset.
  skew_ = 30 + 8;
  EXPECT_NE(ok("getkorvalog -R ").find("ZEP reset complete"), std::string::npos);
}

TEST_F(CardOps, ResetArgumentsAreChecked) {
  EXPECT_EQ(ok("kor3reset "), "ZEP soft reset in progress.\n");
  // Moves the clock past the reset just started; otherwise the next command would be turned away
  // with ZEP_ST_RESETTING.
  skew_ = 100;
  EXPECT_EQ(ok("kor3reset 0 "), "ZEP hard reset in progress.\n");
  skew_ = 200;
  EXPECT_EQ(ok("kor3reset 2 5"), "ZEP graceful reset will start in 5 seconds.\n");
  // The graceful reset is still waiting out its five seconds, so these lines reach the argument
  // check. The types run from 0 to 2, and the longest delay tried, 3601, is one second over an
  // hour.
  for (const char *line : {"kor3reset 3 ", "kor3reset hard ", "kor3reset 1 -5", "kor3reset 1 soon", "kor3reset 1 3601",
                           "kor3reset 1 2 3"}) {
    Answer answer = run(line);
    EXPECT_EQ(answer.code, 1) << line;
  }
}

TEST_F(CardOps, ConfigurationResetRestoresDefaultsAndResets) {
  // Taken before anything is changed, to compare with the settings after the reset.
  const std::string defaults = ok("getniccfg ");
  ok("setniccfg -s 10.1.2.3 255.255.255.0 10.1.2.1 ");
  int fw = 0;
  ASSERT_EQ(card_->objectSet(18, 13, 0, "FALSE", fw), ZEP_ST_OK);
  ASSERT_EQ(fw, 0);
  const std::string security = object(18, 0);
  ASSERT_EQ(card_->setHostParameter(HostParameter::kHostname, "web01"), ZEP_ST_OK);
  // A user with a name and no password, as a configuration file may leave one.
  ASSERT_EQ(card_->objectSet(8, 3, 5, "nopass", fw), ZEP_ST_OK);
  ASSERT_EQ(card_->objectSet(8, 4, 5, "", fw), ZEP_ST_OK);
  ASSERT_EQ(card_->objectSet(8, 5, 5, "0x1ff", fw), ZEP_ST_OK);

  EXPECT_EQ(ok("tolmcresetcfg "), "ZEP configuration reset to defaults; the ZEP is resetting.\n");
  EXPECT_EQ(run("getniccfg ").status, ZEP_ST_RESETTING);
  // The reset made the card unreachable; a minute later it answers again.
  skew_ = 60;
  EXPECT_EQ(ok("getniccfg "), defaults);
  EXPECT_NE(object(18, 13), "FALSE");
  EXPECT_EQ(object(8, 3, 5), object(8, 3, 6));  // back to an unused entry
  // Identity stays.
  EXPECT_EQ(object(1, 2), "0x03");
  // No entry that has a name and no password keeps a privilege.
  for (int index = 1; index <= 16; ++index) {
    const std::string name = object(8, 3, index);
    // Skips unused entries, whose name is empty or "0", and entries that do have a password.
    if (name.empty() || name == "0" || !object(8, 4, index).empty()) continue;
    EXPECT_EQ(object(8, 5, index), "0x0") << name;
  }
  EXPECT_NE(ok("getkorvalog -R ").find("configuration reset to defaults"), std::string::npos);
}

TEST_F(CardOps, ServerPowerFollowsActions) {
  // Reads the state from getsysinfo. "?" stands for a reply without a power line, so a missing
  // line fails the comparison instead of counting as ON.
  auto power = [&] {
    const std::string text = ok("getsysinfo -s ");
    return text.find("Power Status") == std::string::npos ? std::string("?")
           : text.find("= OFF") != std::string::npos      ? std::string("OFF")
                                                          : std::string("ON");
  };
  EXPECT_EQ(power(), "ON");
  EXPECT_EQ(ok("serveraction powerdown "), "Server power down completed.\n");
  EXPECT_EQ(power(), "OFF");
  Answer refused = run("serveraction graceshutdown ");
  // Code 3 marks an action that does not fit the power state; malformed arguments give 1.
  EXPECT_EQ(refused.code, 3);
  EXPECT_EQ(refused.text, "ERROR: graceshutdown needs the server powered on\n");
  EXPECT_EQ(ok("serveraction -d 20 powerup "), "Server power up scheduled in 20 seconds.\n");
  EXPECT_EQ(power(), "OFF");
  // One second past the 20, so the scheduled power up has taken place.
  skew_ = 21;
  EXPECT_EQ(power(), "ON");
  ok("serveraction gracereboot ");
  const std::string sel = ok("getsel ");
  for (const char *record : {"Server power down", "Server power up", "Server graceful reboot"}) {
    EXPECT_NE(sel.find(record), std::string::npos) << record << "\n" << sel;
  }
  // The refused shutdown must not leave a record as if it had happened.
  EXPECT_EQ(sel.find("Server graceful shutdown"), std::string::npos);
}

TEST_F(CardOps, ServerActionArgumentsAreChecked) {
  for (const char *line :
       {"serveraction ", "serveraction reboot ", "serveraction -d x powerup ", "serveraction -d 4000 powerup ",
        "serveraction powerup powerdown ", "serveraction -s 1 powerup ", "serveraction -w 5 powercycle "}) {
    EXPECT_EQ(run(line).code, 1) << line;
  }
  // This platform accepts -s and -w, which the default card refused above with code 1. Its refusal
  // of -s 2 has a code of its own, 4.
  open(zep::emu::findPlatform("pelo-mc"));
  ok("serveraction -s 1 -w 5 powercycle ");
  EXPECT_EQ(run("serveraction -s 2 powercycle ").code, 4);
}

TEST_F(CardOps, DiagnosticSections) {
  const std::string memmap = ok("memmap ");
  // 0x10000000 to 0x11FFFFFF is 0x2000000 bytes, or 32768 KB. The korva4 platform below has twice
  // that, so its range ends at 0x13FFFFFF.
  EXPECT_NE(memmap.find("SDRAM            0x10000000  0x11FFFFFF   32768 KB"), std::string::npos) << memmap;
  const std::string netstat = ok("netstat ");
  EXPECT_NE(netstat.find("0.0.0.0:443"), std::string::npos);
  EXPECT_NE(netstat.find("ESTABLISHED"), std::string::npos) << netstat;
  ok("setniccfg -o ");
  EXPECT_EQ(ok("netstat ").find("eth0"), std::string::npos);
  EXPECT_EQ(run("memmap -x ").code, 1);

  EXPECT_EQ(ok("clearasr -i zepctl_LINUX "), "Last ASR screen cleared.\n");
  // Clearing again is not an error: the code is still 0 and only the text differs.
  EXPECT_EQ(ok("clearasr -i zepctl_LINUX "), "No saved ASR screen to clear.\n");
  EXPECT_EQ(run("clearasr ").code, 1);

  open(zep::emu::findPlatform("korva4"));
  EXPECT_NE(ok("memmap ").find("0x10000000  0x13FFFFFF   65536 KB"), std::string::npos);
}

TEST_F(CardOps, SensorReadings) {
  // The living card's readings at 2026-01-01 00:00 UTC, a default card's seed.
  card_->setClock([] { return std::int64_t{1767225600}; });
  EXPECT_EQ(ok("getk3sensors -A -s 3 "), "3,ZEP 5V,5.03,V,OK\n");
  EXPECT_EQ(ok("getk3sensors -A -E -s 1 -h "),
            "Sensor,Name,Reading,Units,Status,Lower,Upper\n1,ZEP Board Temp,36,C,OK,5,70\n");
  const std::string all = ok("getk3sensors -h ");
  EXPECT_EQ(all.substr(0, all.find('\n')), "Sensor  Name                 Reading    Status");
  // One header line and seven sensors. That is why 0 and 8 are refused as sensor numbers below.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 8);
  for (const char *line :
       {"getk3sensors -E ", "getk3sensors -s 8 ", "getk3sensors -s 0 ", "getk3sensors -s ", "getk3sensors x "}) {
    EXPECT_EQ(run(line).code, 1) << line;
  }
  open(zep::emu::findPlatform("pelo"));
  // open() gave the new card the running clock again, but that does not matter here, as the
  // command is refused.
  EXPECT_NE(run("getk3sensors ").code, 0);
}

}  // namespace
