// SPDX-License-Identifier: Apache-2.0
// The living card's sensors as its state keeps them: the model's facts
// (sensor_model.h), the threshold levels asserted so far and the card time
// they were judged at. Threshold crossings are judged lazily: whenever the
// card is asked anything, for the card time elapsed since the last judgement,
// step by step in time order, so the SEL records they leave are the same
// whatever the times the card was asked at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/platform.h"
#include "emulator/sensor_model.h"
#include "emulator/sql.h"

namespace zep::emu {

// The grid steps judged at most in one go: a longer jump of the clock judges
// only its last steps (the crossings before them are not recorded).
inline constexpr std::int64_t kMostSensorSteps = 2000;

// True when judging the thresholds up to `now` would write anything: a read
// only, asked before an operation takes the write lock.
bool sensorsDue(Database &db, std::int64_t now);
// Judges the thresholds up to `now`: each crossing writes its SEL record
// (assertion, or deassertion on return), a ZEP log record, and sends the
// alerts the card's filters ask for.
void advanceSensors(Database &db, const PlatformProfile &platform, std::int64_t now);

sensors::Facts sensorFacts(Database &db);

struct SensorReading {
  const sensors::Sensor *sensor;
  double value;
  int level;
};
// Every sensor at `now`, with the level judged for it.
std::vector<SensorReading> sensorReadings(Database &db, std::int64_t now);
SensorReading sensorReading(Database &db, const sensors::Sensor &sensor, std::int64_t now);

// Changes of the model, as of `now` (judged up to then first by the caller).
void setSensorLoad(Database &db, std::int64_t now, int load);
void setFanFailed(Database &db, std::int64_t now, const sensors::Sensor &fan, bool failed);
void clearSensorChanges(Database &db, std::int64_t now);

}  // namespace zep::emu
