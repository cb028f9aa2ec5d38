// SPDX-License-Identifier: Apache-2.0
// The man page and the bash completion that the build writes from the
// subcommand table.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "completion_driver.h"
#include "support/process.h"
#include "support/subcommands.h"

namespace {

using zeptest::Result;

const std::string kBuildDir = std::string(ZEP_TEST_BIN_DIR) + "/..";
const std::string kManPage = kBuildDir + "/docs/zepctl.1";
const std::string kCompletion = zeptest::completionScript("zepctl");

// The subcommands the help lists, in table order.
const std::vector<std::string> kListed = zeptest::listedSubcommands();

// Programs of the system, run without the sleep shim.
zeptest::RunOptions plain(const std::string &cwd = "", std::vector<std::string> env = {}) {
  zeptest::RunOptions options;
  options.fastSleep = false;
  options.cwd = cwd;
  options.env = std::move(env);
  return options;
}

std::string rendered() {
  Result r =
      zeptest::run({"/usr/bin/env", "MANWIDTH=100", "man", "-l", kManPage}, plain("", {"MANPAGER=cat", "PAGER=cat"}));
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST(ManPage, ListsEveryListedSubcommandWithItsUsage) {
  ASSERT_TRUE(std::filesystem::exists(kManPage)) << kManPage;
  const std::string source = zeptest::readFile(kManPage);
  std::vector<std::string> sections;
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".SS ", 0) == 0) sections.push_back(line.substr(4));
  }
  EXPECT_EQ(sections, kListed) << "hidden subcommands stay out, the rest in table order";

  const std::string page = rendered();
  for (const char *usage : {
           "zepctl getconfig [-f<filename>] [-g<group>] [-i<index>]\n"
           "                        [-u<username>] [-h]\n",
           "zepctl fwupdate [-p -u -d<path>] [-g -u -a<TFTP server IP address>]\n"
           "                       [-d<TFTP server root path>] [-w<seconds>] [-D] [-c]\n"
           "                       [-s] [-f<filename>]\n",
           "zepctl help <subcmd>\n",
           "zepctl serveraction [-s<sysNum>] [-d<delay>] [-w<cycleWait>] <action>\n",
       }) {
    EXPECT_NE(page.find(usage), std::string::npos) << usage;
  }
  EXPECT_NE(page.find("(Pelo/MC only)"), std::string::npos);
  EXPECT_NE(page.find("(not valid on Korva 4)"), std::string::npos);
}

TEST(ManPage, DescribesTheHostsJsonOption) {
  const std::string page = rendered();
  const auto section = page.find("JSON OUTPUT");
  ASSERT_NE(section, std::string::npos);
  EXPECT_LT(section, page.find("SUBCOMMANDS"));
  EXPECT_NE(page.find("--json", section), std::string::npos);
  EXPECT_NE(page.find("/usr/share/doc/zepctl/docs/json.md", section), std::string::npos);
}

TEST(ManPage, FormatsWithoutWarnings) {
  Result r = zeptest::run({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", kManPage}, plain());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// What the completion offers for the words of a command line; the last word
// is the one being completed.
std::string complete(const std::vector<std::string> &words, const std::string &cwd = "") {
  return zeptest::completions(kCompletion, "_zepctl", words, cwd);
}

TEST(BashCompletion, SubcommandsOptionsAndFiles) {
  ASSERT_TRUE(std::filesystem::exists(kCompletion)) << kCompletion;
  zeptest::TempDir dir;
  zeptest::writeFile(dir.file("site.cfg"), "");
  struct Case {
    std::vector<std::string> words;
    std::string offered;
  };
  const Case cases[] = {
      {{"zepctl", "getc"}, "getconfig\n"},
      {{"zepctl", "-v", "3", "gets"}, "getsel\ngetsensors\ngetsensorinfo\ngetssninfo\ngetsvctag\ngetsysinfo\n"},
      {{"zepctl", "k3"}, ""},  // hidden from users, as in the help
      {{"zepctl", "-"}, "-v\n-l\n-L\n-t\n-r\n-u\n-p\n-i\n"},
      {{"zepctl", "--"}, "--json\n--help\n--version\n"},
      {{"zepctl", "--json", "gets"}, "getsel\ngetsensors\ngetsensorinfo\ngetssninfo\ngetsvctag\ngetsysinfo\n"},
      {{"zepctl", "-v", "3", "--"}, ""},
      {{"zepctl", "getconfig", "-"}, "-f\n-g\n-i\n-u\n-h\n"},
      {{"zepctl", "-r", "10.0.0.2", "-u", "root", "-p", "x", "fwupdate", "-g", "-"},
       "-p\n-u\n-d\n-g\n-a\n-w\n-D\n-c\n-s\n-f\n"},
      {{"zepctl", "help", "fw"}, "fwupdate\n"},
      {{"zepctl", "help", "getconfig", "-"}, ""},
      {{"zepctl", "config", "-f", "si"}, "site.cfg\n"},
      {{"zepctl", "-L", "si"}, "site.cfg\n"},
      {{"zepctl", "clrsel", "-"}, ""},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const auto &w : c.words) line += w + " ";
    EXPECT_EQ(complete(c.words, dir.path()), c.offered) << line;
  }
}

// The ".SH" section names of the page source, in order, and the tags of the
// ".TP" entries of one section.
std::vector<std::string> sectionNames(const std::string &source) {
  std::vector<std::string> names;
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".SH ", 0) == 0) names.push_back(line.substr(4));
  }
  return names;
}

