// SPDX-License-Identifier: Apache-2.0
#include "tools/docgen/table_view.h"

#include <algorithm>
#include <sstream>

#include "xt/help_text.h"

namespace zep::docgen {
namespace {

// Flattens the static subcommand and configuration tables into values that own their strings, so
// the document writers need not deal with the row layout or its null pointers. listedSubcommands
// supplies the subcommands with their usage already wrapped; optionWords and positionalChoices
// then derive word lists from those values, not from the tables. configGroups walks the separate
// object table. Nothing is cached, so each call builds its result anew.
std::string text(const char *s) { return s != nullptr ? s : ""; }

std::string trimmed(const std::string &s) {
  const auto first = s.find_first_not_of(" \n");
  const auto last = s.find_last_not_of(" \n");
  return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

}  // namespace

std::vector<Subcommand> listedSubcommands() {
  std::vector<Subcommand> subs;
  for (const SpadmCmdRow *slot : xt::tableSlots()) {
    if (slot[0].visibility != SPADM_VIS_LISTED) continue;
    const std::string start = xt::usageStart(slot);
    Subcommand sub{slot[0].name, text(slot[0].description), {}, start, {}};
    const auto note = xt::limitNote(slot[0].cardMask, 0);
    if (note.kind == xt::LimitNote::Note) sub.limit = trimmed(note.text);
    // Wrapped as the help wraps it, continuation lines under the first option.
    size_t column = start.size();
    for (const SpadmCmdRow *row : xt::shownOptions(slot, 0)) {
      const std::string piece = xt::usagePiece(*row);
      column += piece.size();
      // The column already includes this piece, so a line of exactly kUsageWidth stays whole. With
      // a width of 80, a 20-character start and pieces of 30 and 35, the column goes to 50, then
      // 85, so the second piece moves to a new line and counting resumes at 55.
      if (column > xt::kUsageWidth) {
        sub.usage += "\n" + std::string(start.size(), ' ');
        column = start.size() + piece.size();
      }
      sub.usage += piece;
      sub.options.push_back({text(row->name), text(row->argText), text(row->description)});
    }
    sub.usage = trimmed(sub.usage);
    subs.push_back(std::move(sub));
  }
  return subs;
}

std::vector<std::string> optionWords(const Subcommand &sub) {
  std::vector<std::string> words;
  for (const auto &option : sub.options) {
    std::istringstream in(option.name);
    for (std::string w; in >> w;) {
      if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
    }
  }
  return words;
}

namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// all_of holds for an empty range, so the explicit test is what rejects the empty piece in "a||b".
bool isWord(const std::string &s) { return !s.empty() && std::all_of(s.begin(), s.end(), isWordChar); }

// "a | b | c" inside the first bracket pair of a placeholder.
std::vector<std::string> alternatives(const std::string &placeholder) {
  const auto open = placeholder.find_first_of("[<");
  if (open == std::string::npos) return {};
  const auto close = placeholder.find(placeholder[open] == '[' ? ']' : '>', open);
  if (close == std::string::npos) return {};
  const std::string inside = placeholder.substr(open + 1, close - open - 1);
  if (inside.find('|') == std::string::npos) return {};
  std::vector<std::string> words;
  std::istringstream in(inside);
  for (std::string piece; std::getline(in, piece, '|');) {
    piece = trimmed(piece);
    // One piece that is not a plain word turns the whole placeholder into a free value: "[ on |
    // <n> ]" gives no words, since offering "on" alone would suggest it is the sole choice.
    if (!isWord(piece)) return {};
    words.push_back(piece);
  }
  return words;
}

// "powerdown, powerup, powercycle": a description that only lists words.
std::vector<std::string> listedWords(const std::string &description) {
  // A single word without a comma counts as prose, not as a list of one.
  if (description.find(',') == std::string::npos) return {};
  std::vector<std::string> words;
  std::istringstream in(description);
  for (std::string piece; std::getline(in, piece, ',');) {
    piece = trimmed(piece);
    if (!isWord(piece)) return {};
    words.push_back(piece);
  }
  return words;
}

}  // namespace

std::vector<std::string> positionalChoices(const Option &option) {
  if (!option.name.empty()) return {};
  auto words = alternatives(option.argText);
  return words.empty() ? listedWords(option.description) : words;
}

std::vector<ConfigGroup> configGroups() {
  std::vector<ConfigGroup> groups;
  // Both tables end at a zero id, not at a count. A group may have no object array, and one with
  // nothing settable is still returned, with an empty list.
  for (const SpcmpGroupDesc *g = groupTbl; g->groupId != 0; ++g) {
    ConfigGroup group{text(g->name), {}};
    for (const SpcmpObjectDesc *o = g->objects; o != nullptr && o->objectId != 0; ++o) {
      const std::string name = text(o->name);
      if (!name.empty() && o->kind == KIND_PROPERTY && (o->access & ACC_WRITE) != 0) {
        group.settable.push_back(name);
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace zep::docgen
