// SPDX-License-Identifier: Apache-2.0
// The exporter's configuration file (YAML): the modules a probe names.
//
//   modules:
//     default:
//       transport: remote          # or local: the card embedded in libzep4
//       user: monitor
//       password_file: /etc/zep/zep_exporter.pass   # never the password itself
//       port: 5870                 # when the target names none
//       timeout: 10                # seconds, capped by Prometheus's scrape timeout
//       collectors: [system, fans] # all when left out
//       ca_file: /etc/zep/ca.pem   # verify the cards against this CA
//       state_dir: /var/lib/zep    # local only
//       targets: [card-1.example, 10.0.0.7:5871]   # the only targets probed
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exporter/probe_request.h"
#include "exporter/target.h"

namespace zep::exporter {

struct Module {
  TransportKind transport = TransportKind::remote;
  std::string user;
  std::string passwordFile;
  int port = -1;
  double timeoutSeconds = 10;
  std::vector<std::string> collectors;  // empty: all
  std::string caFile;
  bool insecure = false;
  std::string stateDir;
  // The only targets a probe of this module may name; empty: any.
  std::vector<Target> targets;
};

// Whether the module lets a probe reach `target`: hosts compared as
// written (case aside, never resolved), ports after the module's default.
bool targetAllowed(const Module &module, const Target &target);

struct Config {
  std::map<std::string, Module> modules;
};

// Reads and checks the file: nothing with the reason (file, line, what was
// wrong) in `error`. Every module's password file is checked as a probe
// will read it, so a reload that would fail every probe is refused.
std::optional<Config> loadConfig(const std::string &path, std::string &error);

// The largest file taken.
inline constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
inline constexpr std::size_t kMaxModules = 256;
inline constexpr std::size_t kMaxTargets = 4096;

}  // namespace zep::exporter
