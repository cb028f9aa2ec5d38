// SPDX-License-Identifier: Apache-2.0
// getsel: listing the managed server's system event log page by page.
#include <cstdint>
#include <string>

#include "commands/log_paging.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_logs.h"

namespace {

using zep::logs::CommandLine;

constexpr uint32_t kPageRecords = 24;
constexpr uint32_t kRawPageRecords = 12;  // each record is followed by its raw bytes
constexpr int kReportedBufferSize = SPADM_REPLY_LEN - 1;

struct Listing {
  CommandLine command{"getsel "};
  uint32_t count = 0;
  bool countGiven = false;
  uint32_t skip = 0;
  bool paging = false;
  bool countQuery = false;
  bool rawBytes = false;
  bool ignoredOption = false;
  int verbosity = 0;
  int noHeaders = 0;
};

[[nodiscard]] bool scanOptions(int argc, char **argv, Listing &listing) {
  optind = 1;
  for (int c; (c = k3getopt(argc, argv, "Ac:d:s:vVimER")) != -1;) {
    switch (c) {
      case 'A':
        listing.command.append(" -A ");
        listing.noHeaders = 1;
        break;
      case 'E':
        listing.command.append(" -E ");
        listing.rawBytes = true;
        break;
      case 'R':
        listing.command.append(" -R ");
        break;
      case 'c':
        listing.count = zep::logs::readNumber(optarg);
        listing.countGiven = true;
        break;
      case 'd':
        listing.ignoredOption = true;
        break;
      case 's':
        listing.skip = zep::logs::readNumber(optarg);
        break;
      case 'v':
        listing.verbosity = 1;
        break;
      case 'V':
        listing.verbosity = 2;
        break;
      case 'i':
        listing.command.append(" -i ");
        listing.countQuery = true;
        break;
      case 'm':
        listing.paging = true;
        break;
      default:
        return false;
    }
  }
  return true;
}

// The number of records the log holds; false after a message.
[[nodiscard]] bool recordTotal(uint32_t &total, int &status) {
  char reply[SPADM_REPLY_LEN];
  if (!zep::logs::exchange("getsel -i", reply, status)) return false;
  if (spadm_util_find_num(reply, &total) != 0) {
    status = zep::logs::reportError(" ERROR: can't get number of log entry.\n");
    return false;
  }
  return true;
}

[[nodiscard]] int list(Listing &listing) {
  char text[SPADM_CMD_LEN];
  if (listing.verbosity == 2) {
    boundedFormat(text, sizeof text, "nRecs=%d, nSkip=%d, noHeaders=%d, bufSz=%d \r\n",
                  static_cast<int>(listing.count), static_cast<int>(listing.skip),
                  listing.noHeaders, kReportedBufferSize);
    spadm_msg(SPADM_MSG_OUT, text);
  }
  uint32_t total = 0;
  int status = 0;
  if (!recordTotal(total, status)) return status;
  if (total == 0) {
    spadm_msg(SPADM_MSG_OUT, "No SEL records to display\n");
    return 0;
  }
  if (total <= listing.skip) {
    return zep::logs::reportError(" ERROR: number of records specified to skip invalid\n");
  }
  uint32_t remaining = total - listing.skip;
  if (listing.countGiven && listing.count < remaining) remaining = listing.count;
  uint32_t returned = 0;
  const uint32_t pageLimit = listing.rawBytes ? kRawPageRecords : kPageRecords;
  char reply[SPADM_REPLY_LEN];
  for (;;) {
    uint32_t pageSize = remaining;
    if (listing.paging && pageSize > pageLimit) pageSize = pageLimit;
    boundedFormat(text, sizeof text, "-s %d -c %d -v", static_cast<int>(listing.skip),
                  static_cast<int>(pageSize));
    if (!zep::logs::exchange(listing.command.with(text), reply, status)) return status;
    uint32_t pageCount = 0;
    if (spadm_util_find_num(reply, &pageCount) != 0) {
      return zep::logs::reportError(" ERROR: can't get number of log entry.\n");
    }
    spadm_msg(SPADM_MSG_OUT, reply);
    returned += pageCount;
    remaining = pageCount >= remaining ? 0 : remaining - pageCount;
    // A page without records ends the listing even when records remain.
    if (pageCount == 0) break;
    if (listing.paging && remaining > 0 && !zep::logs::morePrompt()) break;
    if (remaining == 0) break;
    listing.skip += pageCount;
  }
  if (listing.verbosity >= 1) {
    boundedFormat(text, sizeof text, "%d records returned.\r\n", static_cast<int>(returned));
    spadm_msg(SPADM_MSG_OUT, text);
  }
  return 0;
}

[[nodiscard]] int getsel(int argc, char **argv) {
  Listing listing;
  if (!scanOptions(argc, argv, listing)) return 255;
  if (listing.ignoredOption) spadm_msg(SPADM_MSG_OUT, "NOTE: -d option is no longer valid\n");
  if (listing.countGiven && listing.count == 0) {
    return zep::logs::reportError(" ERROR: Invalid record count [-c], must be >= 1\n");
  }
  if (listing.countQuery) {
    if (argc != 2) return zep::logs::reportError(" ERROR: INVALID ARGUMENT\n");
    char reply[SPADM_REPLY_LEN];
    int status = 0;
    if (!zep::logs::exchange(listing.command.line(), reply, status)) return status;
    return spadm_cmd_exit_msg(0, reply);
  }
  return list(listing);
}

}  // namespace

extern "C" int spadm_cmd_getsel(int argc, char **argv) {
  try {
    return getsel(argc, argv);
  } catch (...) {
    return 255;
  }
}
