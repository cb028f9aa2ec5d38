// SPDX-License-Identifier: Apache-2.0
// The parsers of the card's replies: a "getoid -g" reply read into group
// objects (named access, as on a Korva 4), fields of a reply line, and the
// record count of a log page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/micro/bench_card.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_config.h"
#include "zep/zepctlxt_logs.h"

namespace {

// What a Korva 4 card answers for the first user entry.
std::string userEntryReply() {
  auto card = zep::bench::makeCard("korva4", "");
  std::string reply;
  int code = 0;
  if (card->command("getoid -g cfgUserAdmin -i 1", reply, code) != 0 || code != 0) std::abort();
  return reply;
}

const std::string g_reply = userEntryReply();

int cannedCommand(int, const char *, char *reply, int size, int *fw) {
  const std::size_t n = std::min(g_reply.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(reply, g_reply.data(), n);
  reply[n] = '\0';
  *fw = 0;
  return 0;
}

// Every reply comes from cannedCommand; the rest of the table is the real one.
LibzepInterface g_canned;

void useCannedCard() {
  static bool done = [] {
    g_canned = *libzepGetInterface(LIBZEP_INTERFACE_MAGIC);
    g_canned.sendRecCmd = cannedCommand;
    return true;
  }();
  (void)done;
  pLibzep = &g_canned;
  card_type = CARD_KORVA4;
  g_spadmTransportType = 4;
}

void BM_NamedGroupReply(benchmark::State &state) {
  useCannedCard();
  for (auto _ : state) {
    GroupObject *objects = nullptr;
    int count = 0;
    if (getconfigGetGroupObjects("cfgUserAdmin", 1, &objects, GETCFG_CAPACITY, &count) != 0) {
      state.SkipWithError("getconfigGetGroupObjects failed");
      break;
    }
    getconfigGetGroupObjectsFree(objects, count);
    if (count == 0) {
      state.SkipWithError("no objects read from the reply");
      break;
    }
  }
}
BENCHMARK(BM_NamedGroupReply);

void BM_NthField(benchmark::State &state) {
  const char *line = "cfgLanNetworking 0x1 cfgNicEnable 1 192.168.0.120 255.255.255.0 192.168.0.1\n";
  char out[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(getconfigGetNthField(line, 5, " ", out, sizeof out));
  }
}
BENCHMARK(BM_NthField);

void BM_LogPageCount(benchmark::State &state) {
  std::string page;
  for (int i = 0; i < 24; ++i) page += "   " + std::to_string(i) + "  Mon Jan  5 10:00:00 2026  Temperature  ok\r\n";
  page += "24 records returned.\r\n";
  for (auto _ : state) {
    std::string copy = page;
    uint32_t count = 0;
    benchmark::DoNotOptimize(spadm_util_find_num(copy.data(), &count));
  }
}
BENCHMARK(BM_LogPageCount);

}  // namespace
