// SPDX-License-Identifier: Apache-2.0
// getsel: listing the managed server's system event log page by page.
#include <cstdint>
#include <string>

#include "commands/log_options.h"
#include "commands/log_paging.h"
#include "runtime/guarded.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_logs.h"

namespace {

using zep::logs::CommandLine;
using zep::logs::LogOptions;

// The page limits apply only when paging is on; otherwise each request asks for everything still
// remaining.
constexpr uint32_t kPageRecords = 24;
constexpr uint32_t kRawPageRecords = 12;  // each record is followed by its raw bytes
// Shown in the verbosity 2 line only; it limits nothing here.
constexpr int kReportedBufferSize = SPADM_REPLY_LEN - 1;

// What the options asked for, and the firmware command line they make.
struct Listing : zep::logs::LogOptions {
  // The base that scanOptions extends with the firmware options; list then adds the range of each
  // page.
  CommandLine command{"getsel "};
};

[[nodiscard]] bool scanOptions(int argc, char **argv, Listing &listing) {
  // The scan position is global, so it goes back to the first argument before the scan.
  optind = 1;
  constexpr int kUnknown = 1;  // the scanner has said what it was
  const zep::xt::OptionGrammar<LogOptions> grammar{zep::logs::kSelOptions, nullptr, kUnknown, nullptr, true,
                                                   zep::logs::readNumber};
  if (zep::xt::scanOptionRows<LogOptions>(argc, argv, grammar, listing) != 0) return false;
  listing.command.append(listing.options);
  return true;
}

// The number of records the log holds; false after a message.
[[nodiscard]] bool recordTotal(uint32_t &total, int &status) {
  char reply[SPADM_REPLY_LEN];
  // Asks with a fixed line of its own, so the user's options in the listing command have no part
  // in the total.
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
    boundedFormat(text, sizeof text, "nRecs=%d, nSkip=%d, noHeaders=%d, bufSz=%d \r\n", static_cast<int>(listing.count),
                  static_cast<int>(listing.skip), listing.noHeaders, kReportedBufferSize);
    spadm_msg(SPADM_MSG_OUT, text);
  }
  uint32_t total = 0;
  int status = 0;
  if (!recordTotal(total, status)) return status;
  if (total == 0) {
    spadm_msg(SPADM_MSG_OUT, "No SEL records to display\n");
    return 0;
  }
  // Keeps the unsigned subtraction below from wrapping: with 10 records, a skip of 9 leaves 1 and
  // a skip of 10 is refused.
  if (total <= listing.skip) {
    return zep::logs::reportError(" ERROR: number of records specified to skip invalid\n");
  }
  uint32_t remaining = total - listing.skip;
  // The count can only lower the total: 100 records with skip 10 and count 30 leave 30, which
  // paging without raw bytes fetches as 24 and then 6.
  if (listing.countGiven && listing.count < remaining) remaining = listing.count;
  uint32_t returned = 0;
  const uint32_t pageLimit = listing.rawBytes ? kRawPageRecords : kPageRecords;
  char reply[SPADM_REPLY_LEN];
  for (;;) {
    uint32_t pageSize = remaining;
    if (listing.paging && pageSize > pageLimit) pageSize = pageLimit;
    boundedFormat(text, sizeof text, "-s %d -c %d -v", static_cast<int>(listing.skip), static_cast<int>(pageSize));
    if (!zep::logs::exchange(listing.command.with(text).text(), reply, status)) return status;
    uint32_t pageCount = 0;
    if (spadm_util_find_num(reply, &pageCount) != 0) {
      return zep::logs::reportError(" ERROR: can't get number of log entry.\n");
    }
    spadm_msg(SPADM_MSG_OUT, reply);
    returned += pageCount;
    // The count in the reply drives the loop; one at or above what remains gives 0 instead of
    // wrapping.
    remaining = pageCount >= remaining ? 0 : remaining - pageCount;
    // A page without records ends the listing even when records remain.
    if (pageCount == 0) break;
    // The prompt appears only when another page would follow; a stop still reaches the summary
    // below and returns 0.
    if (listing.paging && remaining > 0 && !zep::logs::morePrompt()) break;
    if (remaining == 0) break;
    // Moves by the records received, not those requested: if a page of 24 brings 20, the next one
    // starts 20 further on and skips none.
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
  if (!scanOptions(argc, argv, listing)) return SPADM_FAILURE;
  if (listing.ignoredOption) spadm_msg(SPADM_MSG_OUT, "NOTE: -d option is no longer valid\n");
  // Text that is not a number also reads as 0, so it ends here too instead of requesting a page of
  // 0 records.
  if (listing.countGiven && listing.count == 0) {
    return zep::logs::reportError(" ERROR: Invalid record count [-c], must be >= 1\n");
  }
  if (listing.countQuery) {
    // The count query must stand alone: 2 is the subcommand word plus one argument.
    if (argc != 2) return zep::logs::reportError(" ERROR: INVALID ARGUMENT\n");
    char reply[SPADM_REPLY_LEN];
    int status = 0;
    if (!zep::logs::exchange(listing.command.text(), reply, status)) return status;
    // A nonzero firmware code has already ended in exchange, so 0 is the only code left to pass
    // on.
    return spadm_cmd_exit_msg(0, reply);
  }
  return list(listing);
}

}  // namespace

extern "C" int spadm_cmd_getsel(int argc, char **argv) {
  return zep::runtime::guarded([&] { return getsel(argc, argv); });
}
