// Writes JSON text straight into a string, in the form of nlohmann's compact
// dump (no blanks, text that is not UTF-8 replaced by U+FFFD), without the
// serializer's byte-by-byte UTF-8 decoding for the common plain-ASCII text.
#pragma once

#include <string>
#include <string_view>

#include "json/parser.h"

namespace zep::json {

// `text` as a JSON string, quotes included.
void appendString(std::string &out, std::string_view text);
// `value` as Json::dump(-1, ' ', false, error_handler_t::replace) writes it.
void appendJson(std::string &out, const Json &value);

}  // namespace zep::json
