// SPDX-License-Identifier: Apache-2.0
#include "emulator/sensor_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zep::emu::sensors {

namespace {

// Computes sensor readings from the card's facts and time alone, so the same inputs give the same
// value in any process. reading() rounds the time down to the grid, then combines the sensor's
// base with noise and, depending on its kind, the ambient wave and the lagged heats of load and
// failed fans. level() turns a reading into a threshold level, given the level held before. The
// order of kSensors matters: entry 0 supplies the ambient's mean, and a sensor's index selects
// both its noise and its bit in failedFans.
constexpr double kPi = 3.14159265358979323846;
constexpr std::int64_t kDay = 86400;
constexpr double kDailySwing = 1.5;  // the ambient's daily wave, degrees either way

// name, fan key, kind, unit, decimals, base, gain, failGain, noise, hysteresis,
// thresholds {lower critical, lower warning, upper warning, upper critical}, SEL type
constexpr Sensor kSensors[] = {
    {"Inlet Temp", "", Kind::kAmbient, "C", 0, 24, 0, 0, 0.4, 1, {3, 8, 35, 40}, SelSensor::Temperature},
    {"CPU Temp", "", Kind::kTemperature, "C", 0, 15, 45, 35, 0.4, 2, {5, 10, 80, 90}, SelSensor::Temperature},
    {"ZEP Board Temp", "", Kind::kTemperature, "C", 0, 11, 30, 30, 0.4, 2, {5, 10, 60, 70}, SelSensor::Temperature},
    {"Midplane Temp", "", Kind::kTemperature, "C", 0, 4, 20, 20, 0.4, 2, {5, 10, 55, 65}, SelSensor::Temperature},
    {"CPU Fan", "cpu", Kind::kFan, "RPM", 0, 4000, 5000, 0, 60, 200, {500, 1000, kNone, kNone}, SelSensor::Fan},
    {"System Fan", "system", Kind::kFan, "RPM", 0, 3700, 4300, 0, 60, 200, {500, 1000, kNone, kNone}, SelSensor::Fan},
    {"Power Supply Fan",
     "psu",
     Kind::kFan,
     "RPM",
     0,
     4800,
     4200,
     0,
     60,
     200,
     {500, 1000, kNone, kNone},
     SelSensor::Fan},
    {"ZEP 3.3V", "", Kind::kVoltage, "V", 2, 3.31, 0, 0, 0.01, 0.02, {3.00, 3.10, 3.50, 3.60}, SelSensor::Voltage},
    {"ZEP 5V", "", Kind::kVoltage, "V", 2, 5.02, 0, 0, 0.02, 0.05, {4.50, 4.75, 5.25, 5.50}, SelSensor::Voltage},
    {"ZEP 12V", "", Kind::kVoltage, "V", 2, 12.10, 0, 0, 0.05, 0.1, {10.80, 11.40, 12.60, 13.20}, SelSensor::Voltage},
    {"ZEP Battery", "", Kind::kVoltage, "V", 2, 3.02, 0, 0, 0.01, 0.02, {2.60, 2.80, 3.30, 3.40}, SelSensor::Voltage},
    {"Host 3.3V Standby",
     "",
     Kind::kVoltage,
     "V",
     2,
     3.29,
     0,
     0,
     0.01,
     0.02,
     {3.00, 3.10, 3.50, 3.60},
     SelSensor::Voltage},
    {"Host 5V Standby",
     "",
     Kind::kVoltage,
     "V",
     2,
     4.98,
     0,
     0,
     0.02,
     0.05,
     {4.50, 4.75, 5.25, 5.50},
     SelSensor::Voltage},
    {"System Power", "", Kind::kPower, "W", 0, 180, 240, 0, 3, 10, {-kNone, -kNone, 400, 440}, SelSensor::Current},
};

// The SplitMix64 step: unsigned arithmetic wraps by design, and changing a constant or shift
// changes the noise of every sensor.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Rounds down for negative times too, where % alone would round towards zero: 27 gives 20, and -3
// gives -10.
std::int64_t gridOf(std::int64_t at) { return at - ((at % kStep) + kStep) % kStep; }

// Uniform in [-1, 1], a pure function of (seed, sensor, step).
double noiseOf(std::uint64_t seed, size_t sensor, std::int64_t step) {
  // The step is mixed before the sensor and seed join in, so neighbouring steps and sensors get
  // unrelated noise.
  const std::uint64_t h = mix(seed ^ mix(sensor * 0x100000001b3ULL ^ mix(static_cast<std::uint64_t>(step))));
  // The shift keeps 53 bits, which a double holds exactly; dividing by 2^52 gives 0 to just under
  // 2, and the subtraction centres it on 0.
  return static_cast<double>(h >> 11) / static_cast<double>(1ULL << 52) - 1.0;
}

double ambientAt(const Facts &facts, std::int64_t at) {
  // The seed shifts the wave, so cards with different seeds can peak at different times of day.
  const std::int64_t phase = static_cast<std::int64_t>(facts.seed % kDay);
  const double day = static_cast<double>(((at + phase) % kDay + kDay) % kDay) / kDay;
  return kSensors[0].base + kDailySwing * std::sin(2 * kPi * day);
}

// Exponential approach from `from`, the value at the anchor, to `target`. From 0.1 towards 1.0, 60
// seconds on, it gives 1.0 - 0.9 * 0.368, about 0.67. Without an anchor the target holds at once.
// Whoever changes the load or the fans must store the heats of that moment with the new anchor, or
// readings jump.
double lagged(std::optional<std::int64_t> anchor, double from, double target, std::int64_t at) {
  if (!anchor || at <= *anchor) return anchor ? from : target;
  return target + (from - target) * std::exp(-static_cast<double>(at - *anchor) / kTimeConstant);
}

}  // namespace

