// SPDX-License-Identifier: Apache-2.0
// The configuration file: what is taken, what is refused and why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "exporter/config.h"
#include "exporter/web_config.h"
#include "support/process.h"

namespace zep::exporter {
namespace {

// Writes YAML into a temporary directory, runs it through loadConfig or loadWebConfig, and checks
// either the values that come back or a piece of the error text. SetUp gives each test its own
// password file, whose path the tests splice into their YAML. The target test carries the loaded
// module on to parseTarget and targetAllowed, and the basic auth test passes the loaded web
// settings to authorised. File modes and FIFOs matter as much as the text, since the loaders judge
// the files a configuration names as well as its keys.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    password = dir.file("pw");
    // The newline is no part of the password: BasicAuthComparesUserAndPassword gets in with
    // secret123 alone.
    zeptest::writeFile(password, "secret123\n");
    // Set explicitly so that the umask has no say: a group read bit alone makes the loader refuse
    // the file, and the tests that expect a module to load would fail.
    chmod(password.c_str(), 0600);
  }
  // A refusal comes back as an empty optional with the reason in error. Every call reuses the name
  // c.yml, so a test has one such configuration at a time.
  std::optional<Config> load(const std::string &yaml, std::string &error) {
    zeptest::writeFile(dir.file("c.yml"), yaml);
    return loadConfig(dir.file("c.yml"), error);
  }
  zeptest::TempDir dir;
  std::string password;
};

TEST_F(ConfigTest, AModuleWithEveryKey) {
  std::string error;
  // The second module gives neither user nor password_file and still loads because its transport
  // is local; without that key the same omission is refused in RefusalsSayWhereAndWhy.
  const auto config = load("modules:\n  rack:\n    user: monitor\n    password_file: " + password +
                               "\n    port: 5871\n    timeout: 2.5\n    collectors: [system, sel]\n"
                               "    insecure: true\n  here:\n    transport: local\n    state_dir: /tmp/x\n",
                           error);
  ASSERT_TRUE(config) << error;
  const Module &m = config->modules.at("rack");
  EXPECT_EQ(m.user, "monitor");
  EXPECT_EQ(m.port, 5871);
  EXPECT_DOUBLE_EQ(m.timeoutSeconds, 2.5);
  EXPECT_EQ(m.collectors, (std::vector<std::string>{"system", "sel"}));
  EXPECT_TRUE(m.insecure);
  EXPECT_EQ(config->modules.at("here").transport, TransportKind::local);
}

TEST_F(ConfigTest, RefusalsSayWhereAndWhy) {
  struct Case {
    std::string yaml, reason;
  };
  const std::string pw = "    password_file: " + password + "\n";
  // Each reason is only a fragment of the message, so wording around it may change. In the control
  // character row C++ turns \\n into \n, which YAML then decodes inside the double quotes, so the
  // line break is in the value and not in the file's layout.
  const Case cases[] = {
      {"modules:\n  m:\n    user: u\n    password: hunter2\n",
       "line 4: module m: give password_file, never the password"},
      {"modules:\n  m:\n    user: u\n" + pw + "    collectors: [fans, disks]\n", "unknown collector \"disks\""},
      {"modules:\n  m:\n    user: u\n" + pw + "    timeout: 0\n", "timeout: expected a number of seconds"},
      {"modules:\n  m:\n    user: u\n" + pw + "    colour: red\n", "unknown key \"colour\""},
      {"modules:\n  m:\n    user: u\n", "needs user and password_file"},
      {"modules:\n  \"a b\":\n    user: u\n" + pw, "module name"},
      {"modules: {}\n", "at least one module"},
      {"modules:\n  m: [\n", "end of"},
      {"modules:\n  m:\n    user: \"a\\nb\"\n" + pw, "user: holds a control character"},
      {"modules:\n  m:\n    user: u\n    password_file: /nonexistent/pw\n", "cannot read the password file"},
      {"modules:\n  m:\n    user: u\n" + pw + "    targets: []\n", "line 5: targets: expected a list"},
      {"modules:\n  m:\n    user: u\n" + pw + "    targets: [a.example, \"b c\"]\n", "line 5: targets: target holds"},
      {"modules:\n  m:\n    user: u\n" + pw + "    targets: [\"10.0.0.1:0\"]\n", "targets: target's port"},
  };
  for (const Case &c : cases) {
    // Fresh for each row, so a reason left by the row before cannot satisfy this one.
    std::string error;
    EXPECT_FALSE(load(c.yaml, error)) << c.yaml;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.yaml << "\n" << error;
    // A password written into the file by mistake must not be echoed in the error, which may end
    // up in a log.
    EXPECT_EQ(error.find("hunter2"), std::string::npos);
  }
}

