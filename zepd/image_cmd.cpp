#include "zepd/image_cmd.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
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
#include "emulator/sql.h"

namespace zep::zepd {

namespace {

constexpr char kUsage[] =
    "usage: zepd image build --platform N --version V -o FILE [--size BYTES] [--seed N]\n"
    "       zepd image show FILE\n"
    "       zepd image pace [--state DIR] [--clock queries|seconds] [--loading-queries N]\n"
    "                       [--programming-queries N] [--loading-seconds N] [--programming-seconds N]\n"
    "                       [--tftp-wait-ms N] [--tftp-resends N] [--reset-seconds N]\n";

constexpr std::size_t kDefaultPayload = 256 * 1024;
constexpr std::size_t kLargestPayload = 1024u * 1024 * 1024;

int usage(const std::string &problem) {
  if (!problem.empty()) std::fprintf(stderr, "zepd image: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int failure(const std::string &problem) {
  std::fprintf(stderr, "zepd image: %s\n", problem.c_str());
  return 1;
}

struct Words {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // "--name" or "-o" -> value
};

std::optional<Words> scan(int argc, char **argv, int from) {
  Words words;
  for (int i = from; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.size() > 1 && word[0] == '-') {
      if (i + 1 >= argc) return std::nullopt;
      words.options[word] = argv[++i];
    } else {
      words.positional.push_back(word);
    }
  }
  return words;
}

std::optional<unsigned long long> number(const std::string &text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12)
    return std::nullopt;
  return std::strtoull(text.c_str(), nullptr, 10);
}

// ---- build -------------------------------------------------------------------

int build(const Words &words) {
  for (const auto &[name, value] : words.options) {
    if (name != "--platform" && name != "--version" && name != "-o" && name != "--size" && name != "--seed")
      return usage("unknown option " + name);
  }
  if (!words.positional.empty()) return usage("unexpected word " + words.positional.front());
  const auto find = [&](const char *name) -> std::optional<std::string> {
    auto it = words.options.find(name);
    if (it == words.options.end()) return std::nullopt;
    return it->second;
  };
  const auto platform = find("--platform");
  const auto version = find("--version");
  const auto output = find("-o");
  if (!platform || !version || !output) return usage("build needs --platform, --version and -o");
  const auto platformNumber = number(*platform);
  if (!platformNumber || *platformNumber > 0xffffffffULL) return usage("--platform takes a number");
  if (version->empty() || version->size() > emu::kImageVersionMax)
    return usage("--version takes 1 to 31 characters");
  std::size_t size = kDefaultPayload;
  if (const auto text = find("--size")) {
    const auto value = number(*text);
    if (!value || *value > kLargestPayload) return usage("--size takes a byte count up to 1 GiB");
    size = static_cast<std::size_t>(*value);
  }
  uint32_t seed = static_cast<uint32_t>(*platformNumber) * 2654435761u;
  if (const auto text = find("--seed")) {
    const auto value = number(*text);
    if (!value || *value > 0xffffffffULL) return usage("--seed takes a number from 0 to 4294967295");
    seed = static_cast<uint32_t>(*value);
  }

  const std::string image = emu::buildImage(static_cast<uint32_t>(*platformNumber), *version,
                                            emu::fillerPayload(size, seed));
  // Replaced whole, never through a FIFO, a device or a planted link.
  if (!zep::common::replaceFile(*output, image)) return failure("cannot write " + *output);
  return 0;
}

// ---- show --------------------------------------------------------------------

int show(const Words &words) {
  if (words.positional.size() != 1 || !words.options.empty()) return usage("show takes one file");
  const std::string &path = words.positional.front();
  std::ifstream file(path, std::ios::binary);
  if (!file) return failure("cannot read " + path);
  const std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const emu::ImageInfo info = emu::inspectImage(image);
  if (info.fault != emu::ImageFault::TooShort && info.fault != emu::ImageFault::BadMagic &&
      info.fault != emu::ImageFault::BadRevision) {
    std::printf("platform %u\nversion %s\npayload %llu bytes\n", info.platform, info.version.c_str(),
                static_cast<unsigned long long>(info.payloadSize));
  }
  std::printf("%s\n", emu::imageFaultText(info.fault));
  return info.ok() ? 0 : 1;
}

// ---- pace --------------------------------------------------------------------

struct PaceOption {
  std::string_view option;
  std::string_view setting;
  unsigned long long most;  // a day of seconds or milliseconds, a million queries
};

constexpr PaceOption kPaceOptions[] = {
    {"--loading-queries", "fwupdate.loading_queries", 1'000'000},
    {"--programming-queries", "fwupdate.programming_queries", 1'000'000},
    {"--loading-seconds", "fwupdate.loading_seconds", 86'400},
    {"--programming-seconds", "fwupdate.programming_seconds", 86'400},
    {"--tftp-wait-ms", "fwupdate.tftp_wait_ms", 86'400'000},
    {"--tftp-resends", "fwupdate.tftp_resends", 1'000'000},
    {"--reset-seconds", emu::kResetWindowKey, 86'400},
};

std::string defaultStateDir() {
  const char *fromEnv = std::getenv("ZEP_LOCAL_STATE");
  return fromEnv != nullptr && *fromEnv != '\0' ? fromEnv : "/var/lib/zep/local";
}

int pace(const Words &words) {
  if (!words.positional.empty()) return usage("unexpected word " + words.positional.front());
  std::string stateDir = defaultStateDir();
  std::vector<std::pair<std::string, std::string>> settings;
  for (const auto &[name, value] : words.options) {
    if (name == "--state") {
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
    settings.emplace_back(std::string(found->setting), value);
  }

  std::unique_ptr<emu::Card> card;
  if (emu::Card::open(stateDir, card) != 0) return failure("cannot open the card in " + stateDir);
  card.reset();
  try {
    emu::Database db(stateDir + "/" + std::string(emu::Card::kDatabaseName));
    emu::Transaction transaction(db);
    for (const auto &[key, value] : settings) emu::setSetting(db, key, value);
    transaction.commit();
  } catch (const emu::SqlError &e) {
    return failure("the card in " + stateDir + ": " + e.what());
  }
  return 0;
}

struct Verb {
  std::string_view name;
  int (*run)(const Words &);
};

constexpr Verb kVerbs[] = {{"build", build}, {"show", show}, {"pace", pace}};

}  // namespace

int imageCommand(int argc, char **argv) {
  if (argc < 2) return usage("");
  const std::optional<Words> words = scan(argc, argv, 2);
  if (!words) return usage(std::string("option ") + argv[argc - 1] + " needs a value");
  for (const Verb &verb : kVerbs) {
    if (verb.name == argv[1]) {
      try {
        return verb.run(*words);
      } catch (const std::exception &e) {
        return failure(e.what());
      }
    }
  }
  return usage(std::string("unknown verb ") + argv[1]);
}

}  // namespace zep::zepd
