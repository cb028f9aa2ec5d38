// SPDX-License-Identifier: Apache-2.0
// A fleet directory, as `zepd fleet init` makes it and `zepd serve --fleet`
// serves it:
//   cards.list     one line per card: NAME ADDRESS PORT PLATFORM, in order
//   hosts          one line per card: its address for zepctl -r (ADDRESS, or
//                  ADDRESS:PORT off port 5869)
//   ca.crt         the fleet's CA: every card's certificate is signed by it
//   cards/NAME/    each card's state directory (zepd init's)
//   control        what `zepd fleet stop/start/slow/drop` asked of the
//                  running server (fleet_control.h)
//   serving        written by the server: its pid, while it runs
// The directory is private (0700): only its owner may read the cards or
// write the control file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zep::zepd::fleet {

struct FleetCard {
  std::string name;  // card00001 ...
  std::string address;
  int port = 5869;
  std::string platform;
};

std::string cardsListPath(const std::string& dir);
std::string hostsPath(const std::string& dir);
std::string caPath(const std::string& dir);
std::string controlPath(const std::string& dir);
std::string servingPath(const std::string& dir);
std::string cardDir(const std::string& dir, const FleetCard& card);

// zepctl's -r word for the card: the address, with the port when not 5869.
std::string hostWord(const FleetCard& card);

// The cards of the fleet, or nothing with the reason (file and line) in
// `error`. The list is read from a regular file of our own, at most 64 MiB.
std::optional<std::vector<FleetCard>> readCards(const std::string& dir, std::string& error);

// Reads a small private file of the fleet (a regular file, not a link, of
// our own, at most `limit` bytes); nothing when it cannot be read.
std::optional<std::string> readFleetFile(const std::string& path, std::size_t limit);

// The cards a command acts on: those whose name or address matches one of
// the glob patterns, or a fraction of the fleet chosen by a seed (the same
// seed, the same cards).
struct Selection {
  std::vector<std::string> patterns;
  double fraction = -1;  // in (0, 1] when given
  std::uint64_t seed = 1;
};
std::vector<std::size_t> selectCards(const std::vector<FleetCard>& cards, const Selection& selection);

// The address `n` places after `first` (an IPv4 address), skipping those
// that end in .0 or .255; nothing when it leaves 127.0.0.0/8's neighbours
// or is not an address.
std::optional<std::vector<std::string>> addressRun(const std::string& first, std::size_t count);

}  // namespace zep::zepd::fleet
