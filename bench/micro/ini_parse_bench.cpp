// The INI store on a large configuration file: reading it whole, and key
// lookups by section and name over what was read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "zep/zepctlxt_config.h"

namespace {

constexpr int kSections = 2000;
constexpr int kKeys = 12;

// A file of kSections sections of kKeys keys each, written once per process.
const std::string &largeFile() {
  static const std::string path = [] {
    std::string p = "/tmp/zep-bench-ini-" + std::to_string(getpid()) + ".ini";
    std::FILE *f = std::fopen(p.c_str(), "w");
    for (int s = 0; s < kSections; ++s) {
      std::fprintf(f, "# entry %d\n[cfgGroup%d]\n", s, s);
      for (int k = 0; k < kKeys; ++k) std::fprintf(f, "cfgObject%dName%d=value %d of section %d\n", k, k, k, s);
      std::fputc('\n', f);
    }
    std::fclose(f);
    std::atexit([] { std::remove(largeFile().c_str()); });
    return p;
  }();
  return path;
}

void BM_IniOpenLargeFile(benchmark::State &state) {
  const std::string &path = largeFile();
  for (auto _ : state) {
    InifileFile *file = nullptr;
    if (inifileOpen(path.c_str(), &file) != INIFILE_OK) {
      state.SkipWithError("inifileOpen failed");
      break;
    }
    inifileClose(file);
  }
  state.SetItemsProcessed(state.iterations() * kSections * kKeys);
}
BENCHMARK(BM_IniOpenLargeFile)->Unit(benchmark::kMillisecond);

void BM_IniLookupByName(benchmark::State &state) {
  InifileFile *file = nullptr;
  if (inifileOpen(largeFile().c_str(), &file) != INIFILE_OK) {
    state.SkipWithError("inifileOpen failed");
    return;
  }
  // The last section's keys: the far end of any linear search.
  const std::string section = "cfgGroup" + std::to_string(kSections - 1);
  const std::string key = "cfgObject" + std::to_string(kKeys - 1) + "Name" + std::to_string(kKeys - 1);
  for (auto _ : state) benchmark::DoNotOptimize(inifileGetKeyValueByName(file, section.c_str(), key.c_str()));
  inifileClose(file);
}
BENCHMARK(BM_IniLookupByName);

}  // namespace
