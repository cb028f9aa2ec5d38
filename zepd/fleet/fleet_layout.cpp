// SPDX-License-Identifier: Apache-2.0
#include "zepd/fleet/fleet_layout.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <sstream>

#include "zepd/command_line.h"

namespace zep::zepd::fleet {

// Holds what the fleet code shares about a fleet directory: where its files lie, how they are
// read, and how cards and addresses are chosen. readCards loads the card list through
// readFleetFile and checks every line; selectCards then returns indexes into that vector, which
// stay valid only while it is unchanged. addressRun serves the making of a fleet, producing the
// loopback addresses its cards get.
constexpr std::size_t kMaxCardsList = 64u << 20;

std::string cardsListPath(const std::string& dir) { return dir + "/cards.list"; }
std::string hostsPath(const std::string& dir) { return dir + "/hosts"; }
std::string caPath(const std::string& dir) { return dir + "/ca.crt"; }
std::string controlPath(const std::string& dir) { return dir + "/control"; }
std::string servingPath(const std::string& dir) { return dir + "/serving"; }
std::string cardDir(const std::string& dir, const FleetCard& card) { return dir + "/cards/" + card.name; }

std::string hostWord(const FleetCard& card) {
  return card.port == 5869 ? card.address : card.address + ":" + std::to_string(card.port);
}

std::optional<std::string> readFleetFile(const std::string& path, std::size_t limit) {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps a FIFO
  // from blocking the open. Type, owner and size are then checked on the descriptor, so they
  // describe the very file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      static_cast<std::size_t>(st.st_size) <= limit) {
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    text = std::move(data);
  }
  ::close(fd);
  return text;
}

std::optional<std::vector<FleetCard>> readCards(const std::string& dir, std::string& error) {
  const std::string path = cardsListPath(dir);
  std::optional<std::string> text = readFleetFile(path, kMaxCardsList);
  if (!text) {
    error = "no fleet in " + dir + " (cannot read " + path + "; create one with zepd fleet init)";
    return std::nullopt;
  }
  std::vector<FleetCard> cards;
  std::istringstream lines(*text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream words(line);
    FleetCard card;
    std::string port, extra;
    words >> card.name >> card.address >> port >> card.platform;
    const std::optional<long> portNumber = parseNumberIn(port, 1, 65535, 10);
    in_addr unused{};
    // A blank line fails here too, as its platform is empty. That test also comes before
    // name.front(), which needs a non-empty name. Slashes and a leading dot are refused because
    // cardDir puts the name into a path.
    if (card.platform.empty() || (words >> extra) || !portNumber ||
        inet_pton(AF_INET, card.address.c_str(), &unused) != 1 || card.name.find('/') != std::string::npos ||
        card.name.front() == '.') {
      error = path + ":" + std::to_string(number) + ": expected NAME ADDRESS PORT PLATFORM";
      return std::nullopt;
    }
    card.port = static_cast<int>(*portNumber);
    cards.push_back(std::move(card));
  }
  return cards;
}

std::vector<std::size_t> selectCards(const std::vector<FleetCard>& cards, const Selection& selection) {
  std::vector<std::size_t> chosen;
  // A fraction takes precedence and the patterns are then ignored. The same seed and card count
  // give the same shuffle in one build, so a smaller fraction picks a subset of what a larger one
  // picks.
  if (selection.fraction > 0) {
    std::vector<std::size_t> order(cards.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937_64 random(selection.seed);
    std::shuffle(order.begin(), order.end(), random);
    // Rounds to the nearest card: 0.25 of 10 gives 2.5 + 0.5, so 3 cards, while 0.01 of 40 gives
    // 0.9, so none. The min below covers fractions above 1.
    const auto count = static_cast<std::size_t>(selection.fraction * static_cast<double>(cards.size()) + 0.5);
    chosen.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(std::min(count, order.size())));
    std::sort(chosen.begin(), chosen.end());
    return chosen;
  }
  for (std::size_t i = 0; i < cards.size(); ++i) {
    for (const std::string& pattern : selection.patterns) {
      if (fnmatch(pattern.c_str(), cards[i].name.c_str(), 0) == 0 ||
          fnmatch(pattern.c_str(), cards[i].address.c_str(), 0) == 0 || pattern == hostWord(cards[i])) {
        chosen.push_back(i);
        // Stops at the first match, so a card that fits several patterns is listed once.
        break;
      }
    }
  }
  return chosen;
}

std::optional<std::vector<std::string>> addressRun(const std::string& first, std::size_t count) {
  in_addr start{};
  if (inet_pton(AF_INET, first.c_str(), &start) != 1) return std::nullopt;
  std::uint32_t at = ntohl(start.s_addr);
  std::vector<std::string> addresses;
  addresses.reserve(count);
  while (addresses.size() < count) {
    if ((at >> 24) != 127) return std::nullopt;  // served on loopback only
    const std::uint32_t last = at & 0xff;
    if (last != 0 && last != 255) {
      in_addr a{htonl(at)};
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &a, text, sizeof text);
      addresses.emplace_back(text);
    }
    ++at;
  }
  return addresses;
}

}  // namespace zep::zepd::fleet
