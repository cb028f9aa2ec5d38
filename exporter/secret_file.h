// SPDX-License-Identifier: Apache-2.0
// A password from a file: the first line of a regular file only its owner
// may read, as zepd takes its password files. The text is wiped when the
// object goes.
#pragma once

#include <string>

#include "common/secret_file.h"

namespace zep::exporter {

using zep::common::Secret;
// False with the reason in `error` (which never holds the secret).
using zep::common::readSecretFile;

// Compares two secrets in a time that does not depend on where they differ
// or on their lengths.
[[nodiscard]] bool sameSecret(const std::string &a, const std::string &b);

}  // namespace zep::exporter
