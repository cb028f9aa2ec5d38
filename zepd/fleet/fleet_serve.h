// SPDX-License-Identifier: Apache-2.0
// zepd serve --fleet: every card of a fleet directory served by this
// process, and the words that shape the network it rehearses (also taken by
// a single card's serve).
#pragma once

#include <string>

#include "zepd/remote/serve_context.h"

namespace zep::zepd::fleet {

// What zepd serve gives for every card unless the control file says otherwise.
struct NetworkDefaults {
  int latencyMs = 0;
  int jitterMs = 0;
  int dropPerMillion = 0;
  long long bytesPerSecond = 0;
};

struct FleetServeOptions {
  std::string dir;
  ServeSettings settings;
  NetworkDefaults network;
  int maxOpen = 1024;       // cards with their database open at once
  int idleCloseMs = 10000;  // a card with no connection for this long is closed
  int maxThreads = 4096;    // connections served at once, fleet-wide
};

// zepd serve --fleet DIR: every card of DIR from this process.
int serveFleet(const FleetServeOptions& options);

// "20ms", "1.5s", "250" (milliseconds): milliseconds from 0 to a day.
bool parseDuration(const std::string& text, int& ms);
// "0.01" or "1%": a chance in millionths.
bool parseRate(const std::string& text, int& perMillion);
// "1000000", "64K", "10M" (1024-based): bytes per second.
bool parseBandwidth(const std::string& text, long long& bytesPerSecond);

}  // namespace zep::zepd::fleet
