// The subcommands as the documents present them: the ones the help lists,
// with every option (no platform is known when documents are built).
#pragma once

#include <string>
#include <vector>

#include "zep/zepctlxt.h"

namespace zep::docgen {

struct Option {
  std::string name;         // "-f", "-p -u -d", or empty for a positional argument
  std::string argText;      // "<filename>", or empty
  std::string description;  // may be empty
};

struct Subcommand {
  std::string name;
  std::string description;
  std::string limit;      // "(Pelo/MC only)", or empty for every platform
  std::string usage;      // the usage line, wrapped as the help wraps it
  std::vector<Option> options;
};

std::vector<Subcommand> listedSubcommands();

// The option words a subcommand's rows name ("-p -u -d" gives three).
std::vector<std::string> optionWords(const Subcommand &sub);

}  // namespace zep::docgen
