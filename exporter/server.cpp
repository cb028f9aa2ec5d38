// SPDX-License-Identifier: Apache-2.0
#include "exporter/server.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "exporter/bounded_server.h"
#include "exporter/exposition.h"
#include "exporter/probe_runner.h"
#include "exporter/target.h"

namespace zep::exporter {
namespace {

constexpr const char *kTextFormat = "text/plain; version=0.0.4; charset=utf-8";
// Left of Prometheus's scrape timeout for the answer to reach it.
constexpr double kScrapeMargin = 0.5;
constexpr double kShortestTimeout = 0.1;
// Threads beyond the probes' and the time a request may take to arrive.
constexpr int kSpareThreads = 128;
constexpr int kRequestSeconds = 1;

double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// The probe's deadline: the module's, or less when Prometheus waits less.
double probeTimeout(const Module &module, const httplib::Request &request) {
  double timeout = module.timeoutSeconds;
  if (request.has_header("X-Prometheus-Scrape-Timeout-Seconds")) {
    const std::string header = request.get_header_value("X-Prometheus-Scrape-Timeout-Seconds");
    char *end = nullptr;
    const double scrape = std::strtod(header.c_str(), &end);
    if (end != header.c_str() && *end == '\0' && scrape > 0 && scrape - kScrapeMargin < timeout) {
      timeout = scrape - kScrapeMargin;
    }
  }
  return timeout < kShortestTimeout ? kShortestTimeout : timeout;
}

ProbeRequest requestFor(const Module &module, const Target &target) {
  ProbeRequest r;
  r.transport = module.transport;
  r.host = target.host;
  r.port = target.port >= 0 ? target.port : module.port;
  r.user = module.user;
  r.passwordFile = module.passwordFile;
  r.collectors = module.collectors;
  return r;
}

ProbeEnvironment environmentFor(const Module &module) {
  ProbeEnvironment env;
  if (!module.caFile.empty()) env.extra.push_back("ZEP_CA_FILE=" + module.caFile);
  env.extra.push_back(std::string("ZEP_INSECURE=") + (module.insecure ? "1" : "0"));
  if (module.transport == TransportKind::local && !module.stateDir.empty()) {
    env.extra.push_back("ZEP_LOCAL_STATE=" + module.stateDir);
  }
  return env;
}

std::string probeText(const ProbeResult &result) {
  Exposition out;
  out.family("zep_up", MetricType::gauge, "1 when the card answered the probe's login and requests.");
  out.sample("zep_up", {}, result.up ? 1 : 0);
  out.family("zep_probe_duration_seconds", MetricType::gauge, "How long the probe took.");
  out.sample("zep_probe_duration_seconds", {}, result.seconds);
  if (result.roundTrips >= 0) {
    out.family("zep_probe_round_trips", MetricType::gauge, "Exchanges the probe had with the card, login included.");
    out.sample("zep_probe_round_trips", {}, static_cast<double>(result.roundTrips));
  }
  return out.text() + (result.up ? result.metrics : "");
}

// Holds one of the probe slots for as long as it lives.
class Slot {
 public:
  Slot(std::atomic<int> &running, int limit) : running_(running), held_(++running_ <= limit) {}
  ~Slot() { --running_; }
  Slot(const Slot &) = delete;
  Slot &operator=(const Slot &) = delete;
  bool held() const { return held_; }

