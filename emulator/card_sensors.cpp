// SPDX-License-Identifier: Apache-2.0
#include "emulator/card_sensors.h"

#include <algorithm>
#include <cstdio>

#include "emulator/card_state.h"
#include "emulator/event_log.h"
#include "emulator/fw_alerts.h"
#include "emulator/fw_values.h"

namespace zep::emu {

namespace {

using sensors::Sensor;

// Replays the sensor model over the grid steps since the last judgement and turns level changes
// into log records and alerts. Its state sits in the settings table under these keys: sensorFacts
// reads the model's inputs, judged the last time and levels, and judge computes from both without
// writing. sensorsDue asks judge whether there is anything to record; advanceSensors judges again,
// records and saves. The setters go through anchor before they store a new input, so they must run
// after advanceSensors for the same time.
constexpr std::string_view kLoadKey = "sensors.load";
constexpr std::string_view kFailedKey = "sensors.failed_fans";
constexpr std::string_view kAnchorKey = "sensors.anchor";
constexpr std::string_view kLoadHeatKey = "sensors.load_heat";
constexpr std::string_view kFaultHeatKey = "sensors.fault_heat";
constexpr std::string_view kJudgedKey = "sensors.judged";
constexpr std::string_view kLevelsKey = "sensors.levels";
// Steps left unjudged before the judgement is written down even without a
// crossing, so that a card asked only to read keeps its work per query
// bounded and a later jump loses none of them.
constexpr std::int64_t kStaleSteps = kMostSensorSteps / 2;

// Rounds down to a multiple of the step, for negative times too: with a step of 10, 27 gives 20
// and -3 gives -10.
std::int64_t gridOf(std::int64_t at) { return at - ((at % sensors::kStep) + sensors::kStep) % sensors::kStep; }

double decimal(Database &db, std::string_view key, double fallback) {
  const std::string text = setting(db, key);
  if (text.empty()) return fallback;
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must parse and lie within 0 to 1; a NaN fails both comparisons and gives the
  // fallback too.
  return end != nullptr && *end == '\0' && value >= 0 && value <= 1 ? value : fallback;
}

std::string decimalText(double value) {
  char text[40];
  // Seventeen significant digits let a double be read back as exactly the same value.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

struct Judged {
  std::optional<std::int64_t> at;
  std::vector<int> levels;
};

// Levels are stored as comma-separated text in table order. Entries that are missing, unreadable
// or outside -2 to 2 count as 0, so "1,9,-1" gives 1, 0, -1 and zeros for the rest; the list has
// one entry per table sensor whatever was stored.
Judged judged(Database &db) {
  Judged j;
  j.at = wholeNumber(setting(db, kJudgedKey));
  j.levels.assign(sensors::table().size(), 0);
  const std::string text = setting(db, kLevelsKey);
  size_t i = 0, start = 0;
  while (start < text.size() && i < j.levels.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const auto level = wholeNumber<int>(std::string_view(text).substr(start, comma - start));
    j.levels[i++] = level && *level >= -2 && *level <= 2 ? *level : 0;
    start = comma + 1;
  }
  return j;
}

void saveJudged(Database &db, std::int64_t at, const std::vector<int> &levels) {
  std::string text;
  for (int level : levels) text += (text.empty() ? "" : ",") + std::to_string(level);
  setSetting(db, kJudgedKey, std::to_string(at));
  setSetting(db, kLevelsKey, text);
}

struct Crossing {
  const Sensor *sensor;
  int threshold;  // 1, 2 upper; -1, -2 lower
  bool asserted;
  double value;
  std::int64_t at;
};

// The crossings of one sensor from level `from` to `to`: returns first, from
// the worst, then new assertions, from the mildest.
void crossingsOf(const Sensor &sensor, int from, int to, double value, std::int64_t at, std::vector<Crossing> &out) {
  // Going from 2 to -1, this loop returns thresholds 2 and 1, then the last loop asserts -1; the
  // two loops between add nothing. Clamping both ends at 0 keeps the upper and lower sides apart.
  for (int k = std::max(from, 0); k > std::max(to, 0); --k) out.push_back({&sensor, k, false, value, at});
  for (int k = std::min(from, 0); k < std::min(to, 0); ++k) out.push_back({&sensor, k, false, value, at});
  for (int k = std::max(from, 0) + 1; k <= std::max(to, 0); ++k) out.push_back({&sensor, k, true, value, at});
  for (int k = std::min(from, 0) - 1; k >= std::min(to, 0); --k) out.push_back({&sensor, k, true, value, at});
}

// Steps through the grid from the last judgement up to `now`. `stale` says
// whether the judgement should be written down even without a crossing.
struct Judgement {
  std::int64_t end = 0;
  std::vector<int> levels;
  std::vector<Crossing> crossings;
  bool stale = false;
};

Judgement judge(Database &db, std::int64_t now) {
  const sensors::Facts facts = sensorFacts(db);
  Judged last = judged(db);
  Judgement j;
  j.end = gridOf(now);
  j.levels = std::move(last.levels);
  std::int64_t start = j.end;
  if (last.at) {
    // This step was judged already, or the card's time was moved back: the levels stand until time
    // passes the stored mark.
    if (*last.at >= j.end) return j;
    // Resumes one step after the mark, so no step is judged twice, but goes back at most 2000
    // steps, the one at the end included.
    start = std::max(*last.at + sensors::kStep, j.end - (kMostSensorSteps - 1) * sensors::kStep);
  }
  // A card never judged has been in its steady state since it was made:
  // only its present step is judged until a change of the model is written.
  j.stale = last.at && (j.end - *last.at) / sensors::kStep > kStaleSteps;
  const auto table = sensors::table();
  // Time is the outer loop, so crossings come out in time order across sensors.
  for (std::int64_t t = start; t <= j.end; t += sensors::kStep) {
    for (size_t i = 0; i < table.size(); ++i) {
      const double value = sensors::reading(facts, table[i], t);
      // The new level depends on the one before it as well as on the reading, so steps can't be
      // skipped or reordered.
      const int level = sensors::level(table[i], value, j.levels[i]);
      if (level == j.levels[i]) continue;
      crossingsOf(table[i], j.levels[i], level, value, t, j.crossings);
      j.levels[i] = level;
    }
  }
  return j;
}

std::string thresholdName(int threshold) {
  const std::string side = threshold > 0 ? "upper" : "lower";
  return side + (threshold == 1 || threshold == -1 ? " non-critical" : " critical");
}

double thresholdValue(const Sensor &sensor, int threshold) {
  const sensors::Thresholds &t = sensor.thresholds;
  return threshold == 2    ? t.upperCritical
         : threshold == 1  ? t.upperWarning
         : threshold == -1 ? t.lowerWarning
                           : t.lowerCritical;
}

// "going high" or "going low" names the side of the threshold, not the movement: a reading that
// falls back below an upper threshold is still "going high deasserted".
std::string crossingText(const Crossing &c) {
  const std::string unit(c.sensor->unit);
  return std::string(c.sensor->name) + " " + thresholdName(c.threshold) + " going " +
         (c.threshold > 0 ? "high" : "low") + (c.asserted ? " asserted" : " deasserted") + ": reading " +
         sensors::shown(*c.sensor, c.value) + " " + unit + ", threshold " +
         sensors::shown(*c.sensor, thresholdValue(*c.sensor, c.threshold)) + " " + unit;
}

SelSeverity severityOf(const Crossing &c) {
  if (!c.asserted) return SelSeverity::Info;
  return c.threshold == 2 || c.threshold == -2 ? SelSeverity::Critical : SelSeverity::Warning;
}

// A change of the model as of `now`: the heats so far are kept, and the
// judgement (made up to now by the operation) is written down, so the steps
// after it are judged under the new facts.
void anchor(Database &db, std::int64_t now, const sensors::Facts &facts) {
  // advanceSensors saves nothing for an unjudged card without crossings, so the mark can still be
  // absent here. Without it, the next judgement would look at its present step alone and miss
  // those since the change.
  if (!judged(db).at) {
    const Judgement j = judge(db, now);
    saveJudged(db, j.end, j.levels);
  }
  setSetting(db, kAnchorKey, std::to_string(now));
  // Both heats come from the facts passed in, read before the change and still holding the old
  // anchor, so writing the new anchor first does not disturb them.
  setSetting(db, kLoadHeatKey, decimalText(sensors::loadHeatAt(facts, now)));
  setSetting(db, kFaultHeatKey, decimalText(sensors::faultHeatAt(facts, now)));
}

}  // namespace

// Stored values that are absent or unusable fall back to defaults, so a new card yields complete
// facts.
sensors::Facts sensorFacts(Database &db) {
  sensors::Facts facts;
  std::string tag = db.queryText("SELECT value FROM tags WHERE kind = 'service' ORDER BY rowid LIMIT 1").value_or("");
  facts.seed = sensors::seedOf(tag);
  const auto load = wholeNumber<int>(setting(db, kLoadKey));
  facts.load = load && *load >= 0 && *load <= 100 ? *load : sensors::kDefaultLoad;
  facts.failedFans = wholeNumber<std::uint64_t>(setting(db, kFailedKey)).value_or(0);
  facts.anchor = wholeNumber(setting(db, kAnchorKey));
  // Without a stored heat the model is taken as settled: a load of 40 gives 0.4, and the fault
  // heat is 1 if any fan is marked failed, otherwise 0.
  facts.loadHeat = decimal(db, kLoadHeatKey, facts.load / 100.0);
  facts.faultHeat = decimal(db, kFaultHeatKey, facts.failedFans != 0 ? 1.0 : 0.0);
  facts.hostOn = setting(db, "system.power", "ON") == "ON";
  return facts;
}

bool sensorsDue(Database &db, std::int64_t now) {
  const Judgement j = judge(db, now);
  return !j.crossings.empty() || j.stale;
}

void advanceSensors(Database &db, const PlatformProfile &platform, std::int64_t now) {
  // Judged afresh from the stored state, not from what sensorsDue found, so crossings that were
  // saved in the meantime are not recorded twice.
  Judgement j = judge(db, now);
  if (j.crossings.empty() && !j.stale) return;
  for (const Crossing &c : j.crossings) {
    const std::string text = crossingText(c);
    // Records carry the time of the step that crossed, not the time of the call that noticed it.
    recordSel(db, c.at, severityOf(c), c.sensor->selType, text);
    recordZepLog(db, c.at, ZepLogCategory::Firmware, "sensor event: " + text);
    sendSensorAlert(db, platform,
                    {c.sensor->selType, c.asserted ? (c.threshold == 2 || c.threshold == -2 ? 2 : 1) : 0, text});
  }
  // Saving the mark with the levels keeps the next call from recording these crossings again.
  saveJudged(db, j.end, j.levels);
}

SensorReading sensorReading(Database &db, const sensors::Sensor &sensor, std::int64_t now) {
  const sensors::Facts facts = sensorFacts(db);
  const Judged last = judged(db);
  // The value is computed for `now` itself, while the level is the one last saved, so
  // advanceSensors has to run first for the two to agree.
  return {&sensor, sensors::reading(facts, sensor, now), last.levels[sensors::indexOf(sensor)]};
}

std::vector<SensorReading> sensorReadings(Database &db, std::int64_t now) {
  const sensors::Facts facts = sensorFacts(db);
  const Judged last = judged(db);
  std::vector<SensorReading> all;
  for (const Sensor &s : sensors::table())
    all.push_back({&s, sensors::reading(facts, s, now), last.levels[sensors::indexOf(s)]});
  return all;
}

void setSensorLoad(Database &db, std::int64_t now, int load) {
  // The heats must be fixed under the old load; storing the new load first would apply it to time
  // already past.
  anchor(db, now, sensorFacts(db));
  setSetting(db, kLoadKey, std::to_string(std::clamp(load, 0, 100)));
}

void setFanFailed(Database &db, std::int64_t now, const sensors::Sensor &fan, bool failed) {
  const sensors::Facts facts = sensorFacts(db);
  anchor(db, now, facts);
  // A fan's bit is its index in the sensor table: index 3 is bit 8, so failing it turns a mask of
  // 1 into 9 and repairing it gives 1 again. Reordering the table would change what stored masks
  // mean, and the index must stay below 64.
  const std::uint64_t bit = 1ULL << sensors::indexOf(fan);
  setSetting(db, kFailedKey, std::to_string(failed ? facts.failedFans | bit : facts.failedFans & ~bit));
}

void clearSensorChanges(Database &db, std::int64_t now) {
  // Anchoring first keeps the heat built up so far, so readings carry on from it under the default
  // inputs.
  anchor(db, now, sensorFacts(db));
  setSetting(db, kLoadKey, std::to_string(sensors::kDefaultLoad));
  setSetting(db, kFailedKey, "0");
}

}  // namespace zep::emu
