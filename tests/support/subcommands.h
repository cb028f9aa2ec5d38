// SPDX-License-Identifier: Apache-2.0
// The subcommands of zepctl as the tests expect them, in table order: every
// test that needs the list takes it from here.
#pragma once

#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zeptest {

// A subcommand as users know it: its name, the platforms it is offered on
// (card mask), its visibility (3: listed by help; 2: hidden) and how many
// option rows it has.
struct Subcommand {
  const char *name;
  int mask;
  int visibility;
  int options;
};

inline constexpr Subcommand kSubcommands[] = {
    {"help", 0xffff, 3, 1},         {"allowEnDisRem", 0xffbf, 3, 1},   {"clearasrscreen", 0xffff, 3, 0},
    {"clrzeplog", 0xffff, 3, 0},    {"clrsel", 0xffff, 3, 0},          {"config", 0xffff, 3, 6},
    {"coredump", 0xffff, 3, 0},     {"coredumpdelete", 0xffff, 3, 0},  {"k3debug", 0xffff, 2, 1},
    {"fwupdate", 0xffff, 3, 8},     {"getassettag", 0xffbf, 3, 1},     {"getconfig", 0xffff, 3, 5},
    {"getled", 0x4, 3, 2},          {"getmnfgcfg", 0x4, 3, 0},         {"getmodinfo", 0x4, 3, 3},
    {"getniccfg", 0xffff, 3, 0},    {"getzeplog", 0xffff, 3, 7},       {"getzeptime", 0xffff, 3, 2},
    {"getsel", 0xffff, 3, 9},       {"getsensors", 0x8, 3, 4},         {"getsensorinfo", 0x4, 3, 2},
    {"getssninfo", 0xffff, 3, 2},   {"getsvctag", 0xffff, 3, 1},       {"getsysinfo", 0xffff, 3, 6},
    {"gettracelog", 0xffff, 3, 2},  {"localauthenable", 0xffbf, 3, 1}, {"zepdump", 0xffff, 3, 0},
    {"setmnfgcfg", 0x4, 3, 1},      {"zepreset", 0xffff, 3, 1},        {"zepresetcfg", 0xffff, 3, 0},
    {"serveraction", 0xffff, 3, 4}, {"setassettag", 0x4, 3, 2},        {"setled", 0x4, 3, 3},
    {"setniccfg", 0xffff, 3, 3},    {"setzep", 0xffff, 3, 5},          {"setzeptime", 0xffbf, 3, 4},
    {"setsvctag", 0x4, 2, 1},       {"sslcertupload", 0xffff, 3, 2},   {"sslcertdownload", 0xffff, 3, 2},
    {"sslcertview", 0xffff, 3, 2},  {"sslcsrgen", 0xffff, 3, 4},       {"testalphapage", 0xffbf, 3, 2},
    {"testemail", 0xffff, 3, 2},    {"testnumpage", 0xffbf, 3, 2},     {"testtrap", 0xffff, 3, 1},
    {"version", 0xffff, 3, 0},      {"vmdisconnect", 0x40, 3, 0},
};

inline constexpr int kSubcommandCount = static_cast<int>(std::size(kSubcommands));

// Every subcommand's name.
inline std::set<std::string> subcommandNames() {
  std::set<std::string> names;
  for (const Subcommand &s : kSubcommands) names.insert(s.name);
  return names;
}

// The subcommands the help lists (the hidden ones left out), in table order.
inline std::vector<std::string> listedSubcommands() {
  std::vector<std::string> names;
  for (const Subcommand &s : kSubcommands)
    if (s.visibility == 3) names.emplace_back(s.name);
  return names;
}

}  // namespace zeptest
