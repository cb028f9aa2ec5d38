// SPDX-License-Identifier: Apache-2.0
// getzeplog and clrzeplog: listing the card's own event log page by page, and
// clearing it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/log_options.h"
#include "commands/log_paging.h"
#include "runtime/guarded.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"

namespace {

using zep::logs::CommandLine;
using zep::logs::LogOptions;

constexpr int kPageRecords = 24;

// Each page reply ends in a trailer of fixed width, read by its position from
// the end of the reply.
struct Trailer {
  static constexpr std::size_t kWidth = 55;
  static constexpr std::size_t kCursorAt = 44;  // counted back from the end
  static constexpr std::size_t kCursorWidth = 10;
  static constexpr std::size_t kCountAt = 30;
  static constexpr std::size_t kCountWidth = 28;
};

// What the options asked for, and the firmware command line they make.
struct Listing : zep::logs::LogOptions {
  CommandLine command{""};
};

uint32_t field(const char *at, std::size_t width, int base) {
  std::string text(at, width);
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, base));
}

// Scans the options into `listing`; false after the scanner's message.
[[nodiscard]] bool scanOptions(int argc, char **argv, Listing &listing) {
  optind = 1;
  constexpr int kUnknown = 1;  // the scanner has said what it was
  const zep::xt::OptionGrammar<LogOptions> grammar{zep::logs::kZepLogOptions, nullptr, kUnknown, nullptr, true,
                                                   zep::logs::readNumber};
  if (zep::xt::scanOptionRows<LogOptions>(argc, argv, grammar, listing) != 0) return false;
  listing.command.append(listing.options);
  return true;
}

[[nodiscard]] int countQuery(int argc, const Listing &listing) {
  if (argc != 2) return zep::logs::reportError(" ERROR: INVALID ARGUMENT\n");
  char reply[SPADM_REPLY_LEN];
  int status = 0;
  if (!zep::logs::exchange(listing.command.text(), reply, status)) return status;
  return spadm_cmd_exit_msg(0, reply);
}

[[nodiscard]] int list(const Listing &listing) {
  char text[SPADM_CMD_LEN];
  if (listing.verbosity == 2) {
    boundedFormat(text, sizeof text, "nRecs=%d, startrec=%d, noHeaders=%d, bufSz=%d \r\n",
                  static_cast<int>(listing.count), static_cast<int>(listing.start), listing.noHeaders, SPADM_REPLY_LEN);
    spadm_msg(SPADM_MSG_OUT, text);
  }
  uint32_t remaining = listing.count;
  uint32_t cursor = listing.start;
  uint32_t total = 0;
  char reply[SPADM_REPLY_LEN];
  for (;;) {
    uint32_t pageSize = remaining;
    if (listing.paging && (remaining == 0 || remaining > kPageRecords)) pageSize = kPageRecords;
    boundedFormat(text, sizeof text, "-s 0x%x -c %d -v", cursor, static_cast<int>(pageSize));
    int status = 0;
    if (!zep::logs::exchange(listing.command.with(text).text(), reply, status)) return status;

    std::size_t length = std::strlen(reply);
    // A reply too short for its trailer cannot be read by position.
    if (length < Trailer::kWidth) {
      return zep::logs::reportError(" ERROR: ZEP log page reply has no page trailer\n");
    }
    const char *end = reply + length;
    cursor = field(end - Trailer::kCursorAt, Trailer::kCursorWidth, 16);
    uint32_t pageCount = field(end - Trailer::kCountAt, Trailer::kCountWidth, 0);
    reply[length - Trailer::kWidth] = '\0';
    spadm_cmd_exit_msg(0, reply);

    if (pageCount == 0) break;
    total += pageCount;
    if (remaining != 0 && pageCount <= remaining) {
      remaining -= pageCount;
      if (remaining == 0) break;
    }
    if (cursor == 0) break;
    if (listing.paging && !zep::logs::morePrompt()) break;
  }
  if (listing.verbosity >= 1) {
    boundedFormat(text, sizeof text, "NEXTRECORD=0x%08x\r\n", cursor);
    spadm_msg(SPADM_MSG_OUT, text);
    boundedFormat(text, sizeof text, "%d records returned.\r\n", static_cast<int>(total));
    spadm_msg(SPADM_MSG_OUT, text);
  }
  return 0;
}

[[nodiscard]] int getzeplog(int argc, char **argv) {
  bool raw = false;
  if (!zep::logs::platformTakesRawForm(raw)) return SPADM_FAILURE;
  Listing listing;
  listing.command = CommandLine(raw ? "getkorvalog  -R " : "getkorvalog ");
  if (!scanOptions(argc, argv, listing)) return SPADM_FAILURE;
  if (listing.countGiven && static_cast<int32_t>(listing.count) <= 0) {
    return zep::logs::reportError(" ERROR: Invalid record count [-c], must be >= 1\n");
  }
  if (listing.countQuery) return countQuery(argc, listing);
  return list(listing);
}

[[nodiscard]] int clrzeplog(int argc, char **argv) {
  bool raw = false;
  if (!zep::logs::platformTakesRawForm(raw)) return SPADM_FAILURE;
  // The dispatcher passes no arguments; a direct caller's words are joined on
  // as every command line is joined, each followed by one blank.
  CommandLine line(raw ? "clearkorvalog  -R " : "clearkorvalog ");
  if (argc > 1) line.appendWords(argc - 1, argv + 1);
  char reply[SPADM_REPLY_LEN];
  int status = 0;
  if (!zep::logs::exchange(line.text(), reply, status)) return status;
  return spadm_cmd_exit_msg(0, reply);
}

}  // namespace

extern "C" int spadm_cmd_getzeplog(int argc, char **argv) {
  return zep::runtime::guarded([&] { return getzeplog(argc, argv); });
}

extern "C" int spadm_cmd_clrzeplog(int argc, char **argv) {
  return zep::runtime::guarded([&] { return clrzeplog(argc, argv); });
}
