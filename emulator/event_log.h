// SPDX-License-Identifier: Apache-2.0
// The card's logs: its own event log (the ZEP log), the managed server's
// system event log (SEL), the firmware's trace log and the last core dump.
//
// Other modules record what happens to the card through the record* calls
// below, inside the transaction of the command they serve:
//
//   recordZepLog(ctx.db, ctx.now, ZepLogCategory::Login, "root logged in from 127.0.0.1");
//   recordConfigChange(ctx.db, ctx.now, group, object, index);   // done by writeObject
//   recordSel(ctx.db, ctx.now, SelSeverity::Info, SelSensor::Power, "Server power cycle");
//   recordTrace(ctx.db, ctx.now, "fwupdate: image verified");
//   recordCrash(ctx.db, ctx.now, "watchdog expired in task tcpip");
//
// Each entry is stamped with the card's time it is given (the command's
// FwContext::now, card_time.h); a ZEP log or SEL entry is also
// written to the trace log, as the firmware traces what it logs.
//
// The logs are rings of a fixed size, as in the card's memory: when one is
// full, each new record pushes out its oldest. Record numbers keep rising
// (the SEL starts again at 1 when cleared), and the counts the firmware
// reports are of the records the log holds. Every text is cleaned and cut
// by loggedText() (log_text.h) where it is recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/sql.h"

namespace zep::emu {

// Records the ZEP log and the SEL hold at most.
inline constexpr std::int64_t kZepLogRecords = 4096;
inline constexpr std::int64_t kSelRecords = 1024;
// Characters the trace log holds at most; offsets into it count from the
// oldest character it still holds.
inline constexpr std::int64_t kTraceBytes = 512 * 1024;
// Bytes of the description of a ZEP log or SEL record, and of the text of one
// trace line after its time stamp, once cleaned.
inline constexpr std::size_t kMaxRecordText = 200;
inline constexpr std::size_t kMaxTraceLine = 256;

// CREATE TABLE IF NOT EXISTS statements of the log tables.
extern const std::string_view kLogSchema;

enum class ZepLogCategory {
  Login,           // a login that was let in
  LoginFailed,     // a login refused (bad password, locked out, no privilege)
  Config,          // a configuration object written: say the group and object
  Reset,           // card reset, configuration reset
  FirmwareUpdate,  // update started, finished, failed
  LogClear,        // the ZEP log itself was cleared
  Firmware,        // anything else the firmware reports (crash, restart)
};

enum class SelSeverity { Info, Warning, Critical };

// The sensor type of an SEL record (the common sensor type codes).
enum class SelSensor : uint8_t {
  Temperature = 0x01,
  Voltage = 0x02,
  Current = 0x03,  // power draw
  Fan = 0x04,
  Power = 0x22,     // system power state: power actions of serveraction
  EventLog = 0x10,  // event logging: the clear itself
  Watchdog = 0x23,
};

void recordZepLog(Database &db, std::int64_t now, ZepLogCategory category, std::string_view text);
// A configuration object written: its group and object by name (numbers when
// the model does not know them) and the entry of an indexed group. The value
// is not logged, as it may be a password.
void recordConfigChange(Database &db, std::int64_t now, int group, int object, int index);
void recordSel(Database &db, std::int64_t now, SelSeverity severity, SelSensor sensor, std::string_view text);
// Appends one trace line; a line end is added.
void recordTrace(Database &db, std::int64_t now, std::string_view line);
// Appends trace text as given but for control bytes other than "\n", so the
// log may end inside a line and a line may be longer than kMaxTraceLine.
void appendTraceText(Database &db, std::string_view text);
// The time stamp trace lines begin with, for the card's time `now`.
std::string traceStamp(std::int64_t now);
// Saves a core dump for the crash (replacing an older one) and logs it.
void recordCrash(Database &db, std::int64_t now, std::string_view reason);

// ---- What the log commands read (also used by zepd and the tests) ---------

// Text of one record as the firmware lists it.
std::string zepLogLine(std::int64_t id, std::int64_t at, std::string_view category, std::string_view text, bool labels);
std::int64_t zepLogCount(Database &db);
// One page from `cursor` (0: the oldest record) of at most `count` records
// (0: as many as fit), with its fixed-width trailer.
std::string zepLogPage(Database &db, std::uint32_t cursor, std::uint32_t count, bool labels);
void clearZepLog(Database &db, std::int64_t now);

struct SelFormat {
  bool labels = true;
  bool rawAfter = false;  // -E: the 16 raw bytes after each record
  bool rawOnly = false;   // -R: only the raw bytes
};
std::int64_t selCount(Database &db);
// The records after the first `skip`, at most `count` of them (0: as many as
// fit), ending in the page's record count.
std::string selPage(Database &db, std::uint32_t skip, std::uint32_t count, SelFormat format);
void clearSel(Database &db, std::int64_t now);

std::int64_t traceLength(Database &db);
// At most `length` characters of the trace from `offset`, then
// "NEXTRECORD=0x..." with the offset after them, 0 after the last piece.
std::string tracePiece(Database &db, std::uint32_t offset, std::uint32_t length);

std::optional<std::string> coredumpText(Database &db);
std::string coredumpPiece(Database &db, std::uint32_t offset, std::uint32_t length);
[[nodiscard]] bool deleteCoredump(Database &db);

// Whole logs, one record a line, for zepd and tests to compare a listing with.
std::string zepLogDump(Database &db);
std::string selDump(Database &db);
std::string traceDump(Database &db);

}  // namespace zep::emu
