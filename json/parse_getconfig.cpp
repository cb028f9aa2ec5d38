// SPDX-License-Identifier: Apache-2.0
// getconfig -h: the group names. getconfig -g and -u: "name=value" lines,
// "# name=value" for objects that may not be written; an indexed group's
// entry starts with its "# <group>Index=N" line. Secret objects are never
// printed: the document lists them from the object tables, without value.
#include <cctype>
#include <string>
#include <utility>

#include "json/config_objects.h"
#include "json/keyed_object.h"
#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

namespace {

// Turns getconfig output into a list of group names or into the objects of one group. The parser
// takes the group from the arguments, then puts each "name=value" line into a single set or, once
// an index line has come, into the newest entry. The group's secret objects are added last,
// because only then is it known which names were printed. Lines that fit no form are left
// unmarked.
std::string optionValue(const std::vector<std::string> &args, const std::string &option) {
  // The separate form, "-g" then the name, is looked for first; an option that is the last
  // argument has no value here.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == option) return args[i + 1];
  // The joined form: "-gcfgX" gives "cfgX".
  for (const std::string &word : args)
    if (word.size() > option.size() && startsWith(word, option)) return word.substr(option.size());
  return {};
}

bool identifier(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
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

Json objectValue(Json value, bool readOnly, bool secret) {
  Json out = Json::object();
  out["value"] = std::move(value);
  out["read_only"] = readOnly;
  out["secret"] = secret;
  return out;
}

// The group's objects as printed, then its secret ones, which never are.
Json withSecrets(KeyedObject &objects, const std::string &group) {
  for (const SecretObject &s : secretObjects(group)) {
    if (!objects.contains(s.name)) objects.set(s.name, objectValue(nullptr, !s.writable, true));
  }
  return objects.take();
}

struct Entry {
  Json index;
  KeyedObject objects;
};

}  // namespace

Json parseGetconfig(ParseInput &input) {
  if (hasOption(input.args, 'h')) return groupList(input);
  const std::string user = optionValue(input.args, "-u");
  // A user option wins over -g and fixes the group.
  const std::string group = user.empty() ? optionValue(input.args, "-g") : "cfgUserAdmin";
  const std::string indexKey = group + "Index";
  std::vector<Entry> entries;
  KeyedObject objects;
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
    // The first "=" splits the line, so "a=b=c" is the object a with the value "b=c".
    if (eq == std::string_view::npos || !identifier(line.substr(0, eq))) continue;
    const std::string name(line.substr(0, eq));
    std::string value(line.substr(eq + 1));
    if (name == indexKey) {
      const auto index = integer(value);
      // An index that is no number opens no entry; the objects after it still go to the current
      // one.
      if (!index) continue;
      // Objects printed before the first entry's index stay with no index.
      if (!indexed && !objects.empty()) entries.push_back({nullptr, std::exchange(objects, KeyedObject())});
      indexed = true;
      entries.push_back({*index, KeyedObject()});
      input.lines.parsed(i);
      continue;
    }
    // From the first index line on there is an entry, so back() is valid whenever indexed is set.
    KeyedObject &into = indexed ? entries.back().objects : objects;
    into.set(name, objectValue(std::move(value), readOnly, false));
    input.lines.parsed(i);
  }
  Json out = Json::object();
  out["group"] = group.empty() ? Json(nullptr) : Json(group);
  // The document has either "entries" or "objects", never both; an indexed group's secrets are
  // added to each entry.
  if (indexed) {
    Json list = Json::array();
    for (Entry &entry : entries) {
      Json e = Json::object();
      e["index"] = std::move(entry.index);
      e["objects"] = withSecrets(entry.objects, group);
      list.push_back(std::move(e));
    }
    out["entries"] = std::move(list);
  } else {
    out["objects"] = withSecrets(objects, group);
  }
  return out;
}

}  // namespace zep::json
