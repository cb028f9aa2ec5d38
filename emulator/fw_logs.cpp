// SPDX-License-Identifier: Apache-2.0
// Firmware commands of the card's logs: the ZEP log and SEL pages and clears,
// the trace log and core dump pieces. The storage is in event_log.cpp.
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "emulator/event_log.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"

namespace zep::emu {

namespace {

// Handlers check their words first, refuse bad input with a usage reply, and only then read or
// clear the storage behind event_log.h. The helpers at the top hand a refusal back as an optional
// reply, so an empty result means carry on and a filled one is returned as it stands. Requests
// that work but find nothing still answer with kOk and a text saying so. The command table ties
// words to handlers, and the module object carries that table together with the log schema and the
// seed.
constexpr std::string_view kGetLogUsage = "getkorvalog [-R] [-A] [-Z <value>] [-i | -s <cursor> -c <count> [-v]]";
constexpr std::string_view kClearLogUsage = "clearkorvalog [-R]";
constexpr std::string_view kGetSelUsage = "getsel [-A] [-E] [-R] [-i | -s <skip> -c <count> [-v]]";
constexpr std::string_view kReadTraceUsage = "readsyslog [-R] <offset> <length>";
constexpr std::string_view kCoredumpUsage = "coredump [<offset>]";

// The platform family whose log commands are given without "-R".
constexpr std::string_view kPlainFormType = "0x04";

// Reads the whole text as a 32-bit number, or gives nothing. With base 0 the prefix decides: "10"
// is 10, "0x10" is 16 and "010" is 8. With base 16 the "0x" may be left out.
std::optional<std::uint32_t> number(const std::string &text, int base) {
  // strtoull turns an empty text into 0 with nothing left over, which would pass the checks below
  // as a real 0.
  if (text.empty()) return std::nullopt;
  // strtoull sets errno on overflow but does not reset it on success, so an old ERANGE would
  // refuse a good number.
  errno = 0;
  char *end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, base);
  // strtoull accepts a minus sign and wraps the result: "-18446744073709551615" becomes 1, which
  // is in range, so the sign has to be refused by itself.
  if (*end != '\0' || errno == ERANGE || value > UINT32_MAX || text[0] == '-') return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The "-R" form marker must match the platform family.
std::optional<FwReply> checkForm(const FwContext &context, bool raw, std::string_view usage) {
  // The type is compared as text, so the platform profile must spell it exactly as the constant
  // does.
  bool plain = context.platform.zepType == kPlainFormType;
  if (plain && raw) return usageError("ERROR: -R is not valid on this platform\n", usage);
  if (!plain && !raw) return usageError("ERROR: -R is required on this platform\n", usage);
  return std::nullopt;
}

// An option that is not given leaves its 0 here, so the storage sees no difference between "-c 0"
// and no "-c".
struct PageRequest {
  std::uint32_t start = 0;
  std::uint32_t count = 0;
};

// "-s" and "-c" of a page request, or the reply refusing them.
std::optional<FwReply> pageRequest(const FwOptions &options, int startBase, std::string_view usage,
                                   PageRequest &request) {
  // Words that belong to no option are refused before any number is read.
  if (!options.positional.empty()) return usageError("ERROR: unexpected argument\n", usage);
  if (options.has('s')) {
    auto start = number(options.value('s'), startBase);
    if (!start) return usageError("ERROR: invalid start\n", usage);
    request.start = *start;
  }
  if (options.has('c')) {
    auto count = number(options.value('c'), 10);
    if (!count) return usageError("ERROR: invalid count\n", usage);
    request.count = *count;
  }
  return std::nullopt;
}

FwReply getZepLog(FwContext &context, FwArgs args) {
  std::string error;
  // The colon after Z makes the scan take its value along; otherwise that word would end up
  // positional and pageRequest would refuse it.
  auto options = scanFwOptions(args, "ARZ:is:c:v", error);
  if (!options) return usageError(error, kGetLogUsage);
  if (auto refused = checkForm(context, options->has('R'), kGetLogUsage)) return *refused;
  // The count is answered before pageRequest runs, so "-s", "-c" and stray words are not checked
  // together with "-i".
  if (options->has('i')) {
    return fwOk("Total Records: " + std::to_string(zepLogCount(context.db)) + "\r\n");
  }
  PageRequest request;
  if (auto refused = pageRequest(*options, 0, kGetLogUsage, request)) return *refused;
  return fwOk(zepLogPage(context.db, request.start, request.count, !options->has('A')));
}

FwReply clearZepLogCommand(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "R", error);
  if (!options) return usageError(error, kClearLogUsage);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kClearLogUsage);
  if (auto refused = checkForm(context, options->has('R'), kClearLogUsage)) return *refused;
  clearZepLog(context.db, context.now);
  return fwOk("ZEP log cleared.\n");
}

