// SPDX-License-Identifier: Apache-2.0
// gettracelog -i: the number of lines the trace log holds.
#include "json/log_listing.h"
#include "json/parser.h"

namespace zep::json {

Json parseTracelogCount(ParseInput &input) { return recordCount(input); }

}  // namespace zep::json
