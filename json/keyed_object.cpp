// SPDX-License-Identifier: Apache-2.0
#include "json/keyed_object.h"

namespace zep::json {

void KeyedObject::set(const std::string &key, Json value) {
  auto &items = object_.get_ref<Json::object_t &>();
  // A known key keeps its stored index, which stays right because items are only ever appended.
  auto [at, added] = positions_.try_emplace(key, items.size());
  if (added) {
    items.emplace_back(key, std::move(value));
  } else {
    (items.begin() + static_cast<std::ptrdiff_t>(at->second))->second = std::move(value);
  }
}

Json KeyedObject::take() {
  positions_.clear();
  Json out = std::move(object_);
  // The move leaves object_ null, and set() needs an object for its get_ref.
  object_ = Json::object();
  return out;
}

}  // namespace zep::json
