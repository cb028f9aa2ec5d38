// SPDX-License-Identifier: Apache-2.0
#include "e2e/exporter/exporter_fixture.h"

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace zeptest {

// Starts the exporter tests' child processes and talks HTTP to them over loopback. An Exporter
// takes a port from freePort, starts its child and polls it until it answers, so it is ready for
// use once constructed. Failing to start is thrown as an exception, while a request without an
// answer comes back with status -1.
Background::Background(std::vector<std::string> argv, const std::string &logFile)
    : logFile_(logFile), pid_(spawnLogged(std::move(argv), logFile, true)) {}

Background::~Background() {
  if (pid_ > 0) (void)stopChild(pid_, 5000);
}

void Background::signal(int number) const { kill(pid_, number); }

int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // The address asks for port 0, which lets the kernel choose a free one; getsockname then reads
  // back which it was.
  if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

bool waitFor(const std::function<bool()> &check, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One more look after the deadline: what came true during the last sleep still counts, and the
  // check runs at least once even for 0 seconds.
  return check();
}

namespace {
HttpAnswer answer(const httplib::Result &r) {
  if (!r) return {};
  return {r->status, r->body};
}
}  // namespace

HttpAnswer httpGet(int port, const std::string &path, const std::string &authorization) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  // Longer than the 5 seconds moduleYaml sets, so a probe that runs into its own limit can still
  // deliver its answer.
  client.set_read_timeout(20);
  httplib::Headers headers;
  if (!authorization.empty()) headers.emplace("Authorization", authorization);
  return answer(client.Get(path.c_str(), headers));
}

HttpAnswer httpPost(int port, const std::string &path) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  client.set_read_timeout(20);
  return answer(client.Post(path.c_str(), "", "text/plain"));
}

MonitoredCard::MonitoredCard(const std::string &platform) : card(platform) {
  // The login is stored before zepd starts to serve the card.
  setUser(card, "monitor", "watching-1", "0x001");
  passwordFile = card.file("monitor.pass");
  writeFile(passwordFile, "watching-1\n");
  chmod(passwordFile.c_str(), 0600);
  zepd = std::make_unique<Zepd>(card);
}

std::string moduleYaml(const std::string &name, const std::string &passwordFile, const std::string &more) {
  // `more` is appended as it is, so it has to bring whole lines, indented by four spaces, to
  // belong to the same module.
  return "  " + name + ":\n    user: monitor\n    password_file: " + passwordFile + "\n    timeout: 5\n" + more;
}

Exporter::Exporter(const std::string &yaml, const std::vector<std::string> &extra) : port_(freePort()) {
  writeFile(configFile(), yaml);
  std::vector<std::string> argv = {binPath("zep_exporter"), "--config.file", configFile(), "--web.listen-address",
                                   "127.0.0.1:" + std::to_string(port_)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  // The cards' keys are pinned in the exporter's HOME, a directory of its own.
  setenv("HOME", dir_.path().c_str(), 1);
  // The child's log lies in dir_. Members are destroyed in reverse order, so process_ stops the
  // child before dir_ goes.
  process_ = std::make_unique<Background>(argv, dir_.file("log"));
  // Whatever the status is, even 401 or 404, it shows that the exporter is listening.
  if (!waitFor([&] { return httpGet(port_, "/").status != -1; }, 10)) {
    throw std::runtime_error("zep_exporter did not start: " + process_->log());
  }
}

std::string Exporter::probe(const std::string &target, const std::string &module) const {
  return httpGet(port_, "/probe?target=" + target + "&module=" + module).body;
}

double sampleValue(const std::string &exposition, const std::string &line) {
  std::size_t at = 0;
  while ((at = exposition.find(line, at)) != std::string::npos) {
    // A match counts only at the start of a line. In "# HELP zep_up x" the name is found at offset
    // 7 after a space and is passed over; "zep_up 1" on a line of its own gives 1. Callers end
    // `line` with a space, so a longer metric name does not match.
    if (at == 0 || exposition[at - 1] == '\n') return std::strtod(exposition.c_str() + at + line.size(), nullptr);
    at += line.size();
  }
  // NaN equals nothing, so EXPECT_EQ on an absent sample fails; absence itself is tested with
  // isnan.
  return std::nan("");
}

}  // namespace zeptest
