// SPDX-License-Identifier: Apache-2.0
// The collectors a module may run: one row each, with the exchanges it
// costs. A probe runs the rows its module names, in the table's order.
#pragma once

#include <span>
#include <string_view>

#include "exporter/card_link.h"
#include "exporter/exposition.h"

namespace zep::exporter {

// What every collector may need to know of the card, from the values the
// login brings (no exchange of their own).
struct CardFacts {
  bool plainLogForm = false;  // the log commands are given without "-R"
  bool boardSensors = false;  // the card has its own board sensors (getk3sensors)
};

struct Collector {
  std::string_view name;
  std::string_view what;  // for --help, the man page and the docs
  int exchanges;          // the most a run costs (firmware commands)
  bool (*collect)(CardLink &card, const CardFacts &facts, Exposition &out);
};

std::span<const Collector> collectorTable();
const Collector *findCollector(std::string_view name);

// Reads the facts, runs `names` (every collector when empty) and adds
// zep_collector_success for each one run.
void runCollectors(CardLink &card, std::span<const std::string_view> names, Exposition &out);

}  // namespace zep::exporter
