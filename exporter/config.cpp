// SPDX-License-Identifier: Apache-2.0
#include "exporter/config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>

#include "common/safe_file.h"
#include "exporter/collectors.h"
#include "exporter/secret_file.h"
#include "exporter/target.h"

namespace zep::exporter {
namespace {

// Carries a refusal from any depth of the readers up to loadConfig, which catches it and turns it
// into the error text.
struct ConfigError {
  std::string text;
};

[[noreturn]] void fail(const YAML::Node &node, const std::string &text) {
  const YAML::Mark mark = node.Mark();
  throw ConfigError{mark.line >= 0 ? "line " + std::to_string(mark.line + 1) + ": " + text : text};
}

std::string scalar(const YAML::Node &node, const std::string &key) {
  // Numbers and booleans are scalars too, so an unquoted 123 is taken as the text "123". A key
  // with nothing after it is null and is refused.
  if (!node.IsScalar()) fail(node, key + ": expected a string");
  return node.as<std::string>();
}

void noControl(const YAML::Node &node, const std::string &key, const std::string &value) {
  for (char c : value) {
    // Without the cast, bytes of UTF-8 text from 0x80 up would be negative where char is signed,
    // and would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) fail(node, key + ": holds a control character");
  }
}

double seconds(const YAML::Node &node) {
  double value = 0;
  // The range is tested as a negated "inside" so that NaN, for which every comparison is false, is
  // refused as well.
  if (!node.IsScalar() || !YAML::convert<double>::decode(node, value) || !(value >= 0.1 && value <= 300)) {
    fail(node, "timeout: expected a number of seconds from 0.1 to 300");
  }
  return value;
}

// The keys a module may have; "password" is named to refuse it clearly.
const std::set<std::string> kModuleKeys = {"transport",  "user",    "password_file", "port",      "timeout",
                                           "collectors", "ca_file", "insecure",      "state_dir", "targets"};

std::vector<Target> targetList(const YAML::Node &node) {
  // An empty list is refused because targetAllowed takes a module without targets as open to all;
  // it must not come to mean that by accident.
  if (!node.IsSequence() || node.size() == 0) fail(node, "targets: expected a list of HOST[:PORT]");
  if (node.size() > kMaxTargets) fail(node, "targets: more than " + std::to_string(kMaxTargets));
  std::vector<Target> targets;
  for (const auto &entry : node) {
    std::string error;
    const auto target = parseTarget(scalar(entry, "targets"), error);
    if (!target) fail(entry, "targets: " + error);
    targets.push_back(*target);
  }
  return targets;
}

// The port a probe reaches: the target's, the module's, or libzep4's own
// when neither names one.
int portReached(const Module &module, const Target &target) {
  constexpr int kCardPort = 5869;
  // A negative port means that none was given.
  if (target.port >= 0) return target.port;
  return module.port >= 0 ? module.port : kCardPort;
}

// Compares the spelling only, ignoring case: "Card1" equals "card1", but a host name does not
// equal its own address.
bool sameHost(const std::string &a, const std::string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Keys may come in any order, so each is checked alone in the loop, and the rules that join
// several keys wait until all have been read.
Module readModule(const std::string &name, const YAML::Node &node) {
  if (!node.IsMap()) fail(node, "module " + name + ": expected a mapping");
  Module m;
  for (const auto &entry : node) {
    const std::string key = entry.first.as<std::string>();
    const YAML::Node &value = entry.second;
    if (key == "password") fail(entry.first, "module " + name + ": give password_file, never the password");
    if (kModuleKeys.count(key) == 0) fail(entry.first, "module " + name + ": unknown key \"" + key + "\"");
    if (key == "transport") {
      const std::string kind = scalar(value, key);
      if (kind != "remote" && kind != "local") fail(value, "transport: expected remote or local");
      m.transport = kind == "local" ? TransportKind::local : TransportKind::remote;
    } else if (key == "user") {
      m.user = scalar(value, key);
      noControl(value, key, m.user);
      if (m.user.empty() || m.user.size() > 255) fail(value, "user: expected 1 to 255 characters");
    } else if (key == "password_file") {
      m.passwordFile = scalar(value, key);
    } else if (key == "port") {
      int port = 0;
      if (!value.IsScalar() || !YAML::convert<int>::decode(value, port) || port < 1 || port > 65535) {
        fail(value, "port: expected a number from 1 to 65535");
      }
      m.port = port;
    } else if (key == "timeout") {
      m.timeoutSeconds = seconds(value);
    } else if (key == "collectors") {
      if (!value.IsSequence()) fail(value, "collectors: expected a list");
      for (const auto &c : value) {
        const std::string collector = scalar(c, "collectors");
        if (findCollector(collector) == nullptr) fail(c, "collectors: unknown collector \"" + collector + "\"");
        m.collectors.push_back(collector);
      }
    } else if (key == "ca_file") {
      m.caFile = scalar(value, key);
    } else if (key == "insecure") {
      bool insecure = false;
      if (!value.IsScalar() || !YAML::convert<bool>::decode(value, insecure))
        fail(value, "insecure: expected true or false");
      m.insecure = insecure;
    } else if (key == "state_dir") {
      m.stateDir = scalar(value, key);
    } else if (key == "targets") {
      m.targets = targetList(value);
    }
  }
  for (const std::string *path : {&m.passwordFile, &m.caFile, &m.stateDir}) noControl(node, "a path", *path);
  if (m.transport == TransportKind::remote) {
    if (m.user.empty() || m.passwordFile.empty()) fail(node, "module " + name + ": needs user and password_file");
    // The password file is read here only to prove that it can be, so a bad one is refused at load
    // and not at the first probe. The secret is dropped at the end of this block.
    Secret secret;
    std::string error;
    if (!readSecretFile(m.passwordFile, secret, error)) fail(node, "module " + name + ": " + error);
  } else if (!m.passwordFile.empty() || !m.user.empty()) {
    // Refused and not ignored, so nobody takes a login for being in use where it is not.
    fail(node, "module " + name + ": a local card takes no user or password_file");
  }
  return m;
}

}  // namespace

// Ports are compared after the defaults are filled in. With no module port, an allowed "card1"
// matches a request for "card1:5869"; with module port 6000 it matches "card1:6000" and no longer
// "card1:5869".
bool targetAllowed(const Module &module, const Target &target) {
  if (module.targets.empty()) return true;
  return std::any_of(module.targets.begin(), module.targets.end(), [&](const Target &allowed) {
    return sameHost(allowed.host, target.host) && portReached(module, allowed) == portReached(module, target);
  });
}

std::optional<Config> loadConfig(const std::string &path, std::string &error) {
  std::string text;
  if (!zep::common::readFile(path, text, kMaxConfigBytes)) {
    // errno is saved first, because building the message may allocate and change it.
    const int why = errno;
    error = path + ": " + (why == EFBIG ? "larger than 1 MiB" : std::strerror(why));
    if (why == ENOENT) error += " (name the modules' file with --config.file)";
    return std::nullopt;
  }
  try {
    const YAML::Node root = YAML::Load(text);
    if (!root.IsMap()) fail(root, "expected a mapping with modules");
    Config config;
    // Other top-level keys are refused before any module is read, so a misspelt "modules" is named
    // as the unknown key.
    for (const auto &entry : root) {
      const std::string key = entry.first.as<std::string>();
      if (key != "modules") fail(entry.first, "unknown key \"" + key + "\"");
    }
    const YAML::Node modules = root["modules"];
    // Looking up a missing key in a const node adds nothing and gives a node that tests false.
    if (!modules || !modules.IsMap() || modules.size() == 0) fail(root, "modules: expected at least one module");
    if (modules.size() > kMaxModules) fail(modules, "modules: more than " + std::to_string(kMaxModules));
    for (const auto &entry : modules) {
      const std::string name = entry.first.as<std::string>();
      if (!validModuleName(name)) fail(entry.first, "module name: 1 to 64 of letters, digits, _ - .");
      config.modules.emplace(name, readModule(name, entry.second));
    }
    // The result is all or nothing: one bad module refuses the whole file.
    return config;
  } catch (const ConfigError &e) {
    error = path + ": " + e.text;
  } catch (const YAML::Exception &e) {
    // Syntax errors and keys that are not plain text arrive here; yaml-cpp's message already names
    // the position.
    error = path + ": " + e.what();
  }
  return std::nullopt;
}

}  // namespace zep::exporter
