// zepd's log on standard error: one line per connection and per request,
// stamped with the UTC time. Callers never pass secrets; request lines are
// logged by their first word only.
#pragma once

#include <string>

namespace zep::zepd {

void logLine(const std::string& text);

}  // namespace zep::zepd
