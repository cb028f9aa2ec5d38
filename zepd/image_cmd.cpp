// SPDX-License-Identifier: Apache-2.0
#include "zepd/image_cmd.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/safe_file.h"
#include "emulator/card.h"
#include "emulator/card_state.h"
#include "emulator/firmware_image.h"
#include "emulator/fw_resets.h"
#include "emulator/fw_update_progress.h"
#include "emulator/platform.h"
#include "emulator/sql.h"
#include "zepd/command_line.h"

namespace zep::zepd {

namespace {

// Builds firmware image files, inspects them, and sets or prints the pace at which a card's
// firmware updates run. imageCommand finds the verb in kVerbs, has scanOptions split the words by
// that verb's own option rows, and passes the result to the verb's function. Wrong words end in
// usage(), which returns 2; work that cannot be done ends in failure(). Building and showing deal
// only with image files, while pace reads and writes settings in the database of an existing card.
constexpr char kUsage[] =
    "usage: zepd image build --platform N --version V -o FILE [--size BYTES] [--seed N]\n"
    "       zepd image show FILE\n"
    "       zepd image pace [--state DIR] [--clock queries|seconds] [--loading-queries N]\n"
    "                       [--programming-queries N] [--loading-seconds N] [--programming-seconds N]\n"
    "                       [--tftp-wait-ms N] [--tftp-resends N] [--reset-seconds N]\n"
    "       zepd image pace [--state DIR] [--show]   (the pace now)\n";

constexpr std::size_t kDefaultPayload = 256 * 1024;
constexpr std::size_t kLargestPayload = 1024u * 1024 * 1024;

// An empty problem prints the usage text alone, as when no verb was given.
int usage(const std::string &problem) {
  if (!problem.empty()) std::fprintf(stderr, "zepd image: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int failure(const std::string &problem) { return commandFailure("zepd image", problem); }

using Words = OptionWords;

// The value of the last `name` given.
std::optional<std::string> find(const Words &words, std::string_view name) {
  std::optional<std::string> value;
  for (const auto &[given, text] : words.options)
    if (given == name) value = text;
  return value;
}

// Digits only, so strtoull never sees a sign, a blank or empty text. Twelve digits at most,
// leading zeros included, keep the value at or below 999999999999, far from overflowing 64 bits.
std::optional<unsigned long long> number(const std::string &text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12)
    return std::nullopt;
  return std::strtoull(text.c_str(), nullptr, 10);
}

// A platform number some card has (GENPLATTYPE).
bool knownPlatformNumber(unsigned long long platform) {
  // Comparing the number printed back in decimal, not the typed word, makes leading zeros
  // harmless: "07" is looked up as "7".
  for (const auto &p : emu::platformProfiles())
    if (std::to_string(platform) == p.platformNumber) return true;
  return false;
}

std::string platformNumbers() {
  std::string numbers;
  for (const auto &p : emu::platformProfiles()) {
    if (numbers.find(p.platformNumber) != std::string::npos) continue;
    numbers += (numbers.empty() ? "" : ", ") + std::string(p.platformNumber);
  }
  return numbers;
}

// A firmware version as the cards carry one: numbers joined by dots, at
// least two of them ("3.20", "4.30.1"); it becomes the card's revision.
bool firmwareVersion(const std::string &text) {
  if (text.empty() || text.size() > emu::kImageVersionMax) return false;
  // `digits` is the length of the current group and `parts` counts the dots passed. "4.30.1" ends
  // with parts 2 and digits 1 and is accepted; "3" fails with parts 0, "3." with digits 0, and
  // "3..2" at its second dot.
  std::size_t parts = 0, digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && digits > 0) {
      ++parts;
      digits = 0;
    } else {
      return false;
    }
  }
  return digits > 0 && parts >= 1;
}

// ---- build -------------------------------------------------------------------

int build(const Words &words) {
  if (!words.positional.empty()) return usage("unexpected word " + words.positional.front());
  const auto platform = find(words, "--platform");
  const auto version = find(words, "--version");
  const auto output = find(words, "-o");
  if (!platform || !version || !output) return usage("build needs --platform, --version and -o");
  const auto platformNumber = number(*platform);
  // number() lets through twelve digits, so the 32-bit bound is needed before the casts to
  // uint32_t below, which would otherwise drop the high bits silently.
  if (!platformNumber || *platformNumber > 0xffffffffULL) return usage("--platform takes a number");
  if (!knownPlatformNumber(*platformNumber))
    return usage("no card has platform number " + *platform + " (one of " + platformNumbers() + ")");
  std::size_t size = kDefaultPayload;
  if (const auto text = find(words, "--size")) {
    const auto value = number(*text);
    if (!value || *value > kLargestPayload) return usage("--size takes a byte count up to 1 GiB");
    size = static_cast<std::size_t>(*value);
  }
  // Without --seed the seed follows from the platform number, so repeating a build passes the same
  // seed. The product wraps modulo 2^32, and as the multiplier is odd, different platform numbers
  // get different seeds.
  uint32_t seed = static_cast<uint32_t>(*platformNumber) * 2654435761u;
  if (const auto text = find(words, "--seed")) {
    const auto value = number(*text);
    if (!value || *value > 0xffffffffULL) return usage("--seed takes a number from 0 to 4294967295");
    seed = static_cast<uint32_t>(*value);
  }
  // The last check on the words comes before anything is built or written, so a refused command
  // leaves an existing output file as it was.
  if (!firmwareVersion(*version))
    return usage("--version takes a firmware version: numbers joined by dots (3.20, 4.30.1), at most 31 characters");

  const std::string image =
      emu::buildImage(static_cast<uint32_t>(*platformNumber), *version, emu::fillerPayload(size, seed));
  // Replaced whole, never through a FIFO, a device or a planted link.
  if (!zep::common::replaceFile(*output, image)) return failure("cannot write " + *output);
  std::printf("wrote %s: platform %llu, version %s, %zu payload bytes\n", output->c_str(), *platformNumber,
              version->c_str(), size);
  return 0;
}

// ---- show --------------------------------------------------------------------

int show(const Words &words) {
  if (words.positional.size() != 1) return usage("show takes one file");
  const std::string &path = words.positional.front();
  std::ifstream file(path, std::ios::binary);
  if (!file) return failure("cannot read " + path);
  const std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const emu::ImageInfo info = emu::inspectImage(image);
  // With these three faults the fields are not printed. With any other fault they still are, ahead
  // of the fault text, so the reader can tell which image is damaged.
  if (info.fault != emu::ImageFault::TooShort && info.fault != emu::ImageFault::BadMagic &&
      info.fault != emu::ImageFault::BadRevision) {
    std::printf("platform %u\nversion %s\npayload %llu bytes\n", info.platform, info.version.c_str(),
                static_cast<unsigned long long>(info.payloadSize));
  }
  std::printf("%s\n", emu::imageFaultText(info.fault));
  // The text above is printed for a good image too; the return value is what tells the two apart.
  return info.ok() ? 0 : 1;
}

// ---- pace --------------------------------------------------------------------

struct PaceOption {
  std::string_view option;
  std::string_view setting;
  unsigned long long most;  // a day of seconds or milliseconds, a million queries
};

// pace() finds an option's setting and upper bound here, and paceOptions() offers the same rows to
// scanOptions. A new row is therefore parsed, checked and stored without further code, but kUsage
// and showPace() need changing by hand.
constexpr PaceOption kPaceOptions[] = {
    {"--loading-queries", "fwupdate.loading_queries", 1'000'000},
    {"--programming-queries", "fwupdate.programming_queries", 1'000'000},
    {"--loading-seconds", "fwupdate.loading_seconds", 86'400},
    {"--programming-seconds", "fwupdate.programming_seconds", 86'400},
    {"--tftp-wait-ms", "fwupdate.tftp_wait_ms", 86'400'000},
    {"--tftp-resends", "fwupdate.tftp_resends", 1'000'000},
    {"--reset-seconds", emu::kResetWindowKey, 86'400},
};

// The pace the card's updates run at now: the same option words.
void showPace(emu::Database &db) {
  const emu::fwupd::Pace pace = emu::fwupd::readPace(db);
  // The reset window is not taken from Pace, so it is read separately, as text, with the default
  // number of seconds passed along.
  const std::string reset = emu::setting(db, emu::kResetWindowKey, std::to_string(emu::kDefaultResetSeconds));
  std::printf(
      "--clock %s --loading-queries %d --programming-queries %d --loading-seconds %d "
      "--programming-seconds %d --tftp-wait-ms %d --tftp-resends %d --reset-seconds %s\n",
      pace.realTime ? "seconds" : "queries", pace.loadingQueries, pace.programmingQueries, pace.loadingSeconds,
      pace.programmingSeconds, pace.tftpWaitMs, pace.tftpResends, reset.c_str());
}

int pace(const Words &words) {
  if (!words.positional.empty()) return usage("unexpected word " + words.positional.front());
  std::string stateDir = defaultStateDir();
  // Settings are only gathered in this loop. Nothing is written until every word has been checked,
  // so one bad value leaves the card's pace unchanged.
  std::vector<std::pair<std::string, std::string>> settings;
  for (const auto &[name, value] : words.options) {
    if (name == "--state") {
      if (value.empty()) return usage("--state needs a directory");
      stateDir = value;
      continue;
    }
    if (name == "--clock") {
      if (value != "queries" && value != "seconds") return usage("--clock is queries or seconds");
      settings.emplace_back("fwupdate.clock", value);
      continue;
    }
    const PaceOption *found = nullptr;
    for (const PaceOption &row : kPaceOptions)
      if (row.option == name) found = &row;
    if (found == nullptr) return usage("unknown option " + name);
    const auto given = number(value);
    if (!given || *given > found->most) return usage(name + " takes a number from 0 to " + std::to_string(found->most));
    // The word is stored as typed, not as the parsed number, which serves only for the range
    // check.
    settings.emplace_back(std::string(found->setting), value);
  }
  // --show is the one pace option declared without a value, so any flag here must be it. Giving
  // neither --show nor settings also just prints the pace.
  const bool show = !words.flags.empty();  // --show
  if (show && !settings.empty()) return usage("--show takes no settings with it");

  // Like every other command, pace works on a card that is there: it never
  // makes one.
  if (!emu::Card::exists(stateDir)) return failure("no card in " + stateDir);
  std::unique_ptr<emu::Card> card;
  if (emu::Card::open(stateDir, card) != 0) return failure("cannot open the card in " + stateDir);
  // The card was opened only to find out whether it can be; it is let go before its database file
  // is opened directly below.
  card.reset();
  try {
    emu::Database db(stateDir + "/" + std::string(emu::Card::kDatabaseName));
    if (!settings.empty()) {
      // All the settings go in one transaction: if setSetting throws, commit is not reached and
      // the catch below reports the error.
      emu::Transaction transaction(db);
      for (const auto &[key, value] : settings) emu::setSetting(db, key, value);
      transaction.commit();
      std::fputs("pace set: ", stdout);
    }
    // Read back from the database after the commit, so the line shows what is stored, including
    // settings this command did not touch.
    showPace(db);
  } catch (const emu::SqlError &e) {
    return failure("the card in " + stateDir + ": " + e.what());
  }
  return 0;
}

// One row of the verb table. `run` gets words already split by the rows `options` returns, and its
// result becomes the command's.
struct Verb {
  std::string_view name;
  int (*run)(const Words &);
  std::vector<OptionRow> (*options)();
};

// The bool says whether a value follows the option.
std::vector<OptionRow> buildOptions() {
  return {{"--platform", true}, {"--version", true}, {"-o", true}, {"--size", true}, {"--seed", true}};
}
std::vector<OptionRow> showOptions() { return {}; }
std::vector<OptionRow> paceOptions() {
  std::vector<OptionRow> known{{"--state", true}, {"--clock", true}, {"--show", false}};
  for (const PaceOption &row : kPaceOptions) known.push_back({row.option, true});
  return known;
}

const Verb kVerbs[] = {{"build", build, buildOptions}, {"show", show, showOptions}, {"pace", pace, paceOptions}};

}  // namespace

int imageCommand(int argc, char **argv) {
  if (argc < 2) return usage("");
  if (std::string_view(argv[1]) == "--help") return answerHelp(kUsage);
  for (const Verb &verb : kVerbs) {
    if (verb.name != argv[1]) continue;
    std::string error;
    // Shifted by one, so the verb stands where the program name would.
    const std::optional<Words> words = scanOptions(argc - 1, argv + 1, verb.options(), error);
    if (!words) return usage(error);
    if (words->help) return answerHelp(kUsage);
    // Catches what a verb does not handle itself, such as running out of memory while building a
    // payload of up to 1 GiB, and turns it into an ordinary failure message.
    try {
      return verb.run(*words);
    } catch (const std::exception &e) {
      return failure(e.what());
    }
  }
  return usage(std::string("unknown verb ") + argv[1]);
}

}  // namespace zep::zepd
