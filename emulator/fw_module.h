// SPDX-License-Identifier: Apache-2.0
// What a firmware module is: its state tables, what a new card starts with,
// and the commands it answers. Modules are listed in fw_registry.cpp; adding
// one means one new fw_<area>.cpp file and one line there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "emulator/fw_privilege.h"
#include "emulator/platform.h"
#include "emulator/sql.h"

namespace zep::emu {

// Firmware return codes of the emulated card.
namespace fw {
inline constexpr int kOk = 0;
inline constexpr int kBadArguments = 1;  // wrong option, value or argument count
inline constexpr int kUnknownCommand = 2;
inline constexpr int kNotSupported = 3;  // command not offered on this platform
inline constexpr int kNotFound = 4;      // module, object, property, user ... unknown
inline constexpr int kReadOnly = 5;
inline constexpr int kLineTooLong = 6;  // the tool sends "!?" for a line that did not fit
}  // namespace fw

// Replies are text of at most this many bytes (the tool's reply buffer less its NUL).
inline constexpr size_t kMaxReply = 4095;

struct FwReply {
  int code = fw::kOk;
  std::string text;
};

inline FwReply fwOk(std::string text) { return {fw::kOk, std::move(text)}; }
inline FwReply fwError(int code, std::string text) { return {code, std::move(text)}; }

// What a handler sees: the card's state (inside the command's transaction),
// the platform it plays and the card's time of the command. `now` is the one
// clock of the card (card_time.h): everything a command does or stamps reads
// it, never the host's clock.
struct FwContext {
  Database &db;
  const PlatformProfile &platform;
  std::int64_t now;  // seconds since the epoch by the card's clock
  // The command line as sent, for a command whose quoted argument may hold blanks.
  std::string_view line = {};
};

// The words after the command word, blanks removed.
using FwArgs = std::span<const std::string>;
using FwHandler = FwReply (*)(FwContext &, FwArgs);

// A second word that selects what a command does ("k3debug fwver").
struct FwSubverb {
  std::string_view word;
  FwHandler handler;
  FwNeed need;         // what it asks of a remote login, with the words after it
  unsigned platforms;  // PlatformBit set the sub-verb is offered on
};

// What a command does to the card's state, whatever its options: a command
// that only reads may run without the write lock (card.cpp).
enum class FwEffect { kWrites, kReadsOnly };

struct FwCommand {
  std::string_view word;
  FwHandler handler;
  FwNeed need;         // what it asks of a remote login; a sub-verb's row decides for it
  unsigned platforms;  // PlatformBit set the command is offered on
  bool listed;         // listed by "k3debug gethelp" as a public command
  std::string_view description;
  std::string_view usage;  // begins with the word
  std::span<const FwSubverb> subverbs = {};
  FwEffect effect = FwEffect::kWrites;
};

struct FwModule {
  std::string_view name;
  std::string_view schema;    // CREATE TABLE IF NOT EXISTS ...; may be empty
  void (*seed)(FwContext &);  // fills a new card (or a card made before the module); may be null
  std::span<const FwCommand> commands;
};

}  // namespace zep::emu
