// SPDX-License-Identifier: Apache-2.0
// A login without the privilege a request needs is told which one, in the
// tool's own words for the request, and a refusal that cannot change is not
// tried again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote_fixture.h"

namespace {

using zeptest::Card;
using zeptest::Result;
using zeptest::Zepd;

// The same text goes into the card's user entry and onto zepctl's command line, so the login
// succeeds and only the privilege is left to be refused.
constexpr const char *kPassword = "Op4-user-secret";

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The search resumes one character past the start of each match, so overlapping matches count too:
// "aa" in "aaa" gives 2.
std::size_t count(const std::string &text, const std::string &part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One request and the refusal it must meet. The words follow the login options on zepctl's command
// line, and status is the exit status expected of zepctl.
struct Refusal {
  const char *name;
  std::vector<std::string> words;
  std::string says;     // in the tool's output
  const char *notSaid;  // the firmware's own word, which the user never typed
  int status;
  const char *logLine;  // what zepd logs once per attempt
};

// One card and one server serve every row, so the server's log grows from row to row and each row
// is judged by what it adds.
void expectRefusals(const std::string &platform, const std::string &user, const std::vector<Refusal> &cases) {
  Card card(platform);
  zeptest::setUser(card, user, kPassword, "0x001");
  Zepd server(card);
  const std::string big = card.file("big.pem");
  // More than a socket's buffers hold: the card's refusal comes while the
  // data is still going out.
  zeptest::writeFile(big, std::string(2u << 20, 'c'));
  zeptest::writeFile(card.file("cert.pem"), "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
  for (const Refusal &c : cases) {
    SCOPED_TRACE(platform + ": " + c.name);
    std::vector<std::string> args = {"-r", server.address(), "-u", user, "-p", kPassword};
    args.insert(args.end(), c.words.begin(), c.words.end());
    zeptest::RunOptions options;
    // The rows name cert.pem and big.pem without a directory, so zepctl has to run where those
    // files were written.
    options.cwd = card.stateDir();
    // Rows may share a log line, so the count is taken just before the run. The second certificate
    // upload starts at 1 and must end at 2; one retry would make it 3 and the difference 2.
    const std::size_t before = count(server.log(), c.logLine);
    Result r = card.zepctl(args, options);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(contains(r.out, c.says)) << r.out;
    EXPECT_TRUE(contains(r.out, "the user has 0x001")) << r.out;
    // A null notSaid means the row has no firmware word to rule out. The check has to be skipped
    // then, because a std::string cannot be built from a null pointer.
    if (c.notSaid != nullptr) {
      EXPECT_FALSE(contains(r.out, c.notSaid)) << r.out;
    }
    EXPECT_FALSE(contains(r.out, "RC=13")) << r.out;
    // Exactly one new line is required: 0 would mean the request never got as far as zepd's log, 2
    // or more that it was repeated.
    EXPECT_EQ(count(server.log(), c.logLine) - before, 1u) << "a refusal was tried again:\n" << server.log();
  }
}

// The word in the message and the word in the log differ where the tool translates a request:
// "zepreset" is typed and reported, while zepd logs kor3reset. Denied runs end with status 13 and
// refused uploads with 255.
TEST(PrivilegeRefusals, NamedByTheRequestAndNotRetriedOnKorva4) {
  expectRefusals("korva4", "op",
                 {
                     {"config set",
                      {"config", "-g", "cfgLanNetworking", "-o", "cfgNicEnable", "1"},
                      "user op may not run \"setoid\": it needs the configure privilege (0x002)",
                      nullptr,
                      13,
                      "denied run setoid"},
                     {"certificate upload",
                      {"sslcertupload", "-t", "1", "-f", "cert.pem"},
                      "user op may not send file \"sslcert\": it needs the firmware and files privilege (0x080)",
                      nullptr,
                      255,
                      "request file-put sslcert"},
                     {"large certificate upload",
                      {"sslcertupload", "-t", "1", "-f", "big.pem"},
                      "user op may not send file \"sslcert\": it needs the firmware and files privilege (0x080)",
                      nullptr,
                      255,
                      "request file-put sslcert"},
                     {"zepreset",
                      {"zepreset", "soft"},
                      "user op may not run \"zepreset\": it needs the server control privilege (0x010)",
                      "kor3reset",
                      13,
                      "denied run kor3reset"},
                     {"zepresetcfg",
                      {"zepresetcfg"},
                      "user op may not run \"zepresetcfg\": it needs the server control privilege (0x010)",
                      "tolmcresetcfg",
                      13,
                      "denied run tolmcresetcfg"},
                     {"certificate download",
                      {"sslcertdownload", "-t", "1", "-f", "out.pem"},
                      "user op may not run \"sslcertget\": it needs the configure privilege (0x002)",
                      nullptr,
                      13,
                      "denied run sslcertget"},
                 });
}

// Kind 3 reaches objects by number: the card answers an object write with a
// status only, and the library names the need.
TEST(PrivilegeRefusals, NumberedObjectWritesNameTheNeedOnKorva3) {
  // The login is zepctluser because zepctl takes only root and that name on kind 3. The first row
  // checks that the object is named and the second that the privilege is, so the two together
  // cover both halves of the message.
  expectRefusals("korva3", "zepctluser",
                 {
                     {"config set",
                      {"config", "-g", "cfgLanNetworking", "-o", "cfgNicEnable", "1"},
                      "user zepctluser may not write object 4.",
                      nullptr,
                      13,
                      "denied set object"},
                     {"user entry",
                      {"config", "-g", "cfgUserAdmin", "-i", "3", "-o", "cfgUserAdminUserName", "x"},
                      "it needs the user administration privilege (0x004)",
                      nullptr,
                      13,
                      "denied set object"},
                 });
}

}  // namespace
