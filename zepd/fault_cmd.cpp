// SPDX-License-Identifier: Apache-2.0
// zepd fault: rehearsed failures in a card's fault table.
//
//   zepd fault [--state DIR] add command WORD... --code N [--reply TEXT] [--count N] [--seconds T]
//   zepd fault [--state DIR] add object-status STATUS [--object G[.O]] [--count N] [--seconds T]
//   zepd fault [--state DIR] add object-fw-status CODE [--object G[.O]] [--count N] [--seconds T]
//   zepd fault [--state DIR] add transport STATUS [--operation NAME] [--count N] [--seconds T]
//   zepd fault [--state DIR] list
//   zepd fault [--state DIR] clear
//   zepd fault [--state DIR] crash [REASON...]   (the firmware crashes and saves a core dump)
//
// A rule without --count or --seconds holds until cleared. --reply takes the
// escapes \n, \r, \t and \\.
#include <cstdio>
#include <memory>
#include <string>

#include "emulator/card.h"
#include "zepd/card_commands.h"
#include "zepd/command_line.h"
#include "zepd/log_cmd.h"

namespace zep::zepd {

namespace {

// Adds, lists and clears the fault rules of one card, or makes its firmware crash. faultCommand
// checks the verb and, for add, has ruleFrom build the whole rule before the card is opened, so a
// usage error leaves the card untouched. A time limit travels as a length until the card's own
// clock is known and is then turned into an end time; describe needs that same clock to print what
// is left. Replies are unescaped on the way in and escaped again for printing.
constexpr char kUsage[] =
    "usage: zepd fault [--state DIR] add command WORD... --code N [--reply TEXT] [--count N] [--seconds T]\n"
    "       zepd fault [--state DIR] add object-status STATUS [--object G[.O]] [--count N] [--seconds T]\n"
    "       zepd fault [--state DIR] add object-fw-status CODE [--object G[.O]] [--count N] [--seconds T]\n"
    "       zepd fault [--state DIR] add transport STATUS [--operation NAME] [--count N] [--seconds T]\n"
    "       zepd fault [--state DIR] list\n"
    "       zepd fault [--state DIR] clear\n"
    "       zepd fault [--state DIR] crash [REASON...]\n";

// Codes and counts are stored as int; a fault lasts at most ten years.
constexpr long kIntLow = -2147483647L - 1, kIntHigh = 2147483647L;
// Counts each year as a leap year, which gives 316224000 seconds.
constexpr long kLongestFault = 10L * 366 * 86400;

int usage(const std::string &problem) { return usageError("zepd fault", problem, kUsage); }

int failure(const std::string &problem) { return commandFailure("zepd fault", problem); }

// Works in one pass from left to right, each backslash using up the character after it. Two
// backslashes followed by n therefore give a backslash and an n, not a newline. An unknown escape
// loses its backslash, and a lone backslash at the end is kept.
std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
  }
  return out;
}

// Inverse of unescape: its output given to --reply yields the same text again. It also keeps a
// reply with line breaks on one line of the listing.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

// "3.7" is split at the first dot and both halves must be numbers from 0 up. "3." fails on its
// empty half, and "1.2.3" fails because "2.3" is not a whole number.
bool validObjectTarget(std::string_view target) {
  const size_t dot = target.find('.');
  auto part = [](std::string_view text) { return parseNumberIn(text, 0, kIntHigh).has_value(); };
  if (dot == std::string_view::npos) return part(target);
  return part(target.substr(0, dot)) && part(target.substr(dot + 1));
}

bool validOperation(std::string_view name) {
  for (std::string_view known : emu::kOperationNames)
    if (known == name) return true;
  return false;
}

// Fills the rule from the words after "add"; a usage problem otherwise. A
// rule for a time holds its length in `expires` until the card's time is
// added to it.
std::optional<std::string> ruleFrom(const CommandLine &line, emu::FaultRule &rule) {
  const auto &words = line.positional;  // "add", kind, ...
  if (words.size() < 3) return "add needs a kind and its subject";
  auto kind = emu::faultKindByName(words[1]);
  if (!kind) return "unknown fault kind " + words[1];
  rule.kind = *kind;
  // Gives null for an option that was not given; otherwise the pointer reaches into line.options
  // and lives as long as line does.
  auto option = [&](const char *name) -> const std::string * {
    auto it = line.options.find(name);
    return it == line.options.end() ? nullptr : &it->second;
  };
  if (rule.kind == emu::FaultKind::kCommand) {
    // The words after the kind are joined with single blanks, so "add command show all" gets the
    // target "show all".
    for (size_t i = 2; i < words.size(); ++i) rule.target += (i > 2 ? " " : "") + words[i];
    const std::string *code = option("--code");
    if (code == nullptr) return "a command fault needs --code";
    auto number = parseNumberIn(*code, kIntLow, kIntHigh);
    if (!number) return "--code needs a number from " + std::to_string(kIntLow) + " to " + std::to_string(kIntHigh);
    rule.code = static_cast<int>(*number);
    if (const std::string *reply = option("--reply")) rule.reply = unescape(*reply);
    // Options of the other kinds are refused, not ignored: a dropped --object would store a rule
    // wider than the one asked for.
    if (option("--object") || option("--operation")) return "--object and --operation are not for command faults";
  } else {
    // A negative status such as -5 arrives here as a positional word, because scanOptions takes
    // only known letters as short options.
    if (words.size() != 3) return "give one status after " + words[1];
    auto number = parseNumberIn(words[2], kIntLow, kIntHigh);
    if (!number) {
      return "the status must be a number from " + std::to_string(kIntLow) + " to " + std::to_string(kIntHigh);
    }
    rule.code = static_cast<int>(*number);
    if (option("--code") || option("--reply")) return "--code and --reply are for command faults";
    if (rule.kind == emu::FaultKind::kTransport) {
      if (option("--object")) return "--object is not for transport faults";
      // Without --operation the target is left alone, and describe prints no target when it is
      // empty.
      if (const std::string *op = option("--operation")) {
        if (!validOperation(*op)) return "unknown operation " + *op;
        rule.target = *op;
      }
    } else {
      if (option("--operation")) return "--operation is for transport faults";
      if (const std::string *object = option("--object")) {
        if (!validObjectTarget(*object)) return "--object takes G or G.O";
        rule.target = *object;
      }
    }
  }
  // --count and --seconds are independent, and a rule may carry both.
  if (const std::string *count = option("--count")) {
    auto number = parseNumberIn(*count, 1, kIntHigh);
    if (!number) return "--count needs a number from 1 to " + std::to_string(kIntHigh);
    rule.remaining = static_cast<int>(*number);
  }
  if (const std::string *seconds = option("--seconds")) {
    // The lower bound of 1 matters: expires 0 means that the rule has no time limit.
    auto number = parseNumberIn(*seconds, 1, kLongestFault);
    if (!number) return "--seconds needs a number from 1 to " + std::to_string(kLongestFault);
    rule.expires = *number;
  }
  return std::nullopt;
}