// The allow-list is what stands between a client of /probe and every other
// address and port the exporter can reach.
TEST_F(ConfigTest, TargetsListTheOnlyHostsAndPortsAProbeReaches) {
  std::string error;
  // The three entries differ on purpose: a name in mixed case that takes the module's port 5871,
  // an address with its own port, and an IPv6 address quoted because a bare [ would open a YAML
  // list. The module "open" has no targets key and so limits nothing.
  const auto config = load("modules:\n  m:\n    user: u\n    password_file: " + password +
                               "\n    port: 5871\n    targets: [Card-1.Example, \"10.0.0.7:6000\", \"[::1]\"]\n"
                               "  open:\n    user: u\n    password_file: " +
                               password + "\n",
                           error);
  ASSERT_TRUE(config) << error;
  struct Case {
    std::string module, target;
    bool allowed;
  };
  const Case cases[] = {
      {"m", "card-1.example", true},  {"m", "card-1.example:5871", true}, {"m", "card-1.example:5870", false},
      {"m", "10.0.0.7:6000", true},   {"m", "10.0.0.7", false},           {"m", "10.0.0.8:6000", false},
      {"m", "[::1]:5871", true},      {"m", "127.0.0.1", false},          {"m", "card-1.example.evil", false},
      {"open", "127.0.0.2:22", true},
  };
  for (const Case &c : cases) {
    const auto target = parseTarget(c.target, error);
    ASSERT_TRUE(target) << c.target;
    EXPECT_EQ(targetAllowed(config->modules.at(c.module), *target), c.allowed) << c.module << " " << c.target;
  }
  // Without a port in the module, an entry without one is libzep4's port.
  const auto plain =
      load("modules:\n  m:\n    user: u\n    password_file: " + password + "\n    targets: [card-1.example]\n", error);
  ASSERT_TRUE(plain) << error;
  // The bare entry stands for port 5869 here, so its neighbour 5870 must fall outside the list.
  EXPECT_TRUE(targetAllowed(plain->modules.at("m"), *parseTarget("card-1.example:5869", error)));
  EXPECT_FALSE(targetAllowed(plain->modules.at("m"), *parseTarget("card-1.example:5870", error)));
}

TEST_F(ConfigTest, APasswordFileOthersMayReadIsRefused) {
  // 0640 adds just the group's read bit, the smallest step away from 0600 that exposes the
  // content.
  chmod(password.c_str(), 0640);
  std::string error;
  EXPECT_FALSE(load("modules:\n  m:\n    user: u\n    password_file: " + password + "\n", error));
  EXPECT_NE(error.find("may be read by others (chmod 600 it)"), std::string::npos) << error;
}

TEST_F(ConfigTest, AFifoOrAHugeFileIsRefusedWithoutBlocking) {
  // Opening a FIFO to read normally waits for a writer, and none ever comes here, so a loader that
  // did so would hang this test instead of failing it.
  mkfifo(dir.file("fifo").c_str(), 0600);
  std::string error;
  EXPECT_FALSE(loadConfig(dir.file("fifo"), error));
  // One byte over the limit. The content is a single long YAML comment, so the message check below
  // is what ties the refusal to size.
  zeptest::writeFile(dir.file("big.yml"), std::string(kMaxConfigBytes + 1, '#'));
  EXPECT_FALSE(loadConfig(dir.file("big.yml"), error));
  EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
}

