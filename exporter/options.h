// SPDX-License-Identifier: Apache-2.0
// zep_exporter's command line: one row per option, from which parsing and
// --help are both made.
#pragma once

#include <optional>
#include <string>

namespace zep::exporter {

struct Options {
  std::string configFile = "/etc/zep/zep_exporter.yml";
  std::string listenAddress = "127.0.0.1:9869";
  std::string webConfigFile;
  int maxProbes = 32;
  bool help = false;
  bool version = false;
};

// Nothing with the reason in `error`.
std::optional<Options> parseOptions(int argc, char **argv, std::string &error);
std::string usage();

// "HOST:PORT" or "[V6]:PORT" into its parts.
bool splitListenAddress(const std::string &text, std::string &host, int &port);

}  // namespace zep::exporter
