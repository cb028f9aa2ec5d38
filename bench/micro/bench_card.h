// SPDX-License-Identifier: Apache-2.0
// Emulated cards for the micro-benchmarks: made by zepd in a temporary
// directory once per process and removed at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emulator/card.h"

namespace zep::bench {

// A card of `platform`, filled with `zepd log fill` and `fillOptions`
// (none: not filled). Aborts when zepd fails: nothing could be measured.
inline std::unique_ptr<emu::Card> makeCard(const std::string &platform, const std::string &fillOptions) {
  static std::vector<std::string> made;
  const std::string dir =
      std::filesystem::temp_directory_path() /
      ("zep-bench-" + platform + "-" + std::to_string(getpid()) + "-" + std::to_string(made.size()));
  const std::string zepd = ZEP_BENCH_BIN_DIR "/zepd";
  std::string setup = zepd + " init --state " + dir + " --platform " + platform + " >/dev/null 2>&1";
  if (!fillOptions.empty()) setup += " && " + zepd + " log fill --state " + dir + " " + fillOptions + " >/dev/null";
  if (std::system(setup.c_str()) != 0) std::abort();
  if (made.empty()) {
    std::atexit([] {
      for (const std::string &d : made) std::filesystem::remove_all(d);
    });
  }
  made.push_back(dir);
  std::unique_ptr<emu::Card> card;
  if (emu::Card::open(dir, card) != 0) std::abort();
  return card;
}

}  // namespace zep::bench
