// SPDX-License-Identifier: Apache-2.0
// The INI store on a large configuration file: reading it whole, and key
// lookups by section and name over what was read; files of many empty
// sections, read in time linear in their number, and one of 1.5 million
// sections, which the reader refuses at its record limit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

// A file of `count` empty sections, written once per count and process.
std::string sectionsFile(long count) {
  std::string p = "/tmp/zep-bench-ini-" + std::to_string(getpid()) + "-" + std::to_string(count) + ".ini";
  if (access(p.c_str(), F_OK) == 0) return p;
  std::FILE *f = std::fopen(p.c_str(), "w");
  for (long s = 0; s < count; ++s) std::fprintf(f, "[s%ld]\n", s);
  std::fclose(f);
  static std::vector<std::string> made;
  if (made.empty())
    std::atexit([] {
      for (const std::string &m : made) std::remove(m.c_str());
    });
  made.push_back(p);
  return p;
}

// Time per section stays flat from 10,000 to 99,999 sections (the most the
// reader takes with no keys).
void BM_IniOpenManySections(benchmark::State &state) {
  const std::string path = sectionsFile(state.range(0));
  for (auto _ : state) {
    InifileFile *file = nullptr;
    if (inifileOpen(path.c_str(), &file) != INIFILE_OK) {
      state.SkipWithError("inifileOpen failed");
      break;
    }
    inifileClose(file);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IniOpenManySections)->Arg(10'000)->Arg(99'999)->Unit(benchmark::kMillisecond);

// 1.5 million sections (15.4 MB of text, under the size limit): refused once
// the record limit is passed.
void BM_IniRefuseMillionsOfSections(benchmark::State &state) {
  const std::string path = sectionsFile(state.range(0));
  for (auto _ : state) {
    InifileFile *file = nullptr;
    if (inifileOpen(path.c_str(), &file) != INIFILE_ERR_OPEN) {
      state.SkipWithError("the file was not refused");
      inifileClose(file);
      break;
    }
  }
}
BENCHMARK(BM_IniRefuseMillionsOfSections)->Arg(1'500'000)->Unit(benchmark::kMillisecond);

}  // namespace
