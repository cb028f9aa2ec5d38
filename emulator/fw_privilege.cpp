// SPDX-License-Identifier: Apache-2.0
#include "emulator/fw_privilege.h"

#include <algorithm>
#include <cctype>

namespace zep::emu {

namespace {

bool givesOption(const std::string &word, std::string_view letters) {
  if (word.size() < 2 || word[0] != '-') return false;
  return std::any_of(word.begin() + 1, word.end(),
                     [letters](char c) { return letters.find(c) != std::string_view::npos; });
}

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::uint32_t FwNeed::of(std::span<const std::string> args) const {
  // An option value may look like an option: the write form is taken then
  // too, which asks more, never less.
  const bool write = std::any_of(args.begin(), args.end(), [this](const std::string &word) {
    switch (pick_) {
      case Pick::kOption: return givesOption(word, which_);
      case Pick::kWord: return sameWord(word, which_);
      case Pick::kNever: break;
    }
    return false;
  });
  return write ? write_ : read_;
}

}  // namespace zep::emu
