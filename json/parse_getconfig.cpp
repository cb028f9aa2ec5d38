// getconfig -h: the group names. getconfig -g and -u: "name=value" lines,
// "# name=value" for objects that may not be written; an indexed group's
// entry starts with its "# <group>Index=N" line. Secret objects are never
// printed: the document lists them from the object tables, without value.
#include <cctype>
#include <string>

#include "json/config_objects.h"
#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

namespace {

std::string optionValue(const std::vector<std::string> &args, const std::string &option) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == option) return args[i + 1];
  for (const std::string &word : args)
    if (word.size() > option.size() && startsWith(word, option)) return word.substr(option.size());
  return {};
}

bool identifier(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

Json groupList(ParseInput &input) {
  Json out = {{"groups", Json::array()}};
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const std::string_view line = trim(input.lines.text(i));
    if (input.lines.blank(i) || line == "Available ZEP Configuration Groups:") {
      input.lines.parsed(i);
    } else if (identifier(line)) {
      out["groups"].push_back(std::string(line));
      input.lines.parsed(i);
    }
  }
  return out;
}

void addSecrets(Json &objects, const std::string &group) {
  for (const SecretObject &s : secretObjects(group)) {
    if (objects.contains(s.name)) continue;
    objects[s.name] = {{"value", nullptr}, {"read_only", !s.writable}, {"secret", true}};
  }
}

}  // namespace

Json parseGetconfig(ParseInput &input) {
  if (hasOption(input.args, 'h')) return groupList(input);
  const std::string user = optionValue(input.args, "-u");
  const std::string group = user.empty() ? optionValue(input.args, "-g") : "cfgUserAdmin";
  const std::string indexKey = group + "Index";
  Json entries = Json::array();
  Json objects = Json::object();
  bool indexed = false;
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    std::string_view line = input.lines.text(i);
    if (input.lines.blank(i)) {
      input.lines.parsed(i);
      continue;
    }
    const bool readOnly = startsWith(line, "# ");
    if (readOnly) line.remove_prefix(2);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !identifier(line.substr(0, eq))) continue;
    const std::string name(line.substr(0, eq));
    const std::string value(line.substr(eq + 1));
    if (name == indexKey) {
      const auto index = integer(value);
      if (!index) continue;
      // Objects printed before the first entry's index stay with no index.
      if (!indexed && !objects.empty())
        entries.push_back({{"index", nullptr}, {"objects", std::move(objects)}});
      objects = Json::object();
      indexed = true;
      entries.push_back({{"index", *index}, {"objects", Json::object()}});
      input.lines.parsed(i);
      continue;
    }
    Json &into = indexed ? entries.back()["objects"] : objects;
    into[name] = {{"value", value}, {"read_only", readOnly}, {"secret", false}};
    input.lines.parsed(i);
  }
  Json out = {{"group", group.empty() ? Json(nullptr) : Json(group)}};
  if (indexed) {
    for (Json &entry : entries) addSecrets(entry["objects"], group);
    out["entries"] = std::move(entries);
  } else {
    addSecrets(objects, group);
    out["objects"] = std::move(objects);
  }
  return out;
}

}  // namespace zep::json
