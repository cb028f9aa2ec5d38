// SPDX-License-Identifier: Apache-2.0
// The exporter's HTTP endpoint: /metrics, /probe, /-/reload.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "exporter/config.h"
#include "exporter/options.h"
#include "exporter/self_metrics.h"
#include "exporter/web_config.h"

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace zep::exporter {

class ExporterServer {
 public:
  ExporterServer(Options options, WebConfig web, Config config);
  ~ExporterServer();
  // Listens until stop(); false (with the reason logged) when it cannot.
  bool run();
  void stop();
  // Reads the configuration file again; a bad file keeps the old one.
  // True, or false with the reason in `error`.
  bool reload(std::string &error);

 private:
  void routes();
  // The answer to POST /-/reload, the reload done.
  void answerReload(httplib::Response &res);
  std::shared_ptr<const Config> config() const;

  Options options_;
  WebConfig web_;
  mutable std::mutex configMutex_;
  std::shared_ptr<const Config> config_;
  SelfMetrics self_;
  std::atomic<int> running_{0};
  std::unique_ptr<httplib::Server> http_;
};

// One line on standard error, control characters shown as '?'.
void logLine(const std::string &text);

}  // namespace zep::exporter
