// SPDX-License-Identifier: Apache-2.0
// localauthenable, clearasrscreen, getsensors, serveraction and allowEnDisRem
// against an emulated card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_cases.h"
#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

using Case = zeptest::CommandCase;

// These cases check standard output and status only.
void expectOutputs(const Card &card, const std::vector<Case> &cases) {
  zeptest::expectCases(card, cases, zeptest::Stderr::Unchecked);
}

// Plants a successful canned reply for the one query that asks for the firmware revision, so that
// a card of any platform appears to run `version`. Call it before the command under test. A failed
// ASSERT ends just this helper, not the calling test.
void revision(const Card &card, const std::string &version) {
  ASSERT_EQ(card.zepd({"fault", "add", "command", "k3debug", "propget", "FIRMWARE_REVISION", "--code", "0", "--reply",
                       "FIRMWARE_REVISION=" + version})
                .status,
            0);
}

TEST(Localauthenable, ShowsAndSetsOnFirmwareBefore320) {
  Card card("pelo");  // firmware 2.50
  const std::string usage = "zepctl localauthenable: ERROR: Usage: zepctl  localauthenable [<TRUE | FALSE>]\n";
  // The rows depend on their order: a query shows what the row before it set. Lower case is
  // accepted, and the setting is shown in capitals. A value that is neither word, or a second
  // value, gets the usage text.
  expectOutputs(card, {
                          {{"localauthenable", "TRUE"}, "", 0},
                          {{"localauthenable"}, "localauthenable setting is TRUE\n", 0},
                          {{"localauthenable", "false"}, "", 0},
                          {{"localauthenable"}, "localauthenable setting is FALSE\n", 0},
                          {{"localauthenable", "-1"}, usage, 255},
                          {{"localauthenable", "TRUE", "FALSE"}, usage, 255},
                      });
}

TEST(Localauthenable, RefusedFrom320OnComparedAsNumbers) {
  const std::string refused = "ERROR: This command is not supported in ZEP firmware 3.20 and later\n";
  Card korva3("korva3");  // firmware 3.20
  // 3.20 itself is already refused, so the limit is inclusive, and setting is refused in the same
  // way as showing.
  expectOutputs(korva3, {{{"localauthenable"}, refused, 255}, {{"localauthenable", "TRUE"}, refused, 255}});
  Card newer("pelo");
  // Compared as text, "10.0" would sort before "3.20" and be let through; as numbers, 10 is
  // greater than 3.
  revision(newer, "10.0");
  expectOutputs(newer, {{{"localauthenable"}, refused, 255}});
  Card older("pelo");
  // The highest minor number below the limit still works, and the setting shown is the card's
  // default, since nothing has set it.
  revision(older, "3.19");
  expectOutputs(older, {{{"localauthenable"}, "localauthenable setting is FALSE\n", 0}});
  Card korva4("korva4");
  // Here the platform is the reason for the refusal, so the message differs from the one about the
  // revision.
  expectOutputs(korva4, {{{"localauthenable"}, "ERROR: command is not supported on the target ZEP\n", 255}});
}

TEST(Clearasrscreen, ClearsTheSavedScreenOnce) {
  Card card("korva3");
  // The first row uses up the saved screen, so the same command finds nothing the second time.
  // That is still a success with status 0; an extra word is what gives 255.
  expectOutputs(card, {
                          {{"clearasrscreen"}, "Last ASR screen cleared.\n", 0},
                          {{"clearasrscreen"}, "No saved ASR screen to clear.\n", 0},
                          {{"clearasrscreen", "-i", "x"},
                           "zepctl clearasrscreen: ERROR: The specified subcommand does not accept options\n",
                           255},
                      });
}

TEST(Getsensors, Korva3Readings) {
  Card card("korva3");
  // The living card's readings at 2026-01-01 00:00 UTC (they hold for ten
  // seconds of card time), a default card's seed.
  ASSERT_EQ(card.zepd({"clock", "--state", card.stateDir(), "set", "1767225600"}).status, 0);
  // These exact values hold while the card's clock is within ten seconds of the time set above, so
  // this comparison comes right after it. "-E" adds the lower and upper limits to the line and
  // "-h" puts a heading before it. In the last row the 250 letters alone would fit 255 characters,
  // but the command's name in front of them takes the line over the limit.
  expectOutputs(card,
                {
                    {{"getsensors", "-A", "-s", "3"}, "3,ZEP 5V,5.03,V,OK\n", 0},
                    {{"getsensors", "-A", "-E", "-s", "1", "-h"},
                     "Sensor,Name,Reading,Units,Status,Lower,Upper\n1,ZEP Board Temp,36,C,OK,5,70\n",
                     0},
                    {{"getsensors", "-E"},
                     "zepctl getsensors: Firmware: ERROR: -E is only valid with -A\nUsage: getk3sensors [-A [-E]] "
                     "[-s <sensor # 1-7>] [-h]\n",
                     1},
                    {{"getsensors", std::string(250, 's')},
                     "zepctl getsensors: ERROR: the sensor options do not fit a command line of 255 characters.\n",
                     255},
                });
  Result all = card.zepctl({"getsensors"});
  EXPECT_EQ(all.status, 0);
  // Looks for a sensor's name and not its reading, which changes with the card's time.
  EXPECT_NE(all.out.find("ZEP Battery"), std::string::npos);
  Card pelo("pelo-mc");
  expectOutputs(pelo, {{{"getsensors"}, "ERROR: command is not supported on the target ZEP\n", 255}});
}

