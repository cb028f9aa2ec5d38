// SPDX-License-Identifier: Apache-2.0
// Every fact the card shows in more than one place is kept once: a change
// made one way shows in every command that shows the fact.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// Runs a table of changes against cards of six platforms and checks that each changed value turns
// up in the outputs of the commands that report it. The test keeps its own expected Facts:
// madeWith gives the starting values, the entry's sets overwrite what the commands should alter,
// and placesOf turns the result into the lines to look for. Facts a change doesn't name are
// checked too, so a command that disturbs something else also fails. Each round starts over with a
// new Card and new Facts.
struct Facts {
  std::string enabled, dhcp, address, netmask, gateway;
  std::string hostName, osName, cardName, version;
};

// One test parameter. The name selects the card to make and labels the test, while cardName and
// version are what the card must report before any change.
struct Platform {
  std::string name, cardName, version;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Platform. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Platform &platform, std::ostream *out) { *out << platform.name; }

// Korva 4 cards come up on DHCP, the others on a static address.
Facts madeWith(const Platform &platform) {
  const bool korva4 = platform.name == "korva4";
  const std::string net = korva4 ? "192.168.0." : "192.168.20.";
  return {"1",      korva4 ? "1" : "0", net + "120",       "255.255.255.0", net + "1",
          "(none)", "(none)",           platform.cardName, platform.version};
}

// A line of getsysinfo or getniccfg: the name in a field of 24.
std::string field(std::string name, const std::string &value) {
  // Pads a short name and would cut one longer than 24. "NIC Enabled" has 11 characters, so 13
  // spaces follow before the equals sign.
  name.resize(24, ' ');
  return name + "= " + value + "\n";
}

// The arguments of one zepctl command and a text its output must contain.
struct Shown {
  std::vector<std::string> args;
  std::string line;
};

// getsysinfo prints "(none)" for a name that isn't set, where the getconfig group prints nothing
// after the equals sign.
std::string orNone(const std::string &value) { return value == "(none)" ? "" : value; }

// Each place a fact shows, with what it must say there.
std::vector<Shown> placesOf(const Facts &f) {
  const bool on = f.enabled == "1";
  const std::string running = on ? "" : "0.0.0.0";
  const std::vector<std::string> sysinfo = {"getsysinfo"}, nic = {"getniccfg"},
                                 lan = {"getconfig", "-g", "cfgLanNetworking"},
                                 current = {"getconfig", "-g", "cfgCurrentLanNetworking"},
                                 node = {"getconfig", "-g", "ifcZepManagedNodeOs"},
                                 id = {"getconfig", "-g", "idZepInfo"};
  const std::string mac = "00:0c:29:5e:4a:10";
  return {
      {sysinfo, field("Current IP Address", on ? f.address : running)},
      {sysinfo, field("Current IP Netmask", on ? f.netmask : running)},
      {sysinfo, field("Current IP Gateway", on ? f.gateway : running)},
      {sysinfo, field("DHCP Enabled", f.dhcp)},
      {sysinfo, field("MAC Address", mac)},
      {sysinfo, field("Host Name", f.hostName)},
      {sysinfo, field("OS Name", f.osName)},
      {nic, field("NIC Enabled", f.enabled)},
      {nic, field("DHCP Enabled", f.dhcp)},
      {nic, field("IP Address", f.address)},
      {nic, field("Subnet Mask", f.netmask)},
      {nic, field("Gateway", f.gateway)},
      {nic, field("MAC Address", mac)},
      {lan, "cfgNicEnable=" + f.enabled + "\n"},
      {lan, "cfgNicUseDhcp=" + f.dhcp + "\n"},
      {lan, "cfgNicIpAddress=" + f.address + "\n"},
      {lan, "cfgNicNetmask=" + f.netmask + "\n"},
      {lan, "cfgNicGateway=" + f.gateway + "\n"},
      {current, "# cfgNicCurrentIpAddress=" + (on ? f.address : running) + "\n"},
      {current, "# cfgNicCurrentNetmask=" + (on ? f.netmask : running) + "\n"},
      {current, "# cfgNicCurremtGateway=" + (on ? f.gateway : running) + "\n"},
      {current, "# cfgNicCurrentDhcpWasUsed=" + std::string(on && f.dhcp == "1" ? "1" : "0") + "\n"},
      {node, "ifcZepMnOsHostname=" + orNone(f.hostName) + "\n"},
      {node, "ifcZepMnOsOsName=" + orNone(f.osName) + "\n"},
      {id, "idZepName=" + f.cardName + "\n"},
      {{"k3debug", "propget", "CARD_NAME"}, "CARD_NAME=" + f.cardName + "\n"},
      {sysinfo, "Firmware Version        = " + f.version + " (Build "},
      {id, "# idZepVersionInfo=" + f.version + "\n"},
      {{"k3debug", "fwver"}, "FIRMWARE_REVISION=" + f.version + "\n"},
  };
}

std::string hostName() {
  char name[256] = "";
  // Passing one byte less than the buffer keeps the last byte zero, so a name cut short by
  // gethostname still ends properly.
  gethostname(name, sizeof name - 1);
  return name;
}

// One row of the table: what labels failures, commands run in order through zepctl, and sets pairs
// a member of Facts with the value expected afterwards. Empty sets mean the card must show its
// starting values.
struct Change {
  const char *what;
  std::vector<std::vector<std::string>> commands;  // none: the card as made
  std::vector<std::pair<std::string Facts::*, std::string>> sets;
};