// now must be the card's time, the clock expires was computed from. With expires 1060 and now 1000
// the text ends in "60 s left". A negative remaining or a zero expires means no such limit, and a
// rule with neither limit reads "until cleared".
std::string describe(const emu::FaultRule &rule, std::int64_t now) {
  std::string text = "#" + std::to_string(rule.id) + " " + std::string(emu::faultKindName(rule.kind));
  if (!rule.target.empty()) text += " " + rule.target;
  text += ": ";
  text += rule.kind == emu::FaultKind::kCommand ? "code " : "status ";
  text += std::to_string(rule.code);
  if (rule.kind == emu::FaultKind::kCommand) text += ", reply \"" + escape(rule.reply) + "\"";
  if (rule.remaining >= 0) text += ", " + std::to_string(rule.remaining) + " uses left";
  if (rule.expires != 0) text += ", " + std::to_string(rule.expires - now) + " s left";
  if (rule.remaining < 0 && rule.expires == 0) text += ", until cleared";
  return text;
}

}  // namespace

int faultCommand(int argc, char **argv) {
  std::string error;
  auto line =
      scanCommandLine(argc, argv, {"--code", "--reply", "--count", "--seconds", "--object", "--operation"}, {}, error);
  if (!line) return usage(error);
  if (line->help) return answerHelp(kUsage);
  if (line->positional.empty()) return usage("add, list or clear?");
  const std::string verb = line->positional.front();
  // Handled ahead of the other verbs because it takes free words, which are joined into the
  // reason, and leaves the fault table to them.
  if (verb == "crash") {
    std::string reason;
    for (size_t i = 1; i < line->positional.size(); ++i) reason += (i > 1 ? " " : "") + line->positional[i];
    if (!emu::Card::exists(line->stateDir)) return failure("no card in " + line->stateDir);
    const int status = crashCard(line->stateDir, reason);
    if (status == 0)
      std::printf("the firmware crashed (%s); the card holds its core dump\n", crashReason(reason).c_str());
    return status;
  }
  if (verb != "add" && verb != "list" && verb != "clear") return usage("unknown verb " + verb);
  // A --state on the command line does not count here, since scanCommandLine keeps it out of
  // options.
  if (verb != "add" && (line->positional.size() != 1 || !line->options.empty()))
    return usage(verb + " takes no further words");
  emu::FaultRule rule;
  if (verb == "add") {
    if (auto problem = ruleFrom(*line, rule)) return usage(*problem);
  }
  // Asked before opening, so that a missing card and one that cannot be opened get different
  // messages.
  if (!emu::Card::exists(line->stateDir)) return failure("no card in " + line->stateDir);
  std::unique_ptr<emu::Card> card;
  if (emu::Card::open(line->stateDir, card) != ZEP_ST_OK) return failure("cannot open the card in " + line->stateDir);
  if (verb == "add") {
    // Read once for both the end time and the printout, so a rule added with --seconds 60 is
    // reported with exactly 60 s left.
    const std::int64_t now = card->now();
    // From here on expires is a moment on the card's clock: 60 at card time 1000 becomes 1060.
    // Zero must stay zero, or an unlimited rule would end at once.
    if (rule.expires != 0) rule.expires += now;
    if (card->addFault(rule) != ZEP_ST_OK) return failure("cannot store the rule");
    std::printf("%s\n", describe(rule, now).c_str());
    return 0;
  }
  if (verb == "clear") {
    if (card->clearFaults() != ZEP_ST_OK) return failure("cannot clear the rules");
    std::puts("fault rules cleared");
    return 0;
  }
  std::vector<emu::FaultRule> rules;
  if (card->listFaults(rules) != ZEP_ST_OK) return failure("cannot read the rules");
  // One reading serves all rows, so their remaining times can be compared.
  const std::int64_t now = card->now();
  for (const auto &r : rules) std::printf("%s\n", describe(r, now).c_str());
  if (rules.empty()) std::puts("no fault rules");
  return 0;
}

}  // namespace zep::zepd
