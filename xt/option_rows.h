// SPDX-License-Identifier: Apache-2.0
// Declarative option rows: each option a subcommand takes is one constant row
// naming its letter, what it sets, the limit of its argument and the message
// and status a bad argument leaves, and the help's text for its argument.
// The scanner's option string and the handling of each option are read from
// the rows; the help's option rows are checked against them by a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "zep/zepctlxt.h"

namespace zep::xt {

enum class OptionKind {
  Flag,             // sets `seen`
  Text,             // sets `seen`; the argument into `text` when it has at most `limit` characters
  Index,            // sets `seen`; the argument as a decimal number into `number`, valid from 1 to `limit`
  Count,            // adds one to `number`
  Action,           // runs `action`, whose status replaces the scan's
  Ignored,          // accepted and ignored
  IgnoredArgument,  // sets `seen`; accepted with its argument and ignored
  Append,           // sets `seen`; `piece` onto `text`
  AppendArgument,   // `piece`, the argument and a blank onto `text`
  Number,           // sets `seen`; the argument as a log number (readNumber) into `value`
  Level,            // `limit` into `number`
};

constexpr bool takesArgument(OptionKind kind) {
  return kind == OptionKind::Text || kind == OptionKind::Index || kind == OptionKind::IgnoredArgument ||
         kind == OptionKind::AppendArgument || kind == OptionKind::Number;
}

template <class Options>
struct OptionRow {
  char letter;
  OptionKind kind;
  // The help's text for the argument: "" for an option without one, null for
  // an option the help does not list.
  const char *helpArgument;
  bool Options::*seen = nullptr;
  std::string Options::*text = nullptr;
  int Options::*number = nullptr;
  std::size_t limit = 0;
  const char *message = nullptr;  // what a bad argument leaves
  int status = 0;                 // and its status
  int (*action)() = nullptr;
  const char *piece = nullptr;
  std::uint32_t Options::*value = nullptr;
};

template <class Options>
struct OptionGrammar {
  std::span<const OptionRow<Options>> rows;
  // What a letter without a row, or an option without its argument, leaves.
  const char *unknownMessage;
  int unknownStatus;
  // Keeps a failure's message for the handler to print; null keeps none.
  void (*keepMessage)(const char *message);
  // The scan ends at the first option without a row (the scanner has said
  // what it was) instead of going on.
  bool stopAtUnknown = false;
  // How a Number option reads its argument.
  std::uint32_t (*readNumber)(const char *text) = nullptr;
};

template <class Options>
std::string optionLetters(std::span<const OptionRow<Options>> rows) {
  std::string letters;
  for (const OptionRow<Options> &row : rows) {
    letters += row.letter;
    if (takesArgument(row.kind)) letters += ':';
  }
  return letters;
}

template <class Options>
const OptionRow<Options> *findOptionRow(std::span<const OptionRow<Options>> rows, int letter) {
  for (const OptionRow<Options> &row : rows)
    if (static_cast<unsigned char>(row.letter) == letter) return &row;
  return nullptr;
}

// What one option does to `o`: a status that replaces the scan's, or none.
template <class Options>
std::optional<int> applyOption(const OptionRow<Options> &row, const char *argument, Options &o,
                               const OptionGrammar<Options> &grammar) {
  const auto keepMessage = grammar.keepMessage;
  if (row.seen != nullptr) o.*row.seen = true;
  const auto fail = [&]() -> std::optional<int> {
    if (keepMessage != nullptr) keepMessage(row.message);
    return row.status;
  };
  switch (row.kind) {
    case OptionKind::Text:
      if (std::strlen(argument) > row.limit) return fail();
      o.*row.text = argument;
      return std::nullopt;
    case OptionKind::Index:
      o.*row.number = static_cast<int>(std::strtol(argument, nullptr, 10));
      if (o.*row.number < 1 || o.*row.number > static_cast<int>(row.limit)) return fail();
      return std::nullopt;
    case OptionKind::Count: ++(o.*row.number); return std::nullopt;
    case OptionKind::Action: return row.action();
    case OptionKind::Append: o.*row.text += row.piece; return std::nullopt;
    case OptionKind::AppendArgument: o.*row.text += std::string(row.piece) + argument + " "; return std::nullopt;
    case OptionKind::Number: o.*row.value = grammar.readNumber(argument); return std::nullopt;
    case OptionKind::Level: o.*row.number = static_cast<int>(row.limit); return std::nullopt;
    case OptionKind::Flag:
    case OptionKind::Ignored:
    case OptionKind::IgnoredArgument: return std::nullopt;
  }
  return std::nullopt;
}

// Scans every option from optind on. A failing option leaves its message and
// status, and the scan goes on: a later failure replaces an earlier one.
template <class Options>
int scanOptionRows(int argc, char **argv, const OptionGrammar<Options> &grammar, Options &o) {
  const std::string letters = optionLetters(grammar.rows);
  int status = 0;
  for (int c; (c = k3getopt(argc, argv, letters.c_str())) != -1;) {
    const OptionRow<Options> *row = findOptionRow(grammar.rows, c);
    if (row == nullptr) {
      if (grammar.keepMessage != nullptr) grammar.keepMessage(grammar.unknownMessage);
      status = grammar.unknownStatus;
      if (grammar.stopAtUnknown) return status;
      continue;
    }
    if (std::optional<int> result = applyOption(*row, optarg, o, grammar)) status = *result;
  }
  return status;
}

}  // namespace zep::xt
