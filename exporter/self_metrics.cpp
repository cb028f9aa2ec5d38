// SPDX-License-Identifier: Apache-2.0
#include "exporter/self_metrics.h"

#include "exporter/exposition.h"

#ifndef ZEP_EXPORTER_VERSION
#define ZEP_EXPORTER_VERSION "unknown"
#endif

namespace zep::exporter {

void SelfMetrics::probe(const std::string &module, bool up, double seconds) {
  std::lock_guard lock(mutex_);
  PerModule &m = modules_[module];
  m.probes += 1;
  m.failures += up ? 0 : 1;
  m.secondsSum += seconds;
}

void SelfMetrics::rejected() {
  std::lock_guard lock(mutex_);
  rejected_ += 1;
}

void SelfMetrics::reload(bool ok, double when) {
  std::lock_guard lock(mutex_);
  lastReloadOk_ = ok;
  if (ok) lastReloadSuccess_ = when;
}

std::string SelfMetrics::text(int running) const {
  std::lock_guard lock(mutex_);
  Exposition out;
  out.family("zep_exporter_build_info", MetricType::gauge, "The exporter's version; always 1.");
  out.sample("zep_exporter_build_info", {{"version", ZEP_EXPORTER_VERSION}}, 1);
  out.family("zep_exporter_probes_total", MetricType::counter, "Probes run, by module.");
  out.family("zep_exporter_probe_failures_total", MetricType::counter, "Probes whose card was not up, by module.");
  out.family("zep_exporter_probe_duration_seconds", MetricType::summary, "Time the probes took, by module.");
  for (const auto &[name, m] : modules_) {
    const Labels labels = {{"module", name}};
    out.sample("zep_exporter_probes_total", labels, m.probes);
    out.sample("zep_exporter_probe_failures_total", labels, m.failures);
    out.sample("zep_exporter_probe_duration_seconds", labels, m.secondsSum, "_sum");
    out.sample("zep_exporter_probe_duration_seconds", labels, m.probes, "_count");
  }
  out.family("zep_exporter_probes_running", MetricType::gauge, "Probes in flight.");
  out.sample("zep_exporter_probes_running", {}, running);
  out.family("zep_exporter_probes_rejected_total", MetricType::counter,
             "Probes refused because as many as allowed were running.");
  out.sample("zep_exporter_probes_rejected_total", {}, rejected_);
  out.family("zep_exporter_config_last_reload_successful", MetricType::gauge,
             "1 when the last load of the configuration file succeeded.");
  out.sample("zep_exporter_config_last_reload_successful", {}, lastReloadOk_ ? 1 : 0);
  out.family("zep_exporter_config_last_reload_success_timestamp_seconds", MetricType::gauge,
             "Time of the last successful load of the configuration file.");
  out.sample("zep_exporter_config_last_reload_success_timestamp_seconds", {}, lastReloadSuccess_);
  return out.text();
}

}  // namespace zep::exporter
