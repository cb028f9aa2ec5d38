// SPDX-License-Identifier: Apache-2.0
// getniccfg: the one "Network settings:" section, as the data itself.
#include "json/key_value_sections.h"

namespace zep::json {

Json parseNiccfg(ParseInput &input) {
  Json out = Json::object();
  keyValueSections(input, out);
  return out.contains("network") ? out["network"] : out;
}

}  // namespace zep::json