std::string sectionText(const std::string &source, const std::string &name) {
  const auto start = source.find(".SH " + name + "\n");
  if (start == std::string::npos) return "";
  const auto end = source.find("\n.SH ", start + 1);
  return source.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A section of the rendered page: its heading line at column 0, up to the
// next such line.
std::string renderedSection(const std::string &page, const std::string &name) {
  const auto at = page.find("\n" + name + "\n");
  if (at == std::string::npos) return "";
  for (auto line = page.find('\n', at + 1); line != std::string::npos; line = page.find('\n', line + 1)) {
    if (line + 1 < page.size() && page[line + 1] != ' ' && page[line + 1] != '\n') {
      return page.substr(at, line - at);
    }
  }
  return page.substr(at);
}

TEST(ManPage, HasTheReferenceSectionsInOrder) {
  const std::string source = zeptest::readFile(kManPage);
  EXPECT_EQ(sectionNames(source),
            (std::vector<std::string>{"NAME", "SYNOPSIS", "DESCRIPTION", "GLOBAL OPTIONS", "JSON OUTPUT", "SUBCOMMANDS",
                                      "EXIT STATUS", "ENVIRONMENT", "FILES", "SEE ALSO"}));
  const std::string page = rendered();
  struct Case {
    const char *section;
    const char *text;
  };
  const Case cases[] = {
      {"EXIT STATUS", "0"},     {"EXIT STATUS", "255"},
      {"EXIT STATUS", "127"},   {"EXIT STATUS", "libzepctlxt4.so.6"},
      {"FILES", "known_hosts"}, {"FILES", "/var/lib/zep/local"},
      {"FILES", "zepctl.log"},  {"FILES", "/usr/share/doc/zepctl"},
      {"SEE ALSO", "zepd(8)"},
  };
  for (const auto &c : cases) {
    EXPECT_NE(renderedSection(page, c.section).find(c.text), std::string::npos) << c.text << " in " << c.section;
  }
}

// Every environment variable the tool, its extension, the controller library
// and the local card read: getenv("NAME") calls, and the ZEP_ and ZEPCTL_
// names that a file calling getenv hands to it through a helper.
std::set<std::string> variablesRead() {
  const std::regex call(R"re(getenv\("([A-Z_]+)"\))re");
  const std::regex named(R"re("((ZEP|ZEPCTL)_[A-Z_]+)")re");
  std::set<std::string> names;
  const std::string root = ZEP_TEST_SOURCE_DIR;
  for (const char *folder : {"host", "xt", "runtime", "config", "commands", "libzep", "emulator"}) {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root + "/" + folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      const std::string text = zeptest::readFile(entry.path().string());
      for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
        names.insert((*m)[1]);
      }
      if (text.find("getenv") != std::string::npos) {
        for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m) {
          names.insert((*m)[1]);
        }
      }
    }
  }
  return names;
}

TEST(ManPage, EnvironmentNamesEveryVariableRead) {
  const std::string environment = sectionText(zeptest::readFile(kManPage), "ENVIRONMENT");
  ASSERT_FALSE(environment.empty());
  const auto names = variablesRead();
  for (const char *known : {"ZEPCTL_PASSWORD", "ZEPCTL_PASSWORD_FILE", "ZEP_LOCAL_STATE", "ZEP_CA_FILE", "ZEP_INSECURE",
                            "ZEP_CONNECT_TIMEOUT", "ZEP_STATS", "HOME"}) {
    EXPECT_EQ(names.count(known), 1u) << known << " is no longer read: the scan misses it";
  }
  for (const auto &name : names) {
    // Each is the tag of an entry (".B NAME" or in a list of names).
    const std::regex tag("\n\\.B ([A-Z_]+, )*" + name + "(, [A-Z_]+)*\n");
    EXPECT_TRUE(std::regex_search(environment, tag)) << name << " is read but not described";
  }
}

