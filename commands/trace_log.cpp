// SPDX-License-Identifier: Apache-2.0
// gettracelog: the card's trace log in whole lines, piece by piece, paged or
// only counted.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "commands/log_paging.h"
#include "runtime/guarded.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_runtime.h"

namespace {

constexpr std::size_t kPageLines = 24;
constexpr char kMarker[] = "NEXTRECORD=";

struct Options {
  bool paging = false;
  bool countOnly = false;
};

// Options other than -i and -m are reported by the scanner and passed over.
Options scanOptions(int argc, char **argv) {
  Options options;
  optind = 1;
  for (int c; (c = k3getopt(argc, argv, "im")) != -1;) {
    if (c == 'i') options.countOnly = true;
    if (c == 'm') options.paging = true;
  }
  return options;
}

// Where a piece of `length` characters is cut so that only whole lines are
// shown: after the 24th line end when paging and there are that many, else
// after the last line end.
std::size_t cutPosition(const char *piece, std::size_t length, bool paging) {
  if (paging) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < length; ++i) {
      if (piece[i] == '\n' && ++seen == kPageLines) return i + 1;
    }
  }
  const char *last = static_cast<const char *>(memrchr(piece, '\n', length));
  return last == nullptr ? 0 : static_cast<std::size_t>(last - piece) + 1;
}

// The offset of the first character not shown.
uint32_t nextOffset(uint32_t offset, uint32_t marked, std::size_t length, std::size_t cut) {
  if (cut == length) return marked;
  auto unshown = static_cast<uint32_t>(length - cut);
  return marked != 0 ? marked - unshown : offset + static_cast<uint32_t>(cut);
}

// Lists the log from offset 0; the lines it met are added to `lines`.
[[nodiscard]] int listPieces(const Options &options, bool raw, char *line, char *reply, int &lines) {
  uint32_t offset = 0;
  for (;;) {
    boundedFormat(line, SPADM_CMD_LEN, raw ? "readsyslog -R 0x%x 4000" : "readsyslog 0x%x 4000", offset);
    int status = 0;
    if (!zep::logs::exchange(line, reply, status)) return status;
    char *marker = strsearch(reply, kMarker);
    if (marker == nullptr) return 0;
    *marker = '\0';
    auto marked = static_cast<uint32_t>(std::strtoul(marker + sizeof kMarker - 1, nullptr, 16));
    std::size_t length = static_cast<std::size_t>(marker - reply);
    std::size_t cut = cutPosition(reply, length, options.paging);
    lines += static_cast<int>(std::count(reply, reply + cut, '\n'));
    if (!options.countOnly) {
      reply[cut] = '\0';
      spadm_msg(SPADM_MSG_OUT, reply);
    }
    uint32_t next = nextOffset(offset, marked, length, cut);
    if (next == offset || next == 0) return 0;
    if (options.paging && !zep::logs::morePrompt()) return 0;
    offset = next;
  }
}

[[nodiscard]] int gettracelog(int argc, char **argv) {
  Options options = scanOptions(argc, argv);
  if (options.paging && options.countOnly) {
    return zep::logs::reportError(" ERROR: INVALID ARGUMENT\n");
  }
  bool raw = false;
  if (!zep::logs::platformTakesRawForm(raw)) return SPADM_FAILURE;
  zep::logs::Buffer line = zep::logs::allocateBuffer(SPADM_CMD_LEN);
  zep::logs::Buffer reply = zep::logs::allocateBuffer(SPADM_REPLY_LEN);
  if (!line || !reply) return zep::logs::reportError(" ERROR: Failed to allocate memory\n");
  int lines = 0;
  int result = listPieces(options, raw, line.get(), reply.get(), lines);
  if (options.countOnly) {
    char text[SPADM_CMD_LEN];
    boundedFormat(text, sizeof text, "\r\nTotal Records: %d\r\n", lines);
    spadm_msg(SPADM_MSG_OUT, text);
  }
  return result;
}

}  // namespace

extern "C" int spadm_cmd_gettracelog(int argc, char **argv) {
  return zep::runtime::guarded([&] { return gettracelog(argc, argv); });
}
