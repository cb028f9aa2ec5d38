// SPDX-License-Identifier: Apache-2.0
// The emulated card's paging of its logs: one page of 24 system event log
// records out of 10,000, and one 4000-character piece of a 100,000-line
// trace, the requests getsel and gettracelog make over and over.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/micro/bench_card.h"

namespace {

zep::emu::Card &filledCard() {
  static std::unique_ptr<zep::emu::Card> card = zep::bench::makeCard("korva3", "--sel 10000 --trace-lines 100000");
  return *card;
}

void BM_SelPage(benchmark::State &state) {
  zep::emu::Card &card = filledCard();
  std::string reply;
  int code = 0;
  int skip = 0;
  for (auto _ : state) {
    const std::string line = "getsel -s " + std::to_string(skip) + " -c 24 -v";
    if (card.command(line, reply, code) != 0 || code != 0) {
      state.SkipWithError("getsel page failed");
      break;
    }
    skip = (skip + 24) % 9900;
  }
  state.SetItemsProcessed(state.iterations() * 24);
}
BENCHMARK(BM_SelPage);

void BM_TracePiece(benchmark::State &state) {
  zep::emu::Card &card = filledCard();
  std::string reply;
  int code = 0;
  unsigned offset = 0;
  char line[64];
  for (auto _ : state) {
    std::snprintf(line, sizeof line, "readsyslog -R 0x%x 4000", offset);
    if (card.command(line, reply, code) != 0 || code != 0) {
      state.SkipWithError("readsyslog piece failed");
      break;
    }
    offset = (offset + 3900) % 4000000;
  }
  state.SetBytesProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_TracePiece);

}  // namespace
