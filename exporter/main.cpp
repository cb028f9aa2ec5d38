// SPDX-License-Identifier: Apache-2.0
// zep_exporter: Prometheus asks it to probe a ZEP card; it logs into the
// card through libzep4 and answers the card's metrics.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "exporter/probe_child.h"
#include "exporter/server.h"

#ifndef ZEP_EXPORTER_VERSION
#define ZEP_EXPORTER_VERSION "unknown"
#endif

namespace {

using namespace zep::exporter;

// SIGHUP reloads; SIGTERM and SIGINT stop the server. Handled by a thread
// of their own, blocked everywhere else.
void signalLoop(ExporterServer &server, sigset_t set) {
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (signal == SIGHUP) {
      std::string error;
      (void)server.reload(error);
      continue;
    }
    server.stop();
    return;
  }
}

int serve(int argc, char **argv) {
  std::string error;
  const auto options = parseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "zep_exporter: %s\n%s", error.c_str(), usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("zep_exporter %s\n", ZEP_EXPORTER_VERSION);
    return 0;
  }
  auto config = loadConfig(options->configFile, error);
  if (!config) {
    logLine(error);
    return 1;
  }
  WebConfig web;
  if (!options->webConfigFile.empty()) {
    auto loaded = loadWebConfig(options->webConfigFile, error);
    if (!loaded) {
      logLine(error);
      return 1;
    }
    web = std::move(*loaded);
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  ExporterServer server(*options, std::move(web), std::move(*config));
  std::thread signals(signalLoop, std::ref(server), set);
  const bool ok = server.run();
  if (!ok) {
    // Wake the signal thread so it ends.
    pthread_kill(signals.native_handle(), SIGTERM);
  }
  signals.join();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  // The probe child's mode: started by the exporter itself, never by hand.
  if (argc == 2 && std::strcmp(argv[1], "--probe-child") == 0) {
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    return probeChildMain();
  }
  return serve(argc, argv);
}
