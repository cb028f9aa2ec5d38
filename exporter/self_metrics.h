// SPDX-License-Identifier: Apache-2.0
// The exporter's own metrics (/metrics): what it did, not what the cards say.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace zep::exporter {

class SelfMetrics {
 public:
  void probe(const std::string &module, bool up, double seconds);
  void rejected();
  void reload(bool ok, double when);
  // `running`: the probes in flight now.
  std::string text(int running) const;

 private:
  struct PerModule {
    double probes = 0, failures = 0, secondsSum = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, PerModule> modules_;
  double rejected_ = 0;
  bool lastReloadOk_ = true;
  double lastReloadSuccess_ = 0;
};

}  // namespace zep::exporter
