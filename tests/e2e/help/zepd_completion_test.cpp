// SPDX-License-Identifier: Apache-2.0
// The bash completion of zepd: its commands, verbs, option values, and option
// lists that follow what `zepd COMMAND --help` prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "completion_driver.h"
#include "support/process.h"
#include "zepd_help.h"

namespace {

using zeptest::Result;

// Asks zepd's bash completion for the words it offers and holds them against two kinds of
// expectation. A table fixes the exact answer, order included, for chosen command lines. The other
// two tests read zepd's usage and error texts at run time and compare sets, so order doesn't count
// there. All requests go through complete, where the last word is the one being completed and the
// words before it are its context.
const std::string kScript = zeptest::completionScript("zepd");

// An empty last word asks for everything that may come next. cwd matters to the cases that
// complete file names; the other callers leave it out.
std::string complete(const std::vector<std::string> &words, const std::string &cwd = "") {
  return zeptest::completions(kScript, "_zepd", words, cwd);
}

// Order and repeats are lost on purpose, for comparison with names gathered from zepd's texts. The
// words are kept in a local because both iterators must come from the same container.
std::set<std::string> wordSet(const std::string &lines) {
  const auto words = zeptest::offeredWords(lines);
  return {words.begin(), words.end()};
}

using zeptest::runZepd;

// The file admin.pw and the directory card1 exist only to be completed: "adm" has to give the one
// and "car" the other, with the temporary directory passed as cwd.
TEST(ZepdCompletion, CommandsVerbsOptionsAndValues) {
  ASSERT_TRUE(std::filesystem::exists(kScript)) << kScript;
  zeptest::TempDir dir;
  zeptest::writeFile(dir.file("admin.pw"), "");
  std::filesystem::create_directory(dir.file("card1"));
  struct Case {
    std::vector<std::string> words;
    std::string offered;
  };
  // An empty string means that nothing is offered, as after --listen. Options may stand before a
  // verb: in "fault --state card1 add" the value card1 must not be taken for the verb, so the
  // kinds of fault are offered next.
  const Case cases[] = {
      {{"zepd", ""}, "init\nshow\nfault\nclock\nsensor\nlog\nimage\nserve\nuser\nfleet\n"},
      {{"zepd", "sensor", ""}, "show\nload\nfan\nclear\n"},
      {{"zepd", "clock", ""}, "show\nadvance\nset\nreset\n"},
      {{"zepd", "s"}, "show\nsensor\nserve\n"},
      {{"zepd", "show", "-"}, "--state\n"},
      {{"zepd", "init", "--"}, "--state\n--platform\n--force\n--admin-password-file\n--transport-kind\n"},
      {{"zepd", "init", "--force", "--t"}, "--transport-kind\n"},
      {{"zepd", "init", "--platform", "pel"}, "pelo-o\npelo\npelo-mc\n"},
      {{"zepd", "init", "--transport-kind", ""}, "3\n4\n"},
      {{"zepd", "init", "--admin-password-file", "adm"}, "admin.pw\n"},
      {{"zepd", "serve", "--state", "car"}, "card1\n"},
      {{"zepd", "serve", "--state", "card1", "--max-p"}, "--max-pending\n--max-per-address\n"},
      {{"zepd", "serve", "--listen", ""}, ""},
      {{"zepd", "user", "--name", "ops", "--"}, "--state\n--name\n--privilege\n--password-file\n"},
      // Verbs, then what each verb takes.
      {{"zepd", "fault", ""}, "add\nlist\nclear\ncrash\n"},
      {{"zepd", "fault", "--state", "card1", "add", ""}, "command\nobject-status\nobject-fw-status\ntransport\n"},
      {{"zepd", "fault", "add", "transport", "517", "--"}, "--state\n--operation\n--count\n--seconds\n"},
      {{"zepd", "fault", "add", "command", "getsysinfo", "--code", "3", "--r"}, "--reply\n"},
      {{"zepd", "fault", "add", "object-status", "5", "--o"}, "--object\n"},
      {{"zepd", "fault", "clear", "--"}, "--state\n"},
      {{"zepd", "log", ""}, "fill\ndump\nadd\n"},
      {{"zepd", "log", "dump", ""}, "zeplog\nsel\ntrace\ncoredump\n"},
      {{"zepd", "log", "add", "--state", "card1", ""}, "zeplog\nsel\ntrace\n"},
      {{"zepd", "log", "add", "sel", ""}, ""},
      {{"zepd", "log", "fill", "--t"}, "--trace-lines\n--trace-width\n"},
      {{"zepd", "image", ""}, "build\nshow\npace\n"},
      {{"zepd", "image", "build", "-"}, "--platform\n--version\n-o\n--size\n--seed\n"},
      {{"zepd", "image", "build", "-o", "adm"}, "admin.pw\n"},
      {{"zepd", "image", "show", "adm"}, "admin.pw\n"},
      {{"zepd", "image", "pace", "--clock", ""}, "queries\nseconds\n"},
      {{"zepd", "image", "pace", "--tftp"}, "--tftp-wait-ms\n--tftp-resends\n"},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const auto &w : c.words) line += w + " ";
    EXPECT_EQ(complete(c.words, dir.path()), c.offered) << line;
  }
}