TEST(BashCompletion, GroupsObjectsResetTypesAndGlobalValues) {
  zeptest::TempDir dir;
  zeptest::writeFile(dir.file("zep.log"), "");
  struct Case {
    std::vector<std::string> words;
    std::string offered;
  };
  const Case cases[] = {
      // Groups after -g of getconfig and config; not after fwupdate's -g (TFTP).
      {{"zepctl", "getconfig", "-g", "cfgL"}, "cfgLanNetworking\n"},
      {{"zepctl", "-r", "10.0.0.2", "config", "-g", "cfgSe"}, "cfgSessionManagement\ncfgSerial\n"},
      {{"zepctl", "fwupdate", "-g", "cfg"}, ""},
      // Objects after -o: the settable ones of the group -g named, in table
      // order (not the read-only capabilities), written apart or together.
      {{"zepctl", "config", "-g", "cfgLanNetworking", "-o", ""},
       "cfgNicEnable\ncfgNicIpAddress\ncfgNicNetmask\ncfgNicGateway\ncfgNicUseDhcp\n"},
      {{"zepctl", "config", "-gcfgLanNetworking", "-o", "cfgNicI"}, "cfgNicIpAddress\n"},
      {{"zepctl", "config", "-i", "2", "-g", "cfgUserAdmin", "-o", "cfgUserAdminP"},
       "cfgUserAdminPassword\ncfgUserAdminPrivilege\ncfgUserAdminPageNumericEnable\n"
       "cfgUserAdminPageNumericNumber\ncfgUserAdminPageNumericMessage\n"
       "cfgUserAdminPageNumericHangupDelay\ncfgUserAdminPageAlphaEnable\n"
       "cfgUserAdminPageAlphaNumber\ncfgUserAdminPageAlphaProtocol\n"
       "cfgUserAdminPageAlphaBaudRate\ncfgUserAdminPageAlphaCustomMsg\n"
       "cfgUserAdminPageAlphaModemConnectTimeout\ncfgUserAdminPageAlphaPagerId\n"
       "cfgUserAdminPageAlphaPassword\ncfgUserAdminPageModemInitString\n"
       "cfgUserAdminPageModemPort\n"},
      {{"zepctl", "config", "-g", "cfgLanNetworking", "-o", "cfgNicCap"}, ""},
      {{"zepctl", "config", "-g", "cfgSerial", "-o", "cfgNic"}, ""},
      {{"zepctl", "config", "-g", "noSuchGroup", "-o", ""}, ""},
      {{"zepctl", "config", "-g", "mngZepControl", "-o", ""}, ""},
      // Without -g, the settable objects of every group.
      {{"zepctl", "config", "-o", "cfgNicU"}, "cfgNicUseDhcp\n"},
      {{"zepctl", "config", "-o", "cfgNicCurrent"}, ""},
      // The argument of other value options is left to the user.
      {{"zepctl", "getconfig", "-i", "-"}, ""},
      {{"zepctl", "getconfig", "-g", "cfgSerial", "-"}, "-f\n-g\n-i\n-u\n-h\n"},
      // Reset types and actions, once, after the options.
      {{"zepctl", "zepreset", ""}, "hard\nsoft\ngraceful\n"},
      {{"zepctl", "zepreset", "s"}, "soft\n"},
      {{"zepctl", "zepreset", "hard", ""}, ""},
      {{"zepctl", "serveraction", "-d", "5", "power"}, "powerdown\npowerup\npowercycle\n"},
      {{"zepctl", "serveraction", "-d", ""}, ""},
      {{"zepctl", "serveraction", "grace"}, "graceshutdown\ngracereboot\n"},
      {{"zepctl", "localauthenable", ""}, "TRUE\nFALSE\n"},
      {{"zepctl", "zepresetcfg", ""}, ""},
      // The global options' arguments, before the subcommand.
      {{"zepctl", "-v", ""}, "0\n1\n2\n3\n4\n5\n6\n7\n"},
      {{"zepctl", "-l", ""}, "1\n2\n3\n4\n5\n6\n7\n"},
      {{"zepctl", "-r", "10.0.0.2", "-u", ""}, "root\nzepctluser\n"},
      {{"zepctl", "-r", ""}, ""},
      {{"zepctl", "-L", "zep"}, "zep.log\n"},
      {{"zepctl", "-t", "10", "-l", "7", "-L", "zep.log", "ver"}, "version\n"},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const auto &w : c.words) line += w + " ";
    EXPECT_EQ(complete(c.words, dir.path()), c.offered) << line;
  }
}

// The groups offered after -g are those zepctl itself knows and lists.
TEST(BashCompletion, GroupsAreTheToolsGroups) {
  zeptest::Card card;
  Result listed = card.zepctl({"getconfig", "-h"});
  ASSERT_EQ(listed.status, 0) << listed.out;
  EXPECT_EQ(complete({"zepctl", "getconfig", "-g", ""}), listed.out);
}

}  // namespace
