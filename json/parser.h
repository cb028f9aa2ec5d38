// SPDX-License-Identifier: Apache-2.0
// One parser per subcommand: reads the lines an invocation printed and gives
// the document's "data", marking every line it understood; what it leaves
// unmarked becomes a warning.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/line_set.h"

namespace zep::json {

using Json = nlohmann::ordered_json;

struct Listing;

struct ParseInput {
  std::vector<std::string> args;  // the subcommand's own words, after its name
  LineSet &lines;
  // Where a log listing's parser puts its records for the text writer,
  // instead of giving them as a tree; null for the tree.
  Listing *listing = nullptr;
};

using Parser = Json (*)(ParseInput &input);

// The parser of a subcommand with these arguments, or nullptr when its
// output has none (the document's data is then null).
Parser parserFor(const std::string &subcommand, const std::vector<std::string> &args);

// The subcommands that have a parser, for the docs' and tests' tables.
const std::vector<std::string> &parsedSubcommands();

// The parsers, one per file.
Json parseSysinfo(ParseInput &input);
Json parseNiccfg(ParseInput &input);
Json parseZeptime(ParseInput &input);
Json parseSsninfo(ParseInput &input);
Json parseSensors(ParseInput &input);
Json parseGetconfig(ParseInput &input);
Json parseSel(ParseInput &input);
Json parseZeplog(ParseInput &input);
Json parseTracelogCount(ParseInput &input);
Json parseSslcert(ParseInput &input);
Json parseFwupdateStatus(ParseInput &input);
Json parseVersion(ParseInput &input);

// Whether the words hold the option (e.g. "-i"), alone or in a cluster of
// flags ("-mi").
[[nodiscard]] bool hasOption(const std::vector<std::string> &args, char option);

}  // namespace zep::json
