// SPDX-License-Identifier: Apache-2.0
// Runs one probe in a child process of its own, with a deadline: the child
// is killed when the deadline passes, so a card that hangs costs its own
// probe only.
#pragma once

#include <string>
#include <vector>

#include "exporter/probe_request.h"

namespace zep::exporter {

struct ProbeResult {
  bool up = false;
  std::string metrics;   // the card's metrics when up
  std::string error;     // why not, when not up
  long roundTrips = -1;  // exchanges with the card, as libzep counts them
  double seconds = 0;
};

struct ProbeEnvironment {
  std::vector<std::string> extra;  // "NAME=value" for the child
};

ProbeResult runProbe(const ProbeRequest &request, const ProbeEnvironment &environment, double timeoutSeconds);

}  // namespace zep::exporter
