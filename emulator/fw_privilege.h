// SPDX-License-Identifier: Apache-2.0
// What a firmware command asks of the login that sends it. The bits are the
// card's own privilege bits (cfgUserAdminPrivilege); every command row and
// every sub-verb row declares its need, and a line whose command word the
// card does not know needs nothing because it is never run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zep::emu {

namespace priv {
inline constexpr std::uint32_t kLogin = 0x001;      // read information, configuration, logs
inline constexpr std::uint32_t kConfigure = 0x002;  // change the configuration
inline constexpr std::uint32_t kUsers = 0x004;      // change the user entries
inline constexpr std::uint32_t kClearLogs = 0x008;  // clear logs, dumps and saved outcomes
inline constexpr std::uint32_t kServer = 0x010;     // resets, power, self test
inline constexpr std::uint32_t kAlerts = 0x020;     // test alerts
inline constexpr std::uint32_t kDebug = 0x040;      // debug beyond the read-only queries
inline constexpr std::uint32_t kFirmware = 0x080;   // firmware update, certificates and files
}  // namespace priv

// A need: the bits of the read form, and those of the write form with the
// rule that picks it from the command's arguments. It has no default on
// purpose: a row that forgets it does not compile.
class FwNeed {
 public:
  // The same bits whatever the arguments.
  static constexpr FwNeed always(std::uint32_t bits) { return FwNeed(bits, bits, Pick::kNever, {}); }
  // `write` when any of `letters` is given as an option ("-c", "-vc"), else `read`.
  static constexpr FwNeed withOption(std::uint32_t read, std::string_view letters, std::uint32_t write) {
    return FwNeed(read, write, Pick::kOption, letters);
  }
  // `write` when any argument is `word` (in any case), else `read`.
  static constexpr FwNeed withWord(std::uint32_t read, std::string_view word, std::uint32_t write) {
    return FwNeed(read, write, Pick::kWord, word);
  }

  std::uint32_t of(std::span<const std::string> args) const;
  std::uint32_t read() const { return read_; }
  std::uint32_t write() const { return write_; }

 private:
  enum class Pick { kNever, kOption, kWord };
  constexpr FwNeed(std::uint32_t read, std::uint32_t write, Pick pick, std::string_view which)
      : read_(read), write_(write), pick_(pick), which_(which) {}

  std::uint32_t read_;
  std::uint32_t write_;
  Pick pick_;
  std::string_view which_;
};

// The needs most rows declare.
inline constexpr FwNeed kNeedLogin = FwNeed::always(priv::kLogin);
inline constexpr FwNeed kNeedConfigure = FwNeed::always(priv::kConfigure);
inline constexpr FwNeed kNeedClearLogs = FwNeed::always(priv::kClearLogs);
inline constexpr FwNeed kNeedServer = FwNeed::always(priv::kServer);
inline constexpr FwNeed kNeedAlerts = FwNeed::always(priv::kAlerts);
inline constexpr FwNeed kNeedDebug = FwNeed::always(priv::kDebug);
inline constexpr FwNeed kNeedFirmware = FwNeed::always(priv::kFirmware);

// What a whole command line needs.
struct FwLineNeed {
  bool known;  // false: the card has no such command and runs nothing
  std::uint32_t bits;
};

}  // namespace zep::emu
