// SPDX-License-Identifier: Apache-2.0
#include "zepd/log_cmd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "emulator/card.h"
#include "emulator/event_log.h"
#include "emulator/sql.h"
#include "zepd/command_line.h"

namespace zep::zepd {

namespace {

// Puts records into an emulated card's logs, prints them back, and records a firmware crash.
// logCommand finds the verb in kVerbs, scan sorts its arguments into a Words, and the verb's
// function checks them and hands a body to withCard. That helper opens the card, reads its time
// and runs the body in a single transaction on the card's database. crashCard skips the argument
// handling and goes straight to withCard. Exit statuses pass up unchanged: 0 for success, 1 for a
// failure, 2 for wrong usage.
constexpr char kUsage[] =
    "usage: zepd log fill [--state DIR] [--sel N] [--zeplog N] [--trace-lines N] [--trace-width W]\n"
    "       zepd log dump [--state DIR] zeplog|sel|trace|coredump\n"
    "       zepd log add  [--state DIR] zeplog|sel|trace TEXT\n";

// A null problem prints the usage text alone. The result is 2, so that a caller can return this
// call directly.
int usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "zepd log: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

struct Words {
  std::string stateDir;
  std::vector<std::string> positional;
  // Kept in the order given, repeats included. fill assigns them in turn, so the last of a
  // repeated option wins.
  std::vector<std::pair<std::string, std::string>> options;  // "--name", value
};

// Reads a verb's words; "--state" is every verb's.
std::optional<Words> scan(int argc, char** argv, std::vector<OptionRow> known, std::string& error, bool& help) {
  // known is a copy, so adding the shared option here leaves the verb's row in kVerbs as it was.
  known.push_back({"--state", true});
  std::optional<OptionWords> scanned = scanOptions(argc, argv, known, error);
  if (!scanned) return std::nullopt;
  help = scanned->help;
  Words words;
  // The default goes in first, and each --state that follows overwrites it.
  words.stateDir = defaultStateDir();
  words.positional = std::move(scanned->positional);
  for (auto& [name, value] : scanned->options) {
    if (name != "--state") {
      words.options.emplace_back(name, value);
    } else if (value.empty()) {
      error = "--state needs a directory";
      return std::nullopt;
    } else {
      words.stateDir = value;
    }
  }
  return words;
}

// The most records one fill makes of a kind, and the widest trace line.
constexpr long kMostRecords = 10'000'000;
// A longer line could not stay in the trace log whole.
constexpr long kWidestLine = emu::kTraceBytes;

// Opens the card (making it when new) and runs `body` in one transaction.
// `body` runs in one transaction with the card's time.
int withCard(const std::string& stateDir, const std::function<void(emu::Database&, std::int64_t)>& body) {
  std::unique_ptr<emu::Card> card;
  if (emu::Card::open(stateDir, card) != 0) {
    std::fprintf(stderr, "zepd log: cannot open the card in %s\n", stateDir.c_str());
    return 1;
  }
  // The time is read while the card is open, and the card is let go before the database is opened
  // directly below.
  const std::int64_t now = card->now();
  card.reset();
  try {
    emu::Database db(stateDir + "/" + std::string(emu::Card::kDatabaseName));
    // Run on every call and ahead of the transaction, so the body can count on the log tables.
    db.exec(emu::kLogSchema);
    emu::Transaction transaction(db);
    // If the body throws, commit is not reached. Only SqlError is turned into a message here;
    // anything else goes on to the catch-all in logCommand or crashCard.
    body(db, now);
    transaction.commit();
    return 0;
  } catch (const emu::SqlError& e) {
    std::fprintf(stderr, "zepd log: the card's logs in %s: %s\n", stateDir.c_str(), e.what());
    return 1;
  }
}

// What filled records say, in turn.
struct SelSample {
  emu::SelSeverity severity;
  emu::SelSensor sensor;
  const char* text;
};
constexpr SelSample kSelSamples[] = {
    {emu::SelSeverity::Warning, emu::SelSensor::Temperature, "CPU1 temperature upper non-critical going high"},
    {emu::SelSeverity::Info, emu::SelSensor::Temperature, "CPU1 temperature back to normal"},
    {emu::SelSeverity::Critical, emu::SelSensor::Voltage, "PS1 12V lower critical going low"},
    {emu::SelSeverity::Info, emu::SelSensor::Power, "Server power cycle"},
    {emu::SelSeverity::Warning, emu::SelSensor::Fan, "FAN3 RPM lower non-critical going low"},
};

struct ZepSample {
  emu::ZepLogCategory category;
  const char* text;
};
constexpr ZepSample kZepSamples[] = {
    {emu::ZepLogCategory::Login, "root logged in from 127.0.0.1"},
    {emu::ZepLogCategory::Config, "cfgLanNetworking cfgNicEnable set to 1"},
    {emu::ZepLogCategory::LoginFailed, "login of root from 127.0.0.1 refused: bad password"},
    {emu::ZepLogCategory::Reset, "ZEP soft reset requested"},
    {emu::ZepLogCategory::FirmwareUpdate, "firmware update finished"},
};

// Each line is `width` characters with its line end, or just its head when
// that is longer.
std::string traceLine(const std::string& stamp, long index, long width) {
  // The index is padded to at least six digits, not cut to six: 10000000 takes eight and makes the
  // head two characters longer.
  char head[64];
  std::snprintf(head, sizeof head, "[%s] trace fill line %06ld ", stamp.c_str(), index);
  std::string line = head;
  // One character is kept back for the line end. With width 64 and a 45-character head, 18 dots
  // bring the line to 63 and the newline makes 64. The comparison is signed because width may be
  // 0: width - 1 is then -1 and nothing is added, where an unsigned value would wrap to a huge
  // length.
  if (static_cast<long>(line.size()) < width - 1) line.append(static_cast<size_t>(width - 1) - line.size(), '.');
  return line + "\n";
}

int fill(const Words& words) {
  long sel = 0, zeplog = 0, traceLines = 0, width = 64;
  for (const auto& [name, value] : words.options) {
    // The names here must match fill's row in kVerbs: an option added only to that row gets
    // through scan and is then refused below as unknown.
    long* target = name == "--sel"           ? &sel
                   : name == "--zeplog"      ? &zeplog
                   : name == "--trace-lines" ? &traceLines
                   : name == "--trace-width" ? &width
                                             : nullptr;
    if (target == nullptr) return usage("unknown option");
    // The chosen pointer also tells which limit applies, since a width is bounded by the trace
    // log's size and the others by the record count.
    const long high = target == &width ? kWidestLine : kMostRecords;
    auto n = parseNumberIn(value, 0, high, 10);
    if (!n) return usage((name + " takes a whole number from 0 to " + std::to_string(high)).c_str());
    *target = *n;
  }
  if (!words.positional.empty()) return usage("fill takes options only");
  // A width alone makes no records, so it does not count. An explicit count of 0 does: "--sel 0"
  // passes and adds nothing.
  const bool counted = std::any_of(words.options.begin(), words.options.end(),
                                   [](const auto& option) { return option.first != "--trace-width"; });
  if (!counted) return usage("fill needs a count: --sel, --zeplog or --trace-lines");
  // All three logs are filled in the same transaction, so they are committed together.
  return withCard(words.stateDir, [&](emu::Database& db, std::int64_t now) {
    for (long i = 1; i <= sel; ++i) {
      // The index starts at 1, so the first record takes the second sample; with five samples,
      // record 5 takes the first.
      const SelSample& s = kSelSamples[i % std::size(kSelSamples)];
      emu::recordSel(db, now, s.severity, s.sensor, std::string(s.text) + ", fill event " + std::to_string(i));
    }
    for (long i = 1; i <= zeplog; ++i) {
      const ZepSample& s = kZepSamples[i % std::size(kZepSamples)];
      emu::recordZepLog(db, now, s.category, std::string(s.text) + ", fill event " + std::to_string(i));
    }
    // Worked out once, so every line of a fill carries the same stamp.
    const std::string stamp = emu::traceStamp(now);
    for (long i = 1; i <= traceLines; ++i) emu::appendTraceText(db, traceLine(stamp, i, width));
  });
}

int dump(const Words& words) {
  if (words.positional.size() != 1) return usage("name one log");
  const std::string& log = words.positional[0];
  std::string text;
  // The body returns nothing, so it reports through these two. They are read only after withCard
  // has succeeded.
  bool known = true, present = true;
  int status = withCard(words.stateDir, [&](emu::Database& db, std::int64_t) {
    if (log == "zeplog")
      text = emu::zepLogDump(db);
    else if (log == "sel")
      text = emu::selDump(db);
    else if (log == "trace")
      text = emu::traceDump(db);
    else if (log == "coredump") {
      // No core dump is kept apart from an empty one: the text is empty in both cases, but only
      // the missing one ends in status 1.
      auto dumpText = emu::coredumpText(db);
      present = dumpText.has_value();
      text = dumpText.value_or("");
    } else
      known = false;
  });
  if (status != 0) return status;
  if (!known) return usage("unknown log");
  // Written by length, so zero bytes or percent signs in a log come out unchanged.
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!present) {
    std::fputs("zepd log: the card holds no core dump\n", stderr);
    return 1;
  }
  // Output may still sit in the buffer until here; flushing lets a failed write, such as on a full
  // disk, show in the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int add(const Words& words) {
  if (words.positional.size() != 2) return usage("name a log and give the text");
  const std::string& log = words.positional[0];
  const std::string& text = words.positional[1];
  // Checked before withCard, which would make a new card even for a mistyped log name.
  if (log != "zeplog" && log != "sel" && log != "trace") return usage("unknown log");
  return withCard(words.stateDir, [&](emu::Database& db, std::int64_t now) {
    // The caller gives only the text; category, severity and sensor are fixed for added records.
    if (log == "zeplog") emu::recordZepLog(db, now, emu::ZepLogCategory::Firmware, text);
    if (log == "sel") emu::recordSel(db, now, emu::SelSeverity::Info, emu::SelSensor::EventLog, text);
    // Trace text goes in as given, so a test can leave the log inside a line.
    if (log == "trace") emu::appendTraceText(db, text);
  });
}

// Ties a verb to its function and to the options scan accepts for it. --state is left out because
// scan adds it.
struct Verb {
  std::string_view name;
  int (*run)(const Words&);
  std::vector<OptionRow> options;
};

const Verb kVerbs[] = {
    {"fill", fill, {{"--sel", true}, {"--zeplog", true}, {"--trace-lines", true}, {"--trace-width", true}}},
    {"dump", dump, {}},
    {"add", add, {}},
};

}  // namespace