std::span<const Sensor> table() { return kSensors; }

const Sensor *find(std::string_view name) {
  for (const Sensor &s : kSensors)
    if (s.name == name) return &s;
  return nullptr;
}

// The kind is checked as well because other sensors have an empty key, which an empty `key` would
// match.
const Sensor *findFan(std::string_view key) {
  for (const Sensor &s : kSensors)
    if (s.kind == Kind::kFan && s.key == key) return &s;
  return nullptr;
}

// `sensor` must be an element of kSensors itself, not a copy, since the index comes from its
// address.
size_t indexOf(const Sensor &sensor) { return static_cast<size_t>(&sensor - kSensors); }

double loadHeatAt(const Facts &facts, std::int64_t at) {
  return lagged(facts.anchor, facts.loadHeat, facts.load / 100.0, at);
}

// One failed fan heats as much as several: the target is 1.0 for any bit set.
double faultHeatAt(const Facts &facts, std::int64_t at) {
  return lagged(facts.anchor, facts.faultHeat, facts.failedFans != 0 ? 1.0 : 0.0, at);
}

double reading(const Facts &facts, const Sensor &sensor, std::int64_t at) {
  const std::int64_t t = gridOf(at);
  const size_t index = indexOf(sensor);
  const double noise = sensor.noise * noiseOf(facts.seed, index, t / kStep);
  const double load = loadHeatAt(facts, t), fault = faultHeatAt(facts, t);
  switch (sensor.kind) {
    case Kind::kAmbient: return ambientAt(facts, t) + noise;
    case Kind::kTemperature:
      // CPU Temp at full load in steady state, with the ambient at 24, is 24 + 15 + 45 = 84, past
      // its upper warning of 80; a failed fan adds up to 35 more.
      return ambientAt(facts, t) + sensor.base + sensor.gain * load + sensor.failGain * fault + noise;
    case Kind::kFan:
      // A failed fan reads exactly 0, without noise, which is below the fans' lower critical
      // threshold.
      if ((facts.failedFans >> index & 1) != 0) return 0;
      // The sum is capped at full heat: with load 0.6 and fault 1.0, CPU Fan runs at 4000 + 5000
      // rpm before noise.
      return sensor.base + sensor.gain * std::min(1.0, load + fault) + noise;
    case Kind::kVoltage: return sensor.base + noise;
    case Kind::kPower: return facts.hostOn ? sensor.base + sensor.gain * load + noise : 0;
  }
  return 0;
}

std::string shown(const Sensor &sensor, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", sensor.decimals, value);
  // A small negative value such as -0.3 prints as "-0" with no decimals.
  return std::string(text) == "-0" ? "0" : text;
}

namespace {

// Critical is tested before warning because a value past critical is past warning too. A value
// equal to a threshold counts as past it.
int rawLevel(const Thresholds &t, double value) {
  if (value >= t.upperCritical) return 2;
  if (value >= t.upperWarning) return 1;
  if (value <= t.lowerCritical) return -2;
  if (value <= t.lowerWarning) return -1;
  return 0;
}

}  // namespace

// Getting worse takes effect at once; only the way back is delayed. CPU Temp holding level 1
// (warning at 80, hysteresis 2) keeps it at 78, since 78 + 2 still reaches 80, and drops to 0 at
// 77.9.
int level(const Sensor &sensor, double value, int held) {
  const int now = rawLevel(sensor.thresholds, value);
  // A level held stays until the reading is back past it by the hysteresis.
  if (held > 0 && now < held && rawLevel(sensor.thresholds, value + sensor.hysteresis) >= held) return held;
  // The same test mirrored for the lower thresholds, so the hysteresis is subtracted.
  if (held < 0 && now > held && rawLevel(sensor.thresholds, value - sensor.hysteresis) <= held) return held;
  return now;
}

std::string_view statusText(int level) {
  if (level == 0) return "OK";
  return level == 1 || level == -1 ? "Warning" : "Critical";
}

std::uint64_t seedOf(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // The bytes are read as unsigned so that values from 0x80 up are not sign-extended into the
  // hash.
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

}  // namespace zep::emu::sensors
