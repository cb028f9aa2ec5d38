// SPDX-License-Identifier: Apache-2.0
// The living card's sensors: a deterministic model over the card's clock.
// Every reading is a pure function of the card's seed, the sensor, the
// card's time and the few facts the model keeps (the load and when it last
// changed, the failed fans); docs/emulator.md gives the formulas.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "emulator/event_log.h"

namespace zep::emu::sensors {

enum class Kind { kAmbient, kTemperature, kFan, kVoltage, kPower };

// Readings are sampled on this grid of card time, so a reading holds for a
// step and thresholds are judged on exactly what the card shows.
inline constexpr std::int64_t kStep = 10;
// The time constant of the temperatures' lag behind the load, seconds.
inline constexpr double kTimeConstant = 60.0;
inline constexpr int kDefaultLoad = 10;
// A value no reading reaches: a threshold the sensor does not have.
inline constexpr double kNone = 1e12;

struct Thresholds {
  double lowerCritical = -kNone, lowerWarning = -kNone, upperWarning = kNone, upperCritical = kNone;
};

struct Sensor {
  std::string_view name;
  std::string_view key;  // for "zepd sensor fan KEY" (fans), else empty
  Kind kind;
  std::string_view unit;
  int decimals;
  double base;  // ambient: mean; temperature: above ambient at no load; fan: idle rpm; voltage: nominal; power: idle W
  double gain;  // temperature: at full load; fan: rpm at full heat; power: W at full load
  double failGain;    // temperature: added while a fan has failed
  double noise;       // largest deviation the noise adds
  double hysteresis;  // how far back past a threshold a reading returns before it is deasserted
  Thresholds thresholds;
  SelSensor selType;
};

std::span<const Sensor> table();
const Sensor *find(std::string_view name);
const Sensor *findFan(std::string_view key);
size_t indexOf(const Sensor &sensor);

// What the model keeps: the load (0-100) and the failed fans (bits by table
// index), and the lagged heat of the load and of a failed fan (0-1) as of
// `anchor`; before any change a card is in its steady state.
struct Facts {
  std::uint64_t seed = 0;
  int load = kDefaultLoad;
  std::uint64_t failedFans = 0;
  std::optional<std::int64_t> anchor;
  double loadHeat = kDefaultLoad / 100.0;
  double faultHeat = 0.0;
  bool hostOn = true;
};

// The lagged heats at `at`.
double loadHeatAt(const Facts &facts, std::int64_t at);
double faultHeatAt(const Facts &facts, std::int64_t at);

// The reading of `sensor` at card time `at` (taken at its grid step).
double reading(const Facts &facts, const Sensor &sensor, std::int64_t at);
// The reading as the card prints it ("38", "5.02").
std::string shown(const Sensor &sensor, double value);

// Threshold levels: 0 normal, 1 upper warning, 2 upper critical, -1 lower
// warning, -2 lower critical. `held` is the level asserted so far, kept
// until the reading is back past the threshold by the hysteresis.
int level(const Sensor &sensor, double value, int held);
std::string_view statusText(int level);

// The seed of a card: FNV-1a of its text (its service tag).
std::uint64_t seedOf(std::string_view text);

}  // namespace zep::emu::sensors
