// SPDX-License-Identifier: Apache-2.0
#include "emulator/interpreter.h"

#include "emulator/fw_registry.h"

namespace zep::emu {

namespace {

// What the tool sends in place of a command line longer than it may send.
constexpr std::string_view kOverlongLine = "!?";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The checks run in this order because each relies on the one before: front() needs a word, and
// the platform test needs a found command. The handler gets a view into `words` without the
// command word, valid only during this call.
FwReply dispatch(FwContext &context, const std::vector<std::string> &words) {
  if (words.empty()) return fwError(fw::kUnknownCommand, "ERROR: no command given\n");
  if (words.front() == kOverlongLine) return fwError(fw::kLineTooLong, "ERROR: command line too long\n");
  const FwCommand *command = findFwCommand(words.front());
  if (command == nullptr) return unknownCommand();
  // `platforms` is a set of PlatformBit values and the context carries one bit, so a zero AND
  // means this card lacks the command.
  if ((command->platforms & context.platform.bit) == 0)
    return fwError(fw::kNotSupported, "ERROR: command not supported on this platform\n");
  return command->handler(context, FwArgs(words).subspan(1));
}

}  // namespace

FwReply unknownCommand() { return fwError(fw::kUnknownCommand, "ERROR: unknown command\n"); }

// Looks the line up as dispatch() does but runs nothing, and leaves the platform out: a command
// this platform lacks still reports its need.
FwLineNeed lineNeed(std::string_view line) {
  const std::vector<std::string> words = tokenize(line);
  if (words.empty() || words.front() == kOverlongLine) return {true, priv::kLogin};
  const FwCommand *command = findFwCommand(words.front());
  if (command == nullptr) return {false, priv::kLogin};
  const FwArgs args = FwArgs(words).subspan(1);
  // A sub-verb's need sees only the words after it; the command's own need sees all arguments.
  if (!args.empty())
    for (const FwSubverb &verb : command->subverbs)
      if (verb.word == args.front()) return {true, verb.need.of(args.subspan(1))};
  return {true, command->need.of(args)};
}

std::vector<std::string> tokenize(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    // Trailing blanks leave `start` at the end of the line; without this test they would add an
    // empty word.
    if (at > start) words.emplace_back(line.substr(start, at - start));
  }
  return words;
}

std::string normalizedLine(std::string_view line) {
  std::string joined;
  for (const std::string &word : tokenize(line)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

FwReply interpret(FwContext &context, std::string_view line) {
  // Set before dispatch() because handlers are passed only the split words.
  context.line = line;
  FwReply reply = dispatch(context, tokenize(line));
  if (reply.text.size() > kMaxReply) reply.text.resize(kMaxReply);
  return reply;
}

}  // namespace zep::emu
