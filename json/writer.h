// SPDX-License-Identifier: Apache-2.0
// Writes JSON text straight into a string, in the form of nlohmann's compact
// dump (no blanks, text that is not UTF-8 replaced by U+FFFD), without the
// serializer's byte-by-byte UTF-8 decoding for the common plain-ASCII text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "json/parser.h"

namespace zep::json {

// `text` as a JSON string, quotes included.
void appendString(std::string &out, std::string_view text);
// `value` as Json::dump(-1, ' ', false, error_handler_t::replace) writes it.
void appendJson(std::string &out, const Json &value);

// Text written into one buffer and handed on whenever it holds a chunk, so
// that a long document reuses the same memory instead of faulting in fresh
// pages for all of it.
class TextSink {
 public:
  static constexpr std::size_t kChunk = std::size_t{64} << 10;
  using Emit = std::function<void(std::string_view)>;

  explicit TextSink(Emit emit) : emit_(std::move(emit)) { text_.reserve(kChunk + 4096); }
  std::string &text() { return text_; }
  // Hands the text on once it holds a chunk; called between values.
  void mayEmit() {
    if (text_.size() >= kChunk) emitAll();
  }
  // Hands on what is left.
  void finish() {
    if (!text_.empty()) emitAll();
  }

 private:
  void emitAll() {
    emit_(text_);
    text_.clear();
  }
  Emit emit_;
  std::string text_;
};

}  // namespace zep::json
