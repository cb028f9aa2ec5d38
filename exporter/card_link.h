// SPDX-License-Identifier: Apache-2.0
// What a collector asks the card: a firmware command and its reply, or an
// object's value. The probe child answers through libzep4; tests answer
// from a script.
#pragma once

#include <optional>
#include <string>

namespace zep::exporter {

class CardLink {
 public:
  virtual ~CardLink() = default;
  // The reply of a firmware command; nothing when the transport failed or
  // the firmware refused it.
  virtual std::optional<std::string> command(const std::string &text) = 0;
  // An object's value (group.object, index 0); nothing on any failure.
  virtual std::optional<std::string> object(int group, int object) = 0;
  // False once the transport itself failed (the card is down, not merely
  // refusing a command).
  virtual bool alive() const = 0;
};

}  // namespace zep::exporter
