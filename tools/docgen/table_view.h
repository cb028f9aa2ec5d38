// SPDX-License-Identifier: Apache-2.0
// The subcommands as the documents present them: the ones the help lists,
// with every option (no platform is known when documents are built).
#pragma once

#include <string>
#include <vector>

#include "zep/zepctlxt.h"
#include "zep/zepctlxt_config.h"

namespace zep::docgen {

struct Option {
  std::string name;         // "-f", "-p -u -d", or empty for a positional argument
  std::string argText;      // "<filename>", or empty
  std::string description;  // may be empty
};

struct Subcommand {
  std::string name;
  std::string description;
  std::string limit;  // "(Pelo/MC only)", or empty for every platform
  std::string usage;  // the usage line, wrapped as the help wraps it
  std::vector<Option> options;
};

std::vector<Subcommand> listedSubcommands();

// The option words a subcommand's rows name ("-p -u -d" gives three).
std::vector<std::string> optionWords(const Subcommand &sub);

// The words a positional argument is one of: the alternatives of its
// placeholder ("[ hard | soft | graceful ]", "< TRUE | FALSE >"), else a
// description that is nothing but a list of words ("powerdown, powerup").
// Empty for a free value.
std::vector<std::string> positionalChoices(const Option &option);

// A configuration group of the extension's object table with the named
// objects a config -o can set in it.
struct ConfigGroup {
  std::string name;
  std::vector<std::string> settable;
};

std::vector<ConfigGroup> configGroups();

}  // namespace zep::docgen
