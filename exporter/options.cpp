// SPDX-License-Identifier: Apache-2.0
#include "exporter/options.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zep::exporter {
namespace {

// Turns the command line into an Options. Each row of kOptions describes one option;
// parseOptions() finds the row for a word, fetches a value if the row names an argument, and lets
// the row's apply function check and store it, stopping at the first error. usage() walks the same
// table, so a new row is both parsed and listed in the help.
struct OptionRow {
  std::string_view name;
  std::string_view argument;  // empty: a flag
  std::string_view help;
  bool (*apply)(Options &, const std::string &value);
};

// Takes a whole decimal number from 1 to limit, and leaves out untouched on failure. The end check
// refuses "32x"; strtol clamps a number too large for a long, which then fails the limit test.
bool positive(const std::string &text, int limit, int &out) {
  char *end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > limit) return false;
  out = static_cast<int>(value);
  return true;
}

// The lambdas capture nothing, so they convert to the plain function pointers that apply holds.
// The file options store the value and return false when it is empty; the two flags return the
// true they have just assigned.
constexpr std::array<OptionRow, 6> kOptions = {{
    {"--config.file", "FILE", "the modules (default /etc/zep/zep_exporter.yml)",
     [](Options &o, const std::string &v) { return !(o.configFile = v).empty(); }},
    {"--web.listen-address", "HOST:PORT", "where to listen (default 127.0.0.1:9869)",
     [](Options &o, const std::string &v) {
       std::string host;
       int port = 0;
       o.listenAddress = v;
       return splitListenAddress(v, host, port);
     }},
    {"--web.config.file", "FILE", "TLS and basic authentication of the exporter's endpoint",
     [](Options &o, const std::string &v) { return !(o.webConfigFile = v).empty(); }},
    {"--web.max-probes", "N", "probes run at once, 1 to 1024; beyond them 503 (default 32)",
     [](Options &o, const std::string &v) { return positive(v, 1024, o.maxProbes); }},
    {"--version", "", "print the version and exit", [](Options &o, const std::string &) { return o.version = true; }},
    {"--help", "", "print this help and exit", [](Options &o, const std::string &) { return o.help = true; }},
}};

}  // namespace

bool splitListenAddress(const std::string &text, std::string &host, int &port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "0.0.0.0";
  char *end = nullptr;
  const long value = std::strtol(text.c_str() + colon + 1, &end, 10);
  // "host:" needs a test of its own: strtol finds no digits there, returns 0 and leaves end at the
  // terminator, just as for a real port 0.
  if (colon + 1 == text.size() || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

std::optional<Options> parseOptions(int argc, char **argv, std::string &error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    std::string value;
    bool inlineValue = false;
    // Splits at the first '=' only, so "--config.file=a=b" gives the value "a=b".
    if (const auto eq = word.find('='); word.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = word.substr(eq + 1);
      word.resize(eq);
      inlineValue = true;
    }
    const OptionRow *row = nullptr;
    for (const OptionRow &r : kOptions) {
      if (r.name == word) row = &r;
    }
    if (row == nullptr) {
      error = "unknown option " + word;
      return std::nullopt;
    }
    if (!row->argument.empty() && !inlineValue) {
      if (i + 1 >= argc) {
        error = word + " needs " + std::string(row->argument);
        return std::nullopt;
      }
      // Moves i on as well, so the loop does not read the value as an option.
      value = argv[++i];
    } else if (row->argument.empty() && inlineValue) {
      error = word + " takes no value";
      return std::nullopt;
    }
    if (!row->apply(options, value)) {
      error = "invalid " + word + " \"" + value + "\"";
      return std::nullopt;
    }
  }
  return options;
}

// The longest row, "  --web.listen-address HOST:PORT", has 32 characters, so with its two spaces
// the help starts exactly here.
constexpr std::size_t kHelpColumn = 34;

std::string usage() {
  std::string text =
      "usage: zep_exporter [OPTIONS]\n"
      "Prometheus exporter for ZEP cards: /metrics, /probe?target=HOST[:PORT]&module=NAME,\n"
      "POST /-/reload (and SIGHUP) to read the configuration again.\n";
  for (const OptionRow &r : kOptions) {
    std::string left = "  " + std::string(r.name) + (r.argument.empty() ? "" : " " + std::string(r.argument));
    // Two spaces at least between an option and its help, however long.
    left.resize(std::max<std::size_t>(left.size() + 2, kHelpColumn), ' ');
    text += left + std::string(r.help) + "\n";
  }
  return text;
}

}  // namespace zep::exporter
