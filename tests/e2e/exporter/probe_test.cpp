// SPDX-License-Identifier: Apache-2.0
// zep_exporter's /probe against zepd cards: up, down, what it refuses, how
// many probes it runs at once, reloads and its own authentication.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <future>
#include <sstream>

#include <httplib.h>
#include <sys/stat.h>

#include "e2e/exporter/exporter_fixture.h"

namespace zeptest {
namespace {

// Drives zep_exporter over HTTP and judges it by the status code, the samples in the answer and
// its own counters on /metrics. A card that is down or refuses the login still gives 200 with
// zep_up 0; 400, 403 and 503 mean that no probe was run. Tests that read counters start an
// exporter of their own, so the counts begin afresh. Two small socket classes supply what a normal
// client cannot: a peer that never answers and requests that are never finished. promtool judges
// whether the text is valid for Prometheus.
Result promtoolCheck(const std::string &text) {
  RunOptions options;
  options.input = text;
  return run({"/usr/bin/promtool", "check", "metrics"}, options);
}

TEST(ExporterProbe, ACardUpThenDownWithOneLoginAndACountedNumberOfExchanges) {
  MonitoredCard card;
  Exporter exporter("modules:\n" + moduleYaml("default", card.passwordFile));
  const HttpAnswer up = httpGet(exporter.port(), "/probe?target=" + card.target());
  ASSERT_EQ(up.status, 200);
  EXPECT_EQ(sampleValue(up.body, "zep_up "), 1) << up.body << exporter.process().log();
  EXPECT_EQ(sampleValue(up.body, "zep_power_on "), 1);
  EXPECT_NE(up.body.find("zep_card_info{firmware=\"4.10 (Build 18)\",platform=\"Korva 4\""), std::string::npos);
  // The bound only shows that the sample is an absolute Unix time in seconds and not zero or a
  // number of days left.
  EXPECT_GT(sampleValue(up.body, "zep_certificate_not_after_timestamp_seconds "), 1.7e9);
  // The login and one exchange per firmware command; the identity reads
  // come with the login. docs/monitoring.md gives the same count.
  EXPECT_EQ(sampleValue(up.body, "zep_probe_round_trips "), 10);
  const Result checked = promtoolCheck(up.body);
  EXPECT_EQ(checked.status, 0) << up.body << checked.out << checked.err;
  // The card sees one session of the monitor login per probe.
  EXPECT_EQ(sampleValue(up.body, "zep_sessions_active "), 1);

  // The card stops while the exporter goes on, so the counters read at the end cover both probes:
  // 2 in all, 1 of them failed.
  card.zepd->stop();
  const HttpAnswer down = httpGet(exporter.port(), "/probe?target=" + card.target());
  EXPECT_EQ(down.status, 200);
  EXPECT_EQ(sampleValue(down.body, "zep_up "), 0) << down.body;
  EXPECT_FALSE(std::isnan(sampleValue(down.body, "zep_probe_duration_seconds ")));
  // Nothing of the earlier, successful probe may be repeated for a card that is down now.
  EXPECT_EQ(down.body.find("zep_card_info"), std::string::npos);
  const HttpAnswer self = httpGet(exporter.port(), "/metrics");
  EXPECT_EQ(sampleValue(self.body, "zep_exporter_probes_total{module=\"default\"} "), 2) << self.body;
  EXPECT_EQ(sampleValue(self.body, "zep_exporter_probe_failures_total{module=\"default\"} "), 1);
  EXPECT_EQ(promtoolCheck(self.body).status, 0) << self.body;
}

// Every collector against the real firmware of a card that takes the "-R"
// log forms and has board sensors, on the local card: no login, the same
// collectors.
TEST(ExporterProbe, EveryCollectorReadsAKorva3LocalCard) {
  Card card("korva3");
  // The three sel entries written here are the ones zep_sel_entries has to count below.
  ASSERT_EQ(card.zepd({"log", "fill", "--state", card.stateDir(), "--sel", "3", "--zeplog", "3"}).status, 0);
  // The card's sensors follow its clock: pinned, the board reads 36 C.
  ASSERT_EQ(card.zepd({"clock", "--state", card.stateDir(), "set", "1767225600"}).status, 0);
  // A local module names a state directory where the others give a user and a password file.
  Exporter exporter("modules:\n  here:\n    transport: local\n    state_dir: " + card.stateDir() + "\n");
  const std::string body = exporter.probe("localhost", "here");
  EXPECT_EQ(sampleValue(body, "zep_up "), 1) << body << exporter.process().log();
  for (const char *collector : {"system", "fans", "power", "board", "sel", "zeplog", "sessions", "certificate"}) {
    // A collector that left no sample gives NaN here and fails like one that reports 0.
    EXPECT_EQ(sampleValue(body, "zep_collector_success{collector=\"" + std::string(collector) + "\"} "), 1)
        << collector << "\n"
        << body;
  }
  EXPECT_EQ(sampleValue(body, "zep_sensor_value{name=\"ZEP Board Temp\",type=\"temperature\",unit=\"celsius\"} "), 36);
  // Exact comparison works for 10.8 because the printed text and the literal are turned into the
  // same double.
  EXPECT_EQ(sampleValue(body, "zep_sensor_threshold{name=\"ZEP 12V\",type=\"voltage\",level=\"lower_critical\"} "),
            10.8);
  EXPECT_EQ(sampleValue(body, "zep_sel_entries "), 3);
  EXPECT_GT(sampleValue(body, "zep_log_newest_entry_timestamp_seconds "), 1.7e9);
  EXPECT_EQ(promtoolCheck(body).status, 0) << body;
}

TEST(ExporterProbe, AWrongPasswordIsACardDownNotAnHttpError) {
  MonitoredCard card;
  // The card still has the old password; only the exporter's copy changes, so the login is really
  // tried and refused.
  writeFile(card.passwordFile, "not-the-password\n");
  Exporter exporter("modules:\n" + moduleYaml("default", card.passwordFile));
  const HttpAnswer a = httpGet(exporter.port(), "/probe?target=" + card.target());
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(sampleValue(a.body, "zep_up "), 0) << a.body;
  // The log may report the failed login but not the password that was tried.
  EXPECT_EQ(exporter.process().log().find("not-the-password"), std::string::npos);
}

TEST(ExporterProbe, HostileQueriesAreRefusedBeforeAnyProbe) {
  MonitoredCard card;
  Exporter exporter("modules:\n" + moduleYaml("default", card.passwordFile));
  struct Case {
    std::string query;
    int status;
  };
  // The escapes put a line feed, a zero byte and slashes into the decoded values. 99999 is above
  // the highest port, 65535, and the 5000 letters test the length of a target.
  const Case cases[] = {
      {"/probe", 400},
      {"/probe?target=", 400},
      {"/probe?target=" + card.target() + "&module=nope", 400},
      {"/probe?target=" + card.target() + "&module=%0a", 400},
      {"/probe?target=127.0.0.1%0a:1", 400},
      {"/probe?target=127.0.0.1%00", 400},
      {"/probe?target=127.0.0.1:99999", 400},
      {"/probe?target=" + std::string(5000, 'a'), 400},
      {"/probe?target=..%2f..%2fetc", 400},
      {"/nothing", 404},
  };
  for (const Case &c : cases) EXPECT_EQ(httpGet(exporter.port(), c.query).status, c.status) << c.query;
  const HttpAnswer self = httpGet(exporter.port(), "/metrics");
  // NaN means that the module has no counter sample at all: none of the queries above was counted
  // as a probe.
  EXPECT_TRUE(std::isnan(sampleValue(self.body, "zep_exporter_probes_total{module=\"default\"} "))) << self.body;
}

// A module with targets probes those and nothing else: not another
// loopback address, not another port of the card's host.
TEST(ExporterProbe, AModulesTargetsAreTheOnlyOnesProbed) {
  MonitoredCard card;
  MonitoredCard other;
  Exporter exporter("modules:\n" +
                    moduleYaml("default", card.passwordFile, "    targets: [\"" + card.target() + "\"]\n"));
  const HttpAnswer allowed = httpGet(exporter.port(), "/probe?target=" + card.target());
  EXPECT_EQ(allowed.status, 200);
  EXPECT_EQ(sampleValue(allowed.body, "zep_up "), 1) << allowed.body << exporter.process().log();
  // Keeps the colon, so the port can be appended to another host name. "localhost" with the card's
  // own port is refused too: the target has to be written as the list has it.
  const std::string port = card.target().substr(card.target().rfind(':'));
  for (const std::string &target :
       {other.target(), "127.0.0.2" + port, "localhost" + port, std::string("127.0.0.1:22")}) {
    const HttpAnswer refused = httpGet(exporter.port(), "/probe?target=" + target);
    EXPECT_EQ(refused.status, 403) << target << "\n" << refused.body;
    EXPECT_EQ(refused.body, "target not in module default's targets\n");
  }
  const HttpAnswer self = httpGet(exporter.port(), "/metrics");
  // Only the allowed request was counted; the four refused ones never became probes.
  EXPECT_EQ(sampleValue(self.body, "zep_exporter_probes_total{module=\"default\"} "), 1) << self.body;
}

// A listener that never accepts: a card whose handshake never ends.
class SilentListener {
 public:
  SilentListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // The port in the address is 0, so the kernel picks one, and getsockname below finds out
    // which.
    bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // The kernel completes connections into this queue without any accept. A client therefore
    // connects at once and then waits for bytes that never come, which a closed port would not
    // bring about.
    listen(fd_, 16);
    getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &length);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { close(fd_); }
  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

TEST(ExporterProbe, ProbesBeyondTheBoundAre503AndAHungCardCostsOnlyItsTimeout) {
  MonitoredCard card;
  SilentListener silent;
  // With room for one probe, the hung one alone fills the bound. Its module allows 3 seconds,
  // which leaves time for the checks made while it runs.
  Exporter exporter("modules:\n" + moduleYaml("default", card.passwordFile) +
                        "  slow:\n    user: monitor\n    password_file: " + card.passwordFile + "\n    timeout: 3\n",
                    {"--web.max-probes", "1"});
  // Runs in a thread of its own because the request blocks until the module's timeout ends it.
  auto hung = std::async(std::launch::async,
                         [&] { return httpGet(exporter.port(), "/probe?target=" + silent.target() + "&module=slow"); });
  // Waits until the hung probe is counted as running; otherwise the next request could take the
  // only place itself. It also shows that /metrics is answered while that place is taken.
  ASSERT_TRUE(waitFor(
      [&] { return sampleValue(httpGet(exporter.port(), "/metrics").body, "zep_exporter_probes_running ") == 1; }, 3));
  // The card is up and the query is valid, so 503 can only come from the bound.
  EXPECT_EQ(httpGet(exporter.port(), "/probe?target=" + card.target()).status, 503);
  const HttpAnswer first = hung.get();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(sampleValue(first.body, "zep_up "), 0) << first.body;
  // The module's 3 seconds plus some room for a slow machine.
  EXPECT_LT(sampleValue(first.body, "zep_probe_duration_seconds "), 4.5);
  // The same query as the refused one now succeeds, so the timed-out probe gave its place back.
  EXPECT_EQ(sampleValue(httpGet(exporter.port(), "/probe?target=" + card.target()).body, "zep_up "), 1);
  EXPECT_GE(sampleValue(httpGet(exporter.port(), "/metrics").body, "zep_exporter_probes_rejected_total "), 1);
}

// Clients that connect and never send a request hold no thread for long:
// with 400 of them connected, a probe is still answered well within a
// scrape's time (before, it waited 46 s for their read time-outs).
TEST(ExporterProbe, IdleConnectionsDoNotStarveProbes) {
  MonitoredCard card;
  Exporter exporter("modules:\n" + moduleYaml("default", card.passwordFile));
  std::vector<int> idle;
  for (int i = 0; i < 400; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(exporter.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connections that fail are closed and left out; the test goes on with those that were made.
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
      idle.push_back(fd);
    else
      close(fd);
  }
  httplib::Client client("127.0.0.1", exporter.port());
  // These 8 seconds are the limit under test: a later answer leaves r without a response.
  client.set_read_timeout(8);
  const auto r = client.Get(("/probe?target=" + card.target()).c_str());
  // Closed before the ASSERT, which returns from the test at once when it fails and would leave
  // the descriptors open.
  for (int fd : idle) close(fd);
  ASSERT_TRUE(r);
  EXPECT_EQ(sampleValue(r->body, "zep_up "), 1);
}

// A raw connection to the exporter, closed when it goes.
class RawHttp {
 public:
  explicit RawHttp(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The result is kept for the test to assert on, since a constructor has no value to return.
    connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
  }
  ~RawHttp() { close(fd_); }
  RawHttp(const RawHttp &) = delete;
  RawHttp &operator=(const RawHttp &) = delete;
  bool connected() const { return connected_; }
  bool send(const std::string &bytes) const {
    // Without MSG_NOSIGNAL, writing to a connection the exporter has closed would raise SIGPIPE
    // and end the whole test program. With it the call fails and gives false, as does a send that
    // takes only part of the bytes.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // What the exporter sends until it closes, or 5 s pass.
  std::string answer() const {
    std::string text;
    char buffer[4096];
    pollfd p{fd_, POLLIN, 0};
    // The 5000 ms start again with each piece received.
    while (poll(&p, 1, 5000) > 0) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      // 0 is the exporter closing its side and a negative value an error; both end the answer, and
      // what was read so far is returned.
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  // The exporter answered or closed: something, or the end, is there to read.
  bool ended() const {
    pollfd p{fd_, POLLIN, 0};
    // A wait of 0 only asks and never blocks. A closed connection counts as readable, so an end
    // without any bytes is seen too.
    return poll(&p, 1, 0) > 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// A request is bounded as a whole: a client that sends headers without end
// grew the exporter by 1.2 GB in 8 s, and one that trickles a byte at a
// time held a thread for as long as it went on.
TEST(ExporterProbe, ARequestIsBoundedInBytesAndTimeWhateverItsPace) {
  // No card is needed: only /metrics is asked for, and the state directory is never read by a
  // probe.
  Exporter exporter("modules:\n  here:\n    transport: local\n    state_dir: /nonexistent\n");
  const struct {
    const char *name;
    std::string chunk;
    int pauseMs;
  } cases[] = {
      {"headers without end", std::string("X-A: ") + std::string(8000, 'a') + "\r\n", 0},
      {"a byte at a time", "X", 100},
  };
  for (const auto &c : cases) {
    RawHttp raw(exporter.port());
    ASSERT_TRUE(raw.connected());
    // The empty line that would end the headers is left out, so whatever follows still belongs to
    // the same request.
    ASSERT_TRUE(raw.send("GET /metrics HTTP/1.1\r\nHost: x\r\n"));
    std::size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    bool ended = false;
    // Three ways out: the exporter ends the request, 64 MiB are sent or 8 seconds pass. At 100 ms
    // a byte the slow case sends about 80 bytes, so only a limit on time can end it; the fast case
    // tests the limit on size.
    while (!ended && sent < (64u << 20) && std::chrono::steady_clock::now() < deadline) {
      ended = raw.ended() || !raw.send(c.chunk);
      sent += c.chunk.size();
      if (c.pauseMs > 0) usleep(static_cast<useconds_t>(c.pauseMs) * 1000);
    }
    EXPECT_TRUE(ended) << c.name << ": " << sent << " bytes sent and the request still read";
    // `sent` counts what was handed to the kernel, which can be more than the exporter has read.
    EXPECT_LT(sent, 16u << 20) << c.name;
  }
  // The exporter must still serve others after both of these requests.
  EXPECT_EQ(httpGet(exporter.port(), "/metrics").status, 200);
}

TEST(ExporterProbe, PrometheusScrapeTimeoutCapsTheModulesTimeout) {
  MonitoredCard card;
  SilentListener silent;
  Exporter exporter("modules:\n  default:\n    user: monitor\n    password_file: " + card.passwordFile +
                    "\n    timeout: 30\n");
  httplib::Client client("127.0.0.1", exporter.port());
  // Shorter than the module's 30 seconds: without the cap this client would give up first and r
  // would hold no response.
  client.set_read_timeout(20);
  // httpGet can add only an Authorization header, so the request is made with a client of its own.
  const auto r = client.Get(("/probe?target=" + silent.target()).c_str(),
                            httplib::Headers{{"X-Prometheus-Scrape-Timeout-Seconds", "1.5"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(sampleValue(r->body, "zep_up "), 0);
  EXPECT_LT(sampleValue(r->body, "zep_probe_duration_seconds "), 2) << r->body;
}

TEST(ExporterReload, ABadFileKeepsTheOldConfigurationAndSaysWhy) {
  MonitoredCard card;
  Exporter exporter("modules:\n" + moduleYaml("default", card.passwordFile));
  // Valid YAML with a key the exporter refuses, so this tests the check of the contents and not
  // the parser.
  writeFile(exporter.configFile(), "modules:\n  default:\n    user: monitor\n    password: secret\n");
  const HttpAnswer bad = httpPost(exporter.port(), "/-/reload");
  EXPECT_EQ(bad.status, 500);
  EXPECT_NE(bad.body.find("give password_file, never the password"), std::string::npos) << bad.body;
  EXPECT_NE(exporter.process().log().find("the configuration in use is kept"), std::string::npos);
  // A probe with the module from before the reload still works.
  EXPECT_EQ(sampleValue(exporter.probe(card.target()), "zep_up "), 1);
  EXPECT_EQ(sampleValue(httpGet(exporter.port(), "/metrics").body, "zep_exporter_config_last_reload_successful "), 0);

  writeFile(exporter.configFile(), "modules:\n" + moduleYaml("rack2", card.passwordFile));
  // A signal brings no answer as the POST does, so the test polls until the new module can be
  // probed.
  exporter.process().signal(SIGHUP);
  EXPECT_TRUE(waitFor([&] { return sampleValue(exporter.probe(card.target(), "rack2"), "zep_up ") == 1; }, 10));
  // The new file replaces the old one as a whole: a module it does not name is gone.
  EXPECT_EQ(httpGet(exporter.port(), "/probe?target=" + card.target() + "&module=default").status, 400);
  EXPECT_EQ(httpPost(exporter.port(), "/-/reload").status, 200);
}

// "curl -X POST URL" sends no Content-Length; the reload answered a bare 400.
TEST(ExporterReload, APostWithoutALengthReloads) {
  MonitoredCard card;
  Exporter exporter("modules:\n" + moduleYaml("default", card.passwordFile));
  RawHttp raw(exporter.port());
  ASSERT_TRUE(raw.connected());
  // Written by hand because an HTTP library may add the length itself. "Connection: close" makes
  // the exporter end the connection, so answer() does not have to wait out its 5 seconds.
  ASSERT_TRUE(raw.send("POST /-/reload HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  const std::string answer = raw.answer();
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer;
  // The blank line is part of the pattern, so the text has to be the start of the body.
  EXPECT_NE(answer.find("\r\n\r\nconfiguration reloaded\n"), std::string::npos) << answer;
}

TEST(ExporterWeb, BasicAuthGuardsEveryPath) {
  MonitoredCard card;
  TempDir dir;
  const std::string pass = dir.file("web.pass");
  writeFile(pass, "scrape-me\n");
  chmod(pass.c_str(), 0600);
  writeFile(dir.file("web.yml"), "basic_auth:\n  user: prom\n  password_file: " + pass + "\n");
  Exporter exporter("modules:\n" + moduleYaml("default", card.passwordFile),
                    {"--web.config.file", dir.file("web.yml")});
  EXPECT_EQ(httpGet(exporter.port(), "/metrics").status, 401);
  EXPECT_EQ(httpGet(exporter.port(), "/probe?target=" + card.target()).status, 401);
  EXPECT_EQ(httpPost(exporter.port(), "/-/reload").status, 401);
  // The wrong password has the right length and differs in its last character only, so a
  // comparison that stops early would let it in.
  EXPECT_EQ(httpGet(exporter.port(), "/metrics", "Basic cHJvbTpzY3JhcGUtbWY=").status, 401);  // prom:scrape-mf
  EXPECT_EQ(httpGet(exporter.port(), "/metrics", "Basic cHJvbTpzY3JhcGUtbWU=").status, 200);  // prom:scrape-me
}

TEST(ExporterWeb, ServesTlsWhenConfigured) {
  MonitoredCard card;
  TempDir dir;
  const Result made = run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                           "/CN=127.0.0.1", "-keyout", dir.file("key.pem"), "-out", dir.file("cert.pem")});
  ASSERT_EQ(made.status, 0) << made.err;
  writeFile(dir.file("web.yml"),
            "tls_server_config:\n  cert_file: " + dir.file("cert.pem") + "\n  key_file: " + dir.file("key.pem") + "\n");
  writeFile(dir.file("c.yml"), "modules:\n" + moduleYaml("default", card.passwordFile));
  const int port = freePort();
  // Started without the Exporter class, whose constructor waits for an answer over plain HTTP.
  Background exporter({binPath("zep_exporter"), "--config.file", dir.file("c.yml"), "--web.listen-address",
                       "127.0.0.1:" + std::to_string(port), "--web.config.file", dir.file("web.yml")},
                      dir.file("log"));
  httplib::SSLClient client("127.0.0.1", port);
  // The certificate was signed with its own key just now, so no authority vouches for it.
  client.enable_server_certificate_verification(false);
  client.set_connection_timeout(2);
  bool served = waitFor(
      [&] {
        // Until the exporter listens, r holds no response; it is tested before anything is read
        // from it.
        const auto r = client.Get("/metrics");
        return r && r->status == 200 && r->body.find("zep_exporter_build_info") != std::string::npos;
      },
      10);
  EXPECT_TRUE(served) << exporter.log();
  // The same port must not hand out the metrics to a client that speaks plain HTTP.
  EXPECT_NE(httpGet(port, "/metrics").status, 200);
}

TEST(ExporterWeb, RefusesToStartOnAReadablePasswordFileAndGivesUsage) {
  MonitoredCard card;
  TempDir dir;
  writeFile(dir.file("c.yml"), "modules:\n" + moduleYaml("default", card.passwordFile));
  // The mode is widened only after the fixture has set it to 0600. run gives a status only when
  // the program ends, so the exporter has to stop by itself here.
  chmod(card.passwordFile.c_str(), 0644);
  const Result r = run({binPath("zep_exporter"), "--config.file", dir.file("c.yml")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("may be read by others"), std::string::npos) << r.err;
  const Result help = run({binPath("zep_exporter"), "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--web.listen-address HOST:PORT"), std::string::npos);
  // Each option's help stands apart from it, in one column.
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  --", 0) != 0) continue;
    // Columns 32 and 33 have to be blank and column 34 is where the help text starts, so an
    // option's own text must end before column 32.
    EXPECT_EQ(line.substr(32, 2), "  ") << line;
    EXPECT_NE(line[34], ' ') << line;
  }
  const Result none = run({binPath("zep_exporter"), "--config.file", dir.file("none.yml")});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("none.yml: No such file or directory (name the modules' file with --config.file)"),
            std::string::npos)
      << none.err;
  EXPECT_EQ(run({binPath("zep_exporter"), "--version"}).out, "zep_exporter " ZEPCTL_TEST_VERSION "\n");
  // A wrong option gives 2, while a file that cannot be used gives 1 as above.
  EXPECT_EQ(run({binPath("zep_exporter"), "--bogus"}).status, 2);
}

}  // namespace
}  // namespace zeptest
