// SPDX-License-Identifier: Apache-2.0
// The text format the exporter writes by hand: escaping and family shape,
// checked against promtool's own parser.
#include <gtest/gtest.h>

#include <cmath>

#include "exporter/exposition.h"
#include "support/process.h"

namespace zep::exporter {
namespace {

zeptest::Result promtoolCheck(const std::string &text) {
  zeptest::RunOptions options;
  options.input = text;
  return zeptest::run({"/usr/bin/promtool", "check", "metrics"}, options);
}

TEST(Exposition, LabelValuesAreEscaped) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\"b", "a\\\"b"},
      {"back\\slash", "back\\\\slash"},
      {"two\nlines", "two\\nlines"},
      {std::string("nul\0x", 5), "nul?x"},
      {"bell\a\x1b[31m", "bell??[31m"},
      {"\xff\xfe bad utf-8", "?? bad utf-8"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"cut \xc3", "cut ?"},
  };
  for (const Case &c : cases) EXPECT_EQ(escapeLabelValue(c.in), c.out) << c.in;
}

TEST(Exposition, ValuesAreSpeltAsTheFormatSpellsThem) {
  EXPECT_EQ(formatValue(42), "42");
  EXPECT_EQ(formatValue(-3), "-3");
  EXPECT_EQ(formatValue(0.5), "0.5");
  EXPECT_EQ(formatValue(std::nan("")), "NaN");
  EXPECT_EQ(formatValue(1.0 / 0.0), "+Inf");
}

// A family's samples stay together whatever order they come in, and a card
// that names its sensors with quotes, newlines and escape sequences still
// gives an exposition promtool reads.
TEST(Exposition, HostileNamesGiveAnExpositionPromtoolAccepts) {
  Exposition out;
  out.family("zep_sensor_value", MetricType::gauge, "A reading\nwith \\ a newline.");
  out.family("zep_up", MetricType::gauge, "Up.");
  out.sample("zep_sensor_value", {{"name", "CPU \"1\"\n\x1b[2J"}, {"type", "fan"}, {"unit", "rpm"}}, 4000);
  out.sample("zep_up", {}, 1);
  out.sample("zep_sensor_value", {{"name", "back\\"}, {"type", "fan"}, {"unit", "rpm"}}, 1);
  out.family("zep_exporter_probe_duration_seconds", MetricType::summary, "Durations.");
  out.sample("zep_exporter_probe_duration_seconds", {{"module", "m"}}, 1.5, "_sum");
  out.sample("zep_exporter_probe_duration_seconds", {{"module", "m"}}, 3, "_count");
  const std::string text = out.text();
  EXPECT_LT(text.find("zep_sensor_value{name=\"back"), text.find("# TYPE zep_up")) << text;
  const zeptest::Result r = promtoolCheck(text);
  EXPECT_EQ(r.status, 0) << text << r.out << r.err;
}

}  // namespace
}  // namespace zep::exporter
