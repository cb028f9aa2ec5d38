// SPDX-License-Identifier: Apache-2.0
// An object that a parser fills key by key from untrusted lines: finding a
// key is a hash lookup, not a walk over the keys already there, so a flood
// of keys costs linear time. A key given twice keeps its last value, in its
// first place.
#pragma once

#include <string>
#include <unordered_map>

#include "json/parser.h"

namespace zep::json {

class KeyedObject {
 public:
  void set(const std::string &key, Json value);
  [[nodiscard]] bool contains(const std::string &key) const { return positions_.count(key) != 0; }
  bool empty() const { return positions_.empty(); }
  // The object, handed over; this one is empty afterwards.
  Json take();

 private:
  Json object_ = Json::object();
  std::unordered_map<std::string, std::size_t> positions_;
};

}  // namespace zep::json