int logCommand(int argc, char** argv) {
  // main catches only std::exception, so whatever else is thrown has to end here as status 1.
  try {
    if (argc < 2) return usage(nullptr);
    std::string_view verb = argv[1];
    if (verb == "--help") return answerHelp(kUsage);
    for (const Verb& v : kVerbs) {
      if (v.name != verb) continue;
      std::string error;
      bool help = false;
      // Shifted by one so that the verb takes the place of the command name: for "log fill --sel
      // 5", scan gets "fill --sel 5" and a count of 3.
      auto words = scan(argc - 1, argv + 1, v.options, error, help);
      if (!words) return usage(error.c_str());
      if (help) return answerHelp(kUsage);
      return v.run(*words);
    }
    return usage("unknown log command");
  } catch (...) {
    std::fputs("zepd log: failed\n", stderr);
    return 1;
  }
}

std::string crashReason(const std::string& given) { return given.empty() ? "data abort in task main" : given; }

int crashCard(const std::string& stateDir, const std::string& reason) {
  try {
    // The fallback reason is filled in here, so callers may pass an empty one.
    return withCard(stateDir,
                    [&](emu::Database& db, std::int64_t now) { emu::recordCrash(db, now, crashReason(reason)); });
  } catch (...) {
    std::fputs("zepd fault: failed\n", stderr);
    return 1;
  }
}

}  // namespace zep::zepd
