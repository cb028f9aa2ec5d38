#include "tools/docgen/table_view.h"

#include <algorithm>
#include <sstream>

#include "xt/help_text.h"

namespace zep::docgen {
namespace {

std::string text(const char *s) { return s != nullptr ? s : ""; }

std::string trimmed(std::string s) {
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

}  // namespace zep::docgen