FwReply getSel(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "AERis:c:v", error);
  if (!options) return usageError(error, kGetSelUsage);
  if (options->has('i')) {
    return fwOk("Total SEL Records: " + std::to_string(selCount(context.db)) + "\n");
  }
  PageRequest request;
  // The start is decimal here, while getkorvalog lets the prefix choose: "-s 010" means 10 for
  // getsel and 8 there.
  if (auto refused = pageRequest(*options, 10, kGetSelUsage, request)) return *refused;
  // The values go in by position, so their order must match the members of SelFormat. "-A" is
  // inverted: giving it turns the first one off. "-R" is a format choice here and does not pass
  // through checkForm.
  SelFormat format{!options->has('A'), options->has('E'), options->has('R')};
  return fwOk(selPage(context.db, request.start, request.count, format));
}

FwReply clearSelCommand(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: clrsel takes no arguments\n", "clrsel");
  clearSel(context.db, context.now);
  return fwOk("The SEL was cleared successfully.\n");
}

FwReply readTrace(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "R", error);
  if (!options) return usageError(error, kReadTraceUsage);
  if (auto refused = checkForm(context, options->has('R'), kReadTraceUsage)) return *refused;
  if (options->positional.size() != 2) return usageError("ERROR: give an offset and a length\n", kReadTraceUsage);
  // The two numbers use different bases: "readsyslog 100 100" asks for offset 256 and length 100.
  auto offset = number(options->positional[0], 16);
  auto length = number(options->positional[1], 0);
  if (!offset || !length) return usageError("ERROR: invalid offset or length\n", kReadTraceUsage);
  return fwOk(tracePiece(context.db, *offset, *length));
}

FwReply coredumpCommand(FwContext &context, FwArgs args) {
  if (args.size() > 1) return usageError("ERROR: give at most an offset\n", kCoredumpUsage);
  std::uint32_t offset = 0;
  if (!args.empty()) {
    auto given = number(args[0], 16);
    if (!given) return usageError("ERROR: invalid offset\n", kCoredumpUsage);
    offset = *given;
  }
  // The offset is checked before this, so a malformed one is refused even when no dump is stored.
  if (!coredumpText(context.db)) return fwOk("There is no coredump currently available.\n");
  // The piece length stays 95 bytes below kMaxReply. The next piece after offset 0 is asked for in
  // hex, as "coredump FA0".
  constexpr std::uint32_t kPieceLength = 4000;
  return fwOk(coredumpPiece(context.db, offset, kPieceLength));
}

FwReply coredumpDelete(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: coredumpdelete takes no arguments\n", "coredumpdelete");
  if (!deleteCoredump(context.db)) return fwOk("There is no coredump currently available.\n");
  return fwOk("Coredump deleted.\n");
}

// Both logs start with entries stamped by the card's clock, like those that commands add later.
void seed(FwContext &context) {
  recordTrace(context.db, context.now,
              "boot: firmware " + std::string(context.platform.firmwareRevision) + " build " +
                  std::string(context.platform.firmwareBuild));
  recordTrace(context.db, context.now, "boot: state store opened");
  recordZepLog(context.db, context.now, ZepLogCategory::Firmware, "ZEP firmware started");
}

// Only getsel is marked as reading only; the empty braces before it stand for the sub-verbs, which
// must be filled to reach that last member. The other rows keep the default kWrites.
constexpr FwCommand kCommands[] = {
    {"getkorvalog", getZepLog, kNeedLogin, kAllPlatforms, false, "display the ZEP log", kGetLogUsage},
    {"clearkorvalog", clearZepLogCommand, kNeedClearLogs, kAllPlatforms, false, "clear the ZEP log", kClearLogUsage},
    {"getsel",
     getSel,
     kNeedLogin,
     kAllPlatforms,
     false,
     "display the system event log",
     kGetSelUsage,
     {},
     FwEffect::kReadsOnly},
    {"clrsel", clearSelCommand, kNeedClearLogs, kAllPlatforms, true, "clear the System Event Log (SEL)", "clrsel"},
    {"readsyslog", readTrace, kNeedLogin, kAllPlatforms, false, "read the trace log", kReadTraceUsage},
    {"coredump", coredumpCommand, kNeedLogin, kAllPlatforms, false, "display the last coredump", kCoredumpUsage},
    {"coredumpdelete", coredumpDelete, kNeedClearLogs, kAllPlatforms, true, "delete the ZEP coredump from memory",
     "coredumpdelete"},
};

}  // namespace

// A const at namespace scope is local to its file unless declared extern, and the registry has to
// link to this one.
extern const FwModule fwLogsModule{"logs", kLogSchema, seed, kCommands};

}  // namespace zep::emu