std::vector<std::string> config(const std::string &group, const std::string &object, const std::string &value) {
  return {"config", "-g", group, "-o", object, value};
}

class CardFacts : public ::testing::TestWithParam<Platform> {};

TEST_P(CardFacts, AChangeMadeOneWayShowsEverywhere) {
  const Platform &platform = GetParam();
  const std::string lan = "cfgLanNetworking", node = "ifcZepManagedNodeOs";
  // setniccfg -s also enables the NIC and turns DHCP off, which on korva4 is a real change from 1
  // to 0. The -d and -o forms leave the address, netmask and gateway as they were, so their sets
  // don't list them.
  const Change changes[] = {
      {"as made", {}, {}},
      {"setniccfg -s",
       {{"setniccfg", "-s", "10.1.2.30", "255.255.0.0", "10.1.0.1"}},
       {{&Facts::enabled, "1"},
        {&Facts::dhcp, "0"},
        {&Facts::address, "10.1.2.30"},
        {&Facts::netmask, "255.255.0.0"},
        {&Facts::gateway, "10.1.0.1"}}},
      {"setniccfg -d", {{"setniccfg", "-d"}}, {{&Facts::enabled, "1"}, {&Facts::dhcp, "1"}}},
      {"setniccfg -o", {{"setniccfg", "-o"}}, {{&Facts::enabled, "0"}}},
      {"config address", {config(lan, "cfgNicIpAddress", "10.20.30.40")}, {{&Facts::address, "10.20.30.40"}}},
      {"config netmask", {config(lan, "cfgNicNetmask", "255.255.0.0")}, {{&Facts::netmask, "255.255.0.0"}}},
      {"config gateway", {config(lan, "cfgNicGateway", "10.20.0.1")}, {{&Facts::gateway, "10.20.0.1"}}},
      {"config DHCP on", {config(lan, "cfgNicUseDhcp", "1")}, {{&Facts::dhcp, "1"}}},
      {"config DHCP off", {config(lan, "cfgNicUseDhcp", "0")}, {{&Facts::dhcp, "0"}}},
      {"config NIC off", {config(lan, "cfgNicEnable", "0")}, {{&Facts::enabled, "0"}}},
      {"config host name",
       {config(node, "ifcZepMnOsHostname", "web01.example")},
       {{&Facts::hostName, "web01.example"}}},
      {"config OS name", {config(node, "ifcZepMnOsOsName", "Linux 6.1")}, {{&Facts::osName, "Linux 6.1"}}},
      {"setzep -h", {{"setzep", "-h"}}, {{&Facts::hostName, hostName()}}},
      {"config card name", {config("idZepInfo", "idZepName", "rack7-card")}, {{&Facts::cardName, "rack7-card"}}},
      // Everything goes back to what the card was made with.
      {"configuration reset",
       {{"setniccfg", "-s", "10.1.2.30", "255.255.0.0", "10.1.0.1"},
        config(node, "ifcZepMnOsHostname", "web01.example"),
        config("idZepInfo", "idZepName", "rack7-card"),
        {"zepresetcfg"}},
       {}},
  };
  for (const Change &change : changes) {
    SCOPED_TRACE(platform.name + ": " + change.what);
    Card card(platform.name);
    Facts facts = madeWith(platform);
    // Done before the commands because the last row resets the configuration, and the outputs are
    // read straight after it with no wait.
    ASSERT_EQ(card.zepd({"image", "pace", "--reset-seconds", "0"}).status, 0);
    for (const auto &command : change.commands) {
      Result r = card.zepctl(command);
      // A failed command ends the test for this platform, later rows included, since the expected
      // facts would no longer describe the card.
      ASSERT_EQ(r.status, 0) << command[0] << ": " << r.out;
    }
    for (const auto &[member, value] : change.sets) facts.*member = value;
    // Keeps the output of each distinct command, so the 29 places need only 8 runs of zepctl per
    // change.
    std::map<std::vector<std::string>, std::string> outputs;
    for (const Shown &place : placesOf(facts)) {
      // try_emplace adds an empty entry only when the arguments are new, and fresh tells whether
      // the command still has to run.
      auto [at, fresh] = outputs.try_emplace(place.args);
      if (fresh) at->second = card.zepctl(place.args).out;
      EXPECT_NE(at->second.find(place.line), std::string::npos)
          << place.args[0] << (place.args.size() > 2 ? " " + place.args[2] : "") << " should show " << place.line
          << at->second;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPlatform, CardFacts,
                         ::testing::Values(Platform{"korva3", "Korva 3", "3.20"},
                                           Platform{"korva3xt", "Korva III/XT", "3.35"},
                                           Platform{"pelo-o", "Pelo/O", "2.45"}, Platform{"pelo", "Pelo", "2.50"},
                                           Platform{"pelo-mc", "Pelo/MC", "2.60"},
                                           Platform{"korva4", "Korva 4", "4.10"}),
                         [](const ::testing::TestParamInfo<Platform> &info) {
                           // GoogleTest allows no hyphen in a parameter name, so pelo-mc becomes
                           // pelomc. Names must still differ once their hyphens are gone.
                           std::string name = info.param.name;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
