// SPDX-License-Identifier: Apache-2.0
// "setoid": a Korva 4 card's configuration objects written by name, or with
// -c only tested. The value is the quoted last word, escaped by the tool (a
// backslash before every backslash, "'" and "\""), and may hold blanks, so the
// line is read as sent rather than as blank-separated words.
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "emulator/config_model.h"
#include "emulator/config_write.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"

namespace zep::emu {

namespace {

constexpr std::string_view kUsage = "setoid [-c] -g <group> [-i <index>] -o <object> \"<value>\"";

struct Word {
  std::string text;  // a quoted word without its quotes, still escaped
  bool quoted = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The words of the line; a quoted word ends at the first quote that no
// backslash escapes. Nothing for a quote left open.
std::optional<std::vector<Word>> splitLine(std::string_view line) {
  std::vector<Word> words;
  size_t at = 0;
  while (true) {
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size()) return words;
    if (line[at] != '"') {
      const size_t start = at;
      while (at < line.size() && !isBlank(line[at])) ++at;
      words.push_back({std::string(line.substr(start, at - start)), false});
      continue;
    }
    const size_t start = ++at;
    while (at < line.size() && line[at] != '"') at += line[at] == '\\' && at + 1 < line.size() ? 2 : 1;
    if (at >= line.size()) return std::nullopt;
    words.push_back({std::string(line.substr(start, at - start)), true});
    if (++at < line.size() && !isBlank(line[at])) return std::nullopt;
  }
}

struct Request {
  bool test = false;
  std::string group, object, index;
  std::optional<std::string> value;
};

// The options around the value; an error text when they do not make a request.
std::optional<Request> parseRequest(const std::vector<Word> &words, std::string &error) {
  Request request;
  for (size_t i = 1; i < words.size(); ++i) {
    const Word &word = words[i];
    if (word.quoted || word.text.empty() || word.text[0] != '-') {
      if (request.value) {
        error = "ERROR: more than one value given\n";
        return std::nullopt;
      }
      request.value = word.text;
      continue;
    }
    if (word.text == "-c") {
      request.test = true;
      continue;
    }
    std::string *target = word.text == "-g"   ? &request.group
                          : word.text == "-o" ? &request.object
                          : word.text == "-i" ? &request.index
                                              : nullptr;
    if (target == nullptr || i + 1 >= words.size() || words[i + 1].quoted) {
      error = "ERROR: invalid option " + word.text + "\n";
      return std::nullopt;
    }
    *target = words[++i].text;
  }
  if (request.group.empty() || request.object.empty() || !request.value) {
    error = "ERROR: give -g, -o and the value\n";
    return std::nullopt;
  }
  return request;
}

std::optional<int> entryOf(const config::Group &group, const std::string &text) {
  if (text.empty()) return group.indexMax == 0 ? std::optional<int>(0) : std::nullopt;
  int index = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (group.indexMax == 0 || index < 1 || index > group.indexMax) return std::nullopt;
  return index;
}

const config::Object *namedObject(const config::Group &group, const std::string &name) {
  for (const config::Object &o : group.objects)
    if (!o.name.empty() && o.name == name) return &o;
  return nullptr;
}

FwReply setoid(FwContext &context, FwArgs) {
  auto words = splitLine(context.line);
  if (!words) return usageError("ERROR: unterminated quoted value\n", kUsage);
  std::string error;
  auto request = parseRequest(*words, error);
  if (!request) return usageError(error, kUsage);
  const config::Group *group = config::findGroup(request->group);
  if (group == nullptr) return fwError(fw::kNotFound, "ERROR: group \"" + request->group + "\" not found\n");
  std::optional<int> index = entryOf(*group, request->index);
  if (!index) {
    return fwError(fw::kNotFound,
                   "ERROR: index \"" + request->index + "\" is not valid for group " + request->group + "\n");
  }
  const config::Object *object = namedObject(*group, request->object);
  if (object == nullptr) {
    return fwError(fw::kNotFound,
                   "ERROR: object \"" + request->object + "\" not found in group " + request->group + "\n");
  }
  config::WriteOutcome outcome =
      config::writeValue(context.db, context.now, group->id, object->id, *index, *request->value, request->test);
  switch (outcome.result) {
    case config::WriteResult::kStored:
    case config::WriteResult::kTested: return fwOk({});
    case config::WriteResult::kUnknownObject:
      return fwError(fw::kNotFound, "ERROR: object \"" + request->object + "\" not found\n");
    case config::WriteResult::kReadOnly:
      return fwError(fw::kReadOnly, "ERROR: object \"" + request->object + "\" is read-only\n");
    case config::WriteResult::kBadValue: break;
  }
  return fwError(fw::kBadArguments, outcome.reason);
}

constexpr FwCommand kCommands[] = {
    // Naming the user entries' group asks user administration.
    {"setoid", setoid, FwNeed::withWord(priv::kConfigure, "cfgUserAdmin", priv::kUsers), kKorva4, false,
     "set or test a configuration object by name", kUsage},
};

}  // namespace

extern const FwModule fwConfigWriteModule;
const FwModule fwConfigWriteModule = {"config-write", {}, nullptr, kCommands};

}  // namespace zep::emu