 private:
  std::atomic<int> &running_;
  bool held_;
};

}  // namespace

void logLine(const std::string &text) {
  std::string line = text;
  for (char &c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  std::fprintf(stderr, "zep_exporter: %s\n", line.c_str());
}

ExporterServer::ExporterServer(Options options, WebConfig web, Config config)
    : options_(std::move(options)), web_(std::move(web)), config_(std::make_shared<const Config>(std::move(config))) {
  if (!web_.certFile.empty()) {
    http_ = std::make_unique<BoundedSslServer>(web_.certFile.c_str(), web_.keyFile.c_str());
  } else {
    http_ = std::make_unique<BoundedServer>();
  }
  // Room for every probe allowed and for the requests beyond them that are
  // answered 503 at once. A client that connects and sends nothing holds a
  // thread until the read time-out: many threads and a short time-out keep
  // a crowd of such connections from holding Prometheus's probes for long.
  const int threads = options_.maxProbes + kSpareThreads;
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http_->set_payload_max_length(64 * 1024);
  http_->set_read_timeout(kRequestSeconds, 0);
  http_->set_keep_alive_timeout(kRequestSeconds);
  self_.reload(true, now());
  routes();
}

ExporterServer::~ExporterServer() = default;

std::shared_ptr<const Config> ExporterServer::config() const {
  std::lock_guard lock(configMutex_);
  return config_;
}

bool ExporterServer::reload(std::string &error) {
  auto loaded = loadConfig(options_.configFile, error);
  self_.reload(loaded.has_value(), now());
  if (!loaded) {
    logLine("reload failed, the configuration in use is kept: " + error);
    return false;
  }
  {
    std::lock_guard lock(configMutex_);
    config_ = std::make_shared<const Config>(std::move(*loaded));
  }
  logLine("configuration reloaded from " + options_.configFile);
  return true;
}

void ExporterServer::answerReload(httplib::Response &res) {
  std::string error;
  if (reload(error)) {
    res.set_content("configuration reloaded\n", "text/plain");
  } else {
    res.status = 500;
    res.set_content("reload failed, the configuration in use is kept: " + error + "\n", "text/plain");
  }
}

void ExporterServer::routes() {
  http_->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
    if (authorised(web_, req.get_header_value("Authorization"))) {
      // "curl -X POST" sends no length: cpp-httplib would wait for a body
      // until the connection ends and answer 400. Such a request has none.
      if (req.method != "POST" || req.path != "/-/reload" || req.has_header("Content-Length") ||
          req.has_header("Transfer-Encoding")) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      answerReload(res);
      return httplib::Server::HandlerResponse::Handled;
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"zep_exporter\"");
    res.set_content("Unauthorized\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  http_->Get("/", [](const httplib::Request &, httplib::Response &res) {
    res.set_content("zep_exporter: /metrics, /probe?target=HOST[:PORT]&module=NAME\n", "text/plain");
  });
  http_->Get("/metrics", [this](const httplib::Request &, httplib::Response &res) {
    res.set_content(self_.text(running_.load()), kTextFormat);
  });
  http_->Post("/-/reload", [this](const httplib::Request &, httplib::Response &res) { answerReload(res); });
  http_->Get("/probe", [this](const httplib::Request &req, httplib::Response &res) {
    auto refuse = [&](int status, const std::string &why) {
      res.status = status;
      res.set_content(why + "\n", "text/plain");
    };
    std::string error;
    const auto target = parseTarget(req.get_param_value("target"), error);
    if (!target) return refuse(400, error);
    const std::string moduleName = req.has_param("module") ? req.get_param_value("module") : "default";
    const std::shared_ptr<const Config> config = this->config();
    const auto module = validModuleName(moduleName) ? config->modules.find(moduleName) : config->modules.end();
    if (module == config->modules.end()) return refuse(400, "unknown module");
    if (!targetAllowed(module->second, *target))
      return refuse(403, "target not in module " + moduleName + "'s targets");
    Slot slot(running_, options_.maxProbes);
    if (!slot.held()) {
      self_.rejected();
      return refuse(503, "too many probes running");
    }
    const ProbeResult result = runProbe(requestFor(module->second, *target), environmentFor(module->second),
                                        probeTimeout(module->second, req));
    self_.probe(moduleName, result.up, result.seconds);
    if (!result.up) logLine("probe of " + target->host + " (module " + moduleName + ") failed: " + result.error);
    res.set_content(probeText(result), kTextFormat);
  });
}

bool ExporterServer::run() {
  std::string host;
  int port = 0;
  splitListenAddress(options_.listenAddress, host, port);
  if (!http_->is_valid()) {
    logLine("cannot set up TLS with " + web_.certFile + " and " + web_.keyFile);
    return false;
  }
  if (!http_->bind_to_port(host.c_str(), port)) {
    logLine("cannot listen on " + options_.listenAddress);
    return false;
  }
  logLine("listening on " + options_.listenAddress);
  return http_->listen_after_bind();
}

void ExporterServer::stop() { http_->stop(); }

}  // namespace zep::exporter