// Takes the three characters after "= " on the power line, so a server that is on gives "ON\n",
// line end included, and one that is off gives "OFF". If the label is missing the result is "?",
// which equals neither.
std::string power(const Card &card) {
  const std::string text = card.zepctl({"getsysinfo", "-s"}).out;
  const size_t at = text.find("Power Status");
  return at == std::string::npos ? "?" : text.substr(text.find("= ", at) + 2, 3);
}

TEST(Serveraction, DrivesTheServersPower) {
  Card card("korva3");
  EXPECT_EQ(power(card), "ON\n");
  // The second row relies on the first: the server is off by then, so the firmware refuses
  // gracereboot, and its code 3 becomes the status of zepctl.
  expectOutputs(card, {
                          {{"serveraction", "powerdown"}, "Server power down completed.\n", 0},
                          {{"serveraction", "gracereboot"},
                           "zepctl serveraction: Firmware: ERROR: gracereboot needs the server powered on\n",
                           3},
                      });
  EXPECT_EQ(power(card), "OFF");
  expectOutputs(card, {{{"serveraction", "-d", "600", "powerup"}, "Server power up scheduled in 600 seconds.\n", 0}});
  // The power up is merely scheduled, so the server is still off right after the command.
  EXPECT_EQ(power(card), "OFF");
  // A power cycle also works from the off state and leaves the server on, without waiting for the
  // 600 seconds of the scheduled power up.
  expectOutputs(card, {{{"serveraction", "powercycle"}, "Server power cycle completed.\n", 0}});
  EXPECT_EQ(power(card), "ON\n");
  // The actions are recorded in the card's event log as well, not just in the power state.
  const std::string sel = card.zepctl({"getsel"}).out;
  EXPECT_NE(sel.find("Server power down"), std::string::npos) << sel;
  EXPECT_NE(sel.find("Server power cycle"), std::string::npos) << sel;
}

TEST(Serveraction, FirmwareAndPlatformChecks) {
  Card old("korva3");
  // Below the required 2.0, so the command is refused although the platform supports it; both
  // messages go to standard output.
  revision(old, "1.45");
  expectOutputs(old, {{{"serveraction", "powerup"},
                       "ERROR: This command is only supported on ZEP firmware version 2.0 or later.\n"
                       "zepctl serveraction: ERROR: This command requires firmware version >= 2.0\n",
                       255}});
  Card korva4("korva4");
  // The action is checked against the platform before the rest of the line: the surplus "x" in the
  // second row does not change the message.
  expectOutputs(korva4, {{{"serveraction", "-d", "5", "gracepowerdown"},
                          "ERROR: 'gracepowerdown' is not valid on the target ZEP configuration.\n",
                          255},
                         {{"serveraction", "gracepowerdown", "x"},
                          "ERROR: 'gracepowerdown' is not valid on the target ZEP configuration.\n",
                          255}});
  Card pelo("pelo");
  // "-s" picks a system by number and is refused by the firmware on this platform, with status 1
  // and the usage text. The chassis below accepts the same option.
  expectOutputs(pelo, {{{"serveraction", "gracepowerdown"}, "Server graceful power down completed.\n", 0},
                       {{"serveraction", "-s", "1", "powerup"},
                        "zepctl serveraction: Firmware: ERROR: -s is not valid on this platform\n"
                        "Usage: serveraction [-d <delay>] [-s <sysNum>] [-w <cycleWait>] <powerdown | "
                        "powerup | powercycle | hardreset | graceshutdown | gracereboot | "
                        "gracepowerdown>\n",
                        1}});
  Card chassis("pelo-mc");
  expectOutputs(chassis,
                {{{"serveraction", "-s", "1", "-w", "5", "powercycle"}, "Server power cycle completed.\n", 0}});
}

TEST(AllowEnDisRem, AlwaysRefused) {
  Card card("korva3");
  // The message has no line end, and the comparison is exact, so adding one would fail this case.
  // On korva4 the platform is refused first, with its own text.
  expectOutputs(
      card,
      {{{"allowEnDisRem", "TRUE"}, "zepctl allowEnDisRem: ERROR: allowEnDisRem is NOT supported on this OS.", 255}});
  Card korva4("korva4");
  expectOutputs(korva4, {{{"allowEnDisRem"}, "ERROR: command is not supported on the target ZEP\n", 255}});
}

}  // namespace