// Each command's long options as its help prints them are the ones the
// completion offers over the command's verbs, and no others: an option added
// to zepd, or taken away, shows here until the script follows.
TEST(ZepdCompletion, OptionListsAreThoseOfTheHelp) {
  // Each inner list is what stands between the command and the "--" being completed; an empty one
  // asks right after the command. Verbs with operands get filler values such as 517, giving "zepd
  // fault add transport 517 --".
  const std::map<std::string, std::vector<std::vector<std::string>>> contexts = {
      {"init", {{}}},
      {"show", {{}}},
      {"fault",
       {{},
        {"add", "command", "w"},
        {"add", "object-status", "1"},
        {"add", "object-fw-status", "1"},
        {"add", "transport", "517"},
        {"list"},
        {"clear"},
        {"crash"}}},
      {"clock", {{}, {"show"}, {"advance"}, {"set"}, {"reset"}}},
      {"sensor", {{}, {"show"}, {"load"}, {"fan"}, {"clear"}}},
      {"log", {{"fill"}, {"dump"}, {"add"}}},
      {"image", {{"build"}, {"show"}, {"pace"}}},
      {"serve", {{}}},
      {"user", {{}}},
  };
  for (const auto &[command, verbs] : contexts) {
    const std::string help = zeptest::zepdHelp(command);
    const auto documented = zeptest::longOptions(help);
    // Without this, a help that printed nothing would agree with a completion that offers nothing.
    EXPECT_FALSE(documented.empty()) << "zepd " << command << " --help printed no options";
    std::set<std::string> offered;
    for (const auto &verb : verbs) {
      std::vector<std::string> words = {"zepd", command};
      words.insert(words.end(), verb.begin(), verb.end());
      words.push_back("--");
      for (const auto &o : wordSet(complete(words))) {
        // Short options such as -o are left out, as longOptions collects only names with two
        // hyphens. It also drops --help, so a completion that offered --help would fail the
        // comparison.
        if (o.rfind("--", 0) == 0) offered.insert(o);
      }
    }
    EXPECT_EQ(offered, documented) << "zepd " << command << ": " << help;
  }
}

// The commands and platforms offered are zepd's own.
TEST(ZepdCompletion, CommandsAndPlatformsAreZepds) {
  const Result usage = runZepd({});
  std::set<std::string> commands;
  // Exactly two blanks must come before the name, so a line indented further isn't taken for a
  // command. The newline matched is the one before the row, which leaves the next row its own.
  static const std::regex row(R"(\n  ([a-z]+)  )");  // a command, then its column
  const std::string text = usage.out + usage.err;
  for (std::sregex_iterator m(text.begin(), text.end(), row), end; m != end; ++m) {
    commands.insert((*m)[1]);
  }
  EXPECT_FALSE(commands.empty()) << text;
  EXPECT_EQ(wordSet(complete({"zepd", ""})), commands) << text;

  zeptest::TempDir dir;
  // An unknown platform is used to make zepd list the ones it accepts in its error text.
  const Result refused = runZepd({"init", "--state", dir.file("card"), "--platform", "nosuch"});
  EXPECT_EQ(refused.status, 2);
  std::smatch list;
  // Takes what stands between "(one of " and the next closing bracket. It is an ASSERT because the
  // names below are read from this match.
  ASSERT_TRUE(std::regex_search(refused.err, list, std::regex(R"(\(one of ([^)]*)\))"))) << refused.err;
  std::set<std::string> platforms;
  const std::string names = list[1];
  // Whatever separates the names is skipped: "pelo, pelo-mc" gives pelo and pelo-mc. A joining
  // word in lower case would count as a platform too.
  static const std::regex name(R"([a-z0-9-]+)");
  for (std::sregex_iterator m(names.begin(), names.end(), name), end; m != end; ++m) {
    platforms.insert(m->str());
  }
  EXPECT_EQ(wordSet(complete({"zepd", "init", "--platform", ""})), platforms);
}

}  // namespace
