// SPDX-License-Identifier: Apache-2.0
// Which subcommand output has a parser.
#include <array>
#include <string_view>

#include "json/parser.h"

namespace zep::json {

namespace {

struct Row {
  std::string_view subcommand;
  char needs;  // an option the output needs for this parser, or 0
  Parser parser;
};

// getconfig picks its own shape from its options; gettracelog and fwupdate
// are parsed only for the forms that print a count or a state.
constexpr std::array<Row, 12> kParsers = {{
    {"getsysinfo", 0, parseSysinfo},
    {"getniccfg", 0, parseNiccfg},
    {"getzeptime", 0, parseZeptime},
    {"getssninfo", 0, parseSsninfo},
    {"getsensors", 0, parseSensors},
    {"getconfig", 0, parseGetconfig},
    {"getsel", 0, parseSel},
    {"getzeplog", 0, parseZeplog},
    {"gettracelog", 'i', parseTracelogCount},
    {"sslcertview", 0, parseSslcert},
    {"fwupdate", 's', parseFwupdateStatus},
    {"version", 0, parseVersion},
}};

}  // namespace

bool hasOption(const std::vector<std::string> &args, char option) {
  for (const std::string &word : args) {
    if (word.size() < 2 || word[0] != '-' || word == "--") continue;
    if (word.find(option, 1) != std::string::npos && word.size() == 2) return true;
    // A cluster of flags: every letter an option.
    if (word.size() > 2 && word.find(option, 1) != std::string::npos &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 1) == std::string::npos)
      return true;
  }
  return false;
}

Parser parserFor(const std::string &subcommand, const std::vector<std::string> &args) {
  for (const Row &row : kParsers) {
    if (row.subcommand != subcommand) continue;
    if (row.needs != 0 && !hasOption(args, row.needs)) return nullptr;
    // getconfig -f writes a file and prints progress only.
    if (row.parser == parseGetconfig && hasOption(args, 'f')) return nullptr;
    return row.parser;
  }
  return nullptr;
}

const std::vector<std::string> &parsedSubcommands() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Row &row : kParsers) out.emplace_back(row.subcommand);
    return out;
  }();
  return names;
}

}  // namespace zep::json
