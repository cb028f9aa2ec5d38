// SPDX-License-Identifier: Apache-2.0
// The controller library's status behind a failure the tool reported: the
// extension prints the library's text for it ("ERROR - <text>") and exits
// 255, so the status is found again from the text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zep::json {

// The library's text for a status, empty when it has none.
using StatusText = std::function<std::string(int status)>;

// The texts of the controller library the extension loaded into this
// process; none when it is not loaded.
StatusText loadedLibraryTexts();

// The status whose text one of the lines holds.
std::optional<int> libraryStatus(const std::vector<std::string> &lines, const StatusText &text);

}  // namespace zep::json
