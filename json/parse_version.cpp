// SPDX-License-Identifier: Apache-2.0
// version: "zepctl version 4.6.0".
#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

// Takes the third word of a three-word "zepctl version" line; the last such line wins, and without
// one the version stays null.
Json parseVersion(ParseInput &input) {
  Json out = {{"version", nullptr}};
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const auto w = words(input.lines.text(i));
    if (w.size() == 3 && w[0] == "zepctl" && w[1] == "version") {
      out["version"] = std::string(w[2]);
      input.lines.parsed(i);
    }
  }
  return out;
}

}  // namespace zep::json
