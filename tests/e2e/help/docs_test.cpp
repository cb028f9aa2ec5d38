// The man page and the bash completion that the build writes from the
// subcommand table.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::Result;

const std::string kBuildDir = std::string(ZEP_TEST_BIN_DIR) + "/..";
const std::string kManPage = kBuildDir + "/docs/zepctl.1";
const std::string kCompletion = kBuildDir + "/share/bash-completion/completions/zepctl";

// The subcommands the help lists, in table order.
const std::vector<std::string> kListed = {
    "help", "allowEnDisRem", "clearasrscreen", "clrzeplog", "clrsel", "config", "coredump",
    "coredumpdelete", "fwupdate", "getassettag", "getconfig", "getled", "getmnfgcfg", "getmodinfo",
    "getniccfg", "getzeplog", "getzeptime", "getsel", "getsensors", "getsensorinfo", "getssninfo",
    "getsvctag", "getsysinfo", "gettracelog", "localauthenable", "zepdump", "setmnfgcfg", "zepreset",
    "zepresetcfg", "serveraction", "setassettag", "setled", "setniccfg", "setzep", "setzeptime",
    "sslcertupload", "sslcertdownload", "sslcertview", "sslcsrgen", "testalphapage", "testemail",
    "testnumpage", "testtrap", "version", "vmdisconnect"};

// Programs of the system, run without the sleep shim.
zeptest::RunOptions plain(const std::string &cwd = "", std::vector<std::string> env = {}) {
  zeptest::RunOptions options;
  options.fastSleep = false;
  options.cwd = cwd;
  options.env = std::move(env);
  return options;
}

std::string rendered() {
  Result r = zeptest::run({"/usr/bin/env", "MANWIDTH=100", "man", "-l", kManPage},
                          plain("", {"MANPAGER=cat", "PAGER=cat"}));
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
  EXPECT_NE(page.find("/usr/share/doc/zepctl/json.md", section), std::string::npos);
}

TEST(ManPage, FormatsWithoutWarnings) {
  Result r = zeptest::run({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", kManPage}, plain());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// What the completion offers for the words of a command line; the last word
// is the one being completed.
std::string complete(const std::vector<std::string> &words, const std::string &cwd = "") {
  std::string array;
  for (const auto &w : words) array += " '" + w + "'";
  const std::string script = "source '" + kCompletion + "'\nCOMP_WORDS=(" + array +
                             ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
                             "\n_zepctl\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  Result r = zeptest::run({"/bin/bash", "--norc", "-c", script}, plain(cwd));
  EXPECT_EQ(r.err, "");
  return r.out == "\n" ? "" : r.out;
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
      {{"zepctl", "-v", "3", "gets"},
       "getsel\ngetsensors\ngetsensorinfo\ngetssninfo\ngetsvctag\ngetsysinfo\n"},
      {{"zepctl", "k3"}, ""},  // hidden from users, as in the help
      {{"zepctl", "-"}, "-v\n-l\n-L\n-t\n-r\n-u\n-p\n-i\n"},
      {{"zepctl", "--"}, "--json\n"},
      {{"zepctl", "--json", "gets"},
       "getsel\ngetsensors\ngetsensorinfo\ngetssninfo\ngetsvctag\ngetsysinfo\n"},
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

}  // namespace
