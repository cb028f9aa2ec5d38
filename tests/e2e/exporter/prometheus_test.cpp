// SPDX-License-Identifier: Apache-2.0
// A real Prometheus scraping zep_exporter in the multi-target pattern, with
// the scrape configuration docs/monitoring.md gives (docs/monitoring/
// prometheus.yml), probing two zepd cards; and the alerting rules and the
// dashboard the docs ship.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <regex>

#include "e2e/exporter/exporter_fixture.h"

namespace zeptest {
namespace {

// Every scrape test fills live addresses into the shipped configuration, starts Prometheus on it
// and polls the HTTP query API until a metric reaches the wanted value. Readings travel from zepd
// through the exporter into Prometheus, so they lag behind the card, and the checks wait for a
// value where a change is expected. Cards and exporter are constructed before the configuration,
// because it carries their ports. The remaining tests start no server and run promtool and jq on
// the shipped files.
const std::string kDocs = std::string(ZEP_TEST_SOURCE_DIR) + "/docs/monitoring/";

// Searching resumes behind the inserted text, so a replacement equal to `from` (the exporter
// getting port 9869 itself) cannot loop for ever. `from` must not be empty, as that matches at
// every position. Without a match the text stays as it was and nothing is reported.
void replaceAll(std::string &text, const std::string &from, const std::string &to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

class Prometheus {
 public:
  Prometheus(const std::string &config) : port_(freePort()) {
    writeFile(dir_.file("prometheus.yml"), config);
    process_ = std::make_unique<Background>(
        std::vector<std::string>{"/usr/bin/prometheus", "--config.file=" + dir_.file("prometheus.yml"),
                                 "--storage.tsdb.path=" + dir_.file("data"),
                                 "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
        dir_.file("log"));
  }
  // The value of the first series `query` gives, or NaN.
  double query(const std::string &promql) const {
    httplib::Client client("127.0.0.1", port_);
    // Short limits keep one unanswered request from using up the whole wait in sees().
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    const auto r = client.Get("/api/v1/query", httplib::Params{{"query", promql}}, httplib::Headers{});
    // NaN equals nothing, itself included, so sees() treats a server that is still starting as
    // "not yet" and tries again.
    if (!r || r->status != 200) return std::nan("");
    // Matches a sample such as "value":[1700000000.5,"1"] and captures the 1. An empty result has
    // no such pair and ends as NaN too.
    static const std::regex value(R"re("value":\[[0-9.]+,"([^"]+)"\])re");
    std::smatch m;
    if (!std::regex_search(r->body, m, value)) return std::nan("");
    return std::strtod(m[1].str().c_str(), nullptr);
  }
  // True once `promql` gives `expected`, false after `seconds`.
  bool sees(const std::string &promql, double expected, double seconds = 30) const {
    return waitFor([&] { return query(promql) == expected; }, seconds);
  }
  std::string log() const { return process_->log(); }

 private:
  // Members are destroyed in reverse order, so process_ goes before the directory holding its
  // configuration, data and log.
  TempDir dir_;
  int port_;
  std::unique_ptr<Background> process_;
};

// The documented scrape configuration with the test's cards and exporter.
std::string scrapeConfig(const MonitoredCard &a, const MonitoredCard &b, const Exporter &exporter) {
  std::string config = readFile(kDocs + "prometheus.yml");
  replaceAll(config, "card-1.example:5870", a.target());
  replaceAll(config, "card-2.example:5870", b.target());
  replaceAll(config, "127.0.0.1:9869", "127.0.0.1:" + std::to_string(exporter.port()));
  // Prometheus resolves a relative rule path against the directory of its configuration, here a
  // temporary one, so the path into the docs is spelled out.
  replaceAll(config, "  - zep-alerts.yml", "  - " + kDocs + "zep-alerts.yml");
  return config;
}

std::string up(const std::string &metric, const MonitoredCard &card) {
  return metric + "{job=\"zep\",instance=\"" + card.target() + "\"}";
}

TEST(ExporterPrometheus, SeesBothCardsUpThenOneDown) {
  MonitoredCard a, b;
  Exporter exporter("modules:\n" + moduleYaml("default", a.passwordFile));
  // Both cards know the monitor login with the same password.
  Prometheus prometheus(scrapeConfig(a, b, exporter));
  EXPECT_TRUE(prometheus.sees(up("up", a), 1)) << prometheus.log();
  EXPECT_TRUE(prometheus.sees(up("zep_up", a), 1)) << exporter.process().log();
  EXPECT_TRUE(prometheus.sees(up("zep_up", b), 1)) << exporter.process().log();
  EXPECT_TRUE(prometheus.sees("up{job=\"zep_exporter\"}", 1));
  a.zepd->stop();
  EXPECT_TRUE(prometheus.sees(up("zep_up", a), 0));
  // The probe still answered: Prometheus's own up stays 1.
  EXPECT_EQ(prometheus.query(up("up", a)), 1);
  EXPECT_TRUE(prometheus.sees(up("zep_up", b), 1));
}

// The living card moves its sensors with its load and its clock.
TEST(ExporterPrometheus, ASensorFollowsTheCardsLoad) {
  {
    Card probe;
    // The block ends this trial card's life before the two monitored cards are made.
    if (probe.zepd({"sensor", "--help"}).status != 0) GTEST_SKIP() << "this card has no sensor controls";
  }
  MonitoredCard a, b;
  Exporter exporter("modules:\n" + moduleYaml("default", a.passwordFile));
  Prometheus prometheus(scrapeConfig(a, b, exporter));
  // query() reads just the first series, so the sum folds the card's sensors into one number.
  const std::string sum = "sum(" + up("zep_sensor_value", a) + ")";
  // The baseline needs a finished scrape: a NaN in `before` would differ from any reading and
  // satisfy the last check at once.
  ASSERT_TRUE(waitFor([&] { return !std::isnan(prometheus.query(sum)); }, 30)) << exporter.process().log();
  const double before = prometheus.query(sum);
  ASSERT_EQ(a.card.zepd({"sensor", "--state", a.card.stateDir(), "load", "100"}).status, 0);
  ASSERT_EQ(a.card.zepd({"clock", "--state", a.card.stateDir(), "advance", "600"}).status, 0);
  EXPECT_TRUE(waitFor([&] { return prometheus.query(sum) != before; }, 30)) << before;
}

TEST(ExporterMonitoringDocs, AlertRulesPassPromtoolsCheckAndTests) {
  const Result check = run({"/usr/bin/promtool", "check", "rules", kDocs + "zep-alerts.yml"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const Result test = run({"/usr/bin/promtool", "test", "rules", kDocs + "zep-alerts.test.yml"});
  EXPECT_EQ(test.status, 0) << test.out << test.err;
  const Result config = run({"/usr/bin/promtool", "check", "config", kDocs + "prometheus.yml"});
  EXPECT_EQ(config.status, 0) << config.out << config.err;
}

// jq tests each panel expression for "zep_" and folds the answers with `all`; -e turns a false
// result into a nonzero exit status.
TEST(ExporterMonitoringDocs, TheDashboardIsJsonQueryingOurMetrics) {
  const Result r =
      run({"/usr/bin/jq", "-e", "[.panels[].targets[].expr | test(\"zep_\")] | all", kDocs + "zep-dashboard.json"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "true\n");
}

}  // namespace
}  // namespace zeptest
