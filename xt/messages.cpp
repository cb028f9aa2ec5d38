// SPDX-License-Identifier: Apache-2.0
// Every text the extension prints goes through spadm_msg: the level decides
// whether it reaches standard output, the debug log, both or neither.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/safe_file.h"
#include "runtime/report.h"
#include "zep/zepctlxt.h"

namespace {

// Its failure texts have always been built in 160 bytes.
constexpr std::size_t kLogMessageSize = 160;

constexpr const char *kStars = "*******************************************************";

void banner(const char *lead, const char *what) {
  std::time_t now = std::time(nullptr);
  std::fprintf(g_fp, "%s%s\n* zepctl log file %s at  %s%s\n", lead, kStars, what, std::ctime(&now), kStars);
}

// The debug log, opened for appending through the safe file routine: created
// when missing, never a FIFO or device, never through a link that another
// user planted in a shared sticky directory.
std::FILE *openLog(const char *path) {
  const int fd = zep::common::openForAppend(path, 0666);
  if (fd < 0) return nullptr;
  std::FILE *file = fdopen(fd, "a");
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace

extern "C" int spadm_msg(int level, const char *text) {
  if (text == nullptr) return 0;
  if (level & g_verbo) {
    std::printf("%s", text);
    std::fflush(stdout);
  }
  if ((level & g_log) && g_fp != nullptr) std::fprintf(g_fp, "%s", text);
  return 0;
}

extern "C" int check_msg_level(const char *text, int *mask) {
  unsigned int value = 0;
  if (text == nullptr || std::sscanf(text, "%x", &value) != 1 || value > 7) return SPADM_FAILURE;
  *mask = static_cast<int>(value);
  return 0;
}

extern "C" int spadm_start_log(void) {
  if (g_log == 0) return 0;
  g_fp = openLog(g_logfile);
  if (g_fp == nullptr) {
    return zep::runtime::reportCut(kLogMessageSize, "spadm: cannot open log file \"%s\"\n", g_logfile);
  }
  banner("\n\n", "opened");
  return 0;
}

extern "C" int spadm_stop_log(void) {
  if (g_log != 0 && g_fp != nullptr) {
    banner("\n", "closed");
    std::fclose(g_fp);
  }
  g_fp = nullptr;
  return 0;
}