// OpenSSL opens the TLS files by name at start: a FIFO hung the exporter
// there, and a key any local user could read was taken.
TEST_F(ConfigTest, TlsFilesMustBeRegularAndTheKeyPrivate) {
  const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
  zeptest::writeFile(cert, "certificate\n");
  zeptest::writeFile(key, "key\n");
  chmod(key.c_str(), 0600);
  mkfifo(dir.file("fifo").c_str(), 0600);
  struct Case {
    std::string cert, key;
    mode_t keyMode;
    std::string reason;
  };
  // An empty reason marks the row that must load. It does so although neither file holds real PEM
  // data, so loadWebConfig judges the files and leaves their content alone.
  const Case cases[] = {
      {cert, key, 0600, ""},
      {cert, key, 0644, "the TLS key " + key + " may be read by others (chmod 600 it)"},
      {cert, dir.file("fifo"), 0600, "cannot read the TLS key " + dir.file("fifo") + " (a regular file is needed)"},
      {dir.file("fifo"), key, 0600, "cannot read the TLS certificate " + dir.file("fifo")},
      {cert, dir.file("none"), 0600, "cannot read the TLS key"},
  };
  for (const Case &c : cases) {
    // Done on every row, even those naming another key file, because the 0644 row would otherwise
    // leave its mode behind for the FIFO certificate row.
    chmod(key.c_str(), c.keyMode);
    zeptest::writeFile(dir.file("web.yml"),
                       "tls_server_config:\n  cert_file: " + c.cert + "\n  key_file: " + c.key + "\n");
    std::string error;
    const auto web = loadWebConfig(dir.file("web.yml"), error);
    EXPECT_EQ(web.has_value(), c.reason.empty()) << c.cert << " " << c.key << ": " << error;
    if (!c.reason.empty()) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
}

TEST_F(ConfigTest, BasicAuthComparesUserAndPassword) {
  zeptest::writeFile(dir.file("web.yml"), "basic_auth:\n  user: prom\n  password_file: " + password + "\n");
  std::string error;
  const auto web = loadWebConfig(dir.file("web.yml"), error);
  ASSERT_TRUE(web) << error;
  EXPECT_TRUE(authorised(*web, "Basic cHJvbTpzZWNyZXQxMjM="));   // prom:secret123
  // Same length as the right password and different only in the last character; the next line is a
  // proper prefix. Together they catch a comparison that stops early or goes by the shorter
  // length.
  EXPECT_FALSE(authorised(*web, "Basic cHJvbTpzZWNyZXQxMjQ="));  // prom:secret124
  EXPECT_FALSE(authorised(*web, "Basic cHJvbTpzZWNyZXQxMg=="));  // prom:secret12
  EXPECT_FALSE(authorised(*web, "Basic cHJvbXNlY3JldDEyMw=="));  // no colon
  EXPECT_FALSE(authorised(*web, "Bearer cHJvbTpzZWNyZXQxMjM="));
  EXPECT_FALSE(authorised(*web, ""));
  // Valid base64 that decodes to 7500 zero bytes: an oversized header has to end in a plain
  // refusal.
  EXPECT_FALSE(authorised(*web, "Basic " + std::string(10000, 'A')));
  // As in a module, the password itself is not accepted as a key, only the file that holds it.
  zeptest::writeFile(dir.file("web2.yml"), "basic_auth:\n  user: prom\n  password: secret\n");
  EXPECT_FALSE(loadWebConfig(dir.file("web2.yml"), error));
}

}  // namespace
}  // namespace zep::exporter
