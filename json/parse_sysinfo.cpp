// SPDX-License-Identifier: Apache-2.0
// getsysinfo: the ZEP, system and watchdog sections.
#include "json/key_value_sections.h"

namespace zep::json {

Json parseSysinfo(ParseInput &input) {
  Json out = Json::object();
  keyValueSections(input, out);
  return out;
}

}  // namespace zep::json
