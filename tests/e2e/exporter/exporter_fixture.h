// SPDX-License-Identifier: Apache-2.0
// The exporter, Prometheus and cards as child processes of a test, each
// stopped with SIGTERM (then SIGKILL) when its object goes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/remote/remote_fixture.h"
#include "support/process.h"

namespace zeptest {

class Background {
 public:
  Background(std::vector<std::string> argv, const std::string &logFile);
  ~Background();
  Background(const Background &) = delete;
  Background &operator=(const Background &) = delete;
  pid_t pid() const { return pid_; }
  void signal(int number) const;
  std::string log() const { return readFile(logFile_); }

 private:
  std::string logFile_;
  pid_t pid_ = -1;
};

// A loopback port nobody listens on now.
int freePort();

// True once `check` holds, false when `seconds` passed first.
bool waitFor(const std::function<bool()> &check, double seconds);

struct HttpAnswer {
  int status = -1;  // -1: no answer
  std::string body;
};
HttpAnswer httpGet(int port, const std::string &path, const std::string &authorization = "");
HttpAnswer httpPost(int port, const std::string &path);

// A card served by zepd with a "monitor" login whose password is in the
// card's directory, mode 0600.
struct MonitoredCard {
  explicit MonitoredCard(const std::string &platform = "korva4");
  Card card;
  std::string passwordFile;
  std::unique_ptr<Zepd> zepd;
  std::string target() const { return zepd->address(); }
};

// zep_exporter on a free port with the configuration `yaml`.
class Exporter {
 public:
  explicit Exporter(const std::string &yaml, const std::vector<std::string> &extra = {});
  int port() const { return port_; }
  std::string configFile() const { return dir_.file("zep_exporter.yml"); }
  const Background &process() const { return *process_; }
  std::string probe(const std::string &target, const std::string &module = "default") const;

 private:
  TempDir dir_;
  int port_;
  std::unique_ptr<Background> process_;
};

// The module every test starts from: the monitor login, the card's key
// pinned on first use in the exporter's own HOME.
std::string moduleYaml(const std::string &name, const std::string &passwordFile, const std::string &more = "");

// The value of the sample `line` starts with, or NaN.
double sampleValue(const std::string &exposition, const std::string &line);

}  // namespace zeptest
