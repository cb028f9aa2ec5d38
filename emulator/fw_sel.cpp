// The server's system event log as the card keeps it: clrsel.
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"

namespace zep::emu {

namespace {

// Keeps the server's event records in one table, fills it with sample records, and empties it on
// clrsel. The schema has to run before the seed or the command, since both take sel_records for
// granted.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS sel_records (
  id INTEGER PRIMARY KEY, recorded INTEGER NOT NULL, severity TEXT NOT NULL, text TEXT NOT NULL);
)sql";

struct SeedRecord {
  std::int64_t recorded;
  std::string_view severity;
  std::string_view text;
};

// Times are Unix seconds in UTC: 1704067200 is midnight on 1 January 2024, and the two sensor
// records are one minute apart.
constexpr SeedRecord kSeedRecords[] = {
    {1704067200, "ok", "Log area reset/cleared"},
    {1704153600, "warning", "Temp sensor Ambient: upper non-critical going high"},
    {1704153660, "ok", "Temp sensor Ambient: upper non-critical going low"},
};

FwReply clrSel(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: clrsel takes no arguments\n", "clrsel");
  // Deletes every row, the seeded ones included; an empty table succeeds too.
  context.db.run("DELETE FROM sel_records");
  return fwOk("The SEL was cleared successfully.\n");
}

void seedSel(FwContext &context) {
  for (const SeedRecord &r : kSeedRecords)
    context.db.run("INSERT INTO sel_records (recorded, severity, text) VALUES (?, ?, ?)", r.recorded, r.severity,
                   r.text);
}

constexpr FwCommand kCommands[] = {
    {"clrsel", clrSel, kAllPlatforms, true, "clear the System Event Log (SEL)", "clrsel"},
};

}  // namespace

extern const FwModule fwSelModule = {"sel", kSchema, seedSel, kCommands};

}  // namespace zep::emu
