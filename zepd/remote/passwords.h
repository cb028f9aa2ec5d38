// SPDX-License-Identifier: Apache-2.0
// Passwords for login entries, from a private file or typed twice with echo
// off; held only as long as they are needed and wiped when they go.
#pragma once

#include <string>

#include "common/secret_file.h"

namespace zep::zepd {

// A password held for as long as it is needed, wiped when it goes.
using zep::common::Secret;

// The first line of `file` (a regular file only its owner may read), or,
// when no file is named, the password typed twice at the terminal. False
// with the reason in `error`.
[[nodiscard]] bool obtainPassword(const std::string& user, const std::string& file, Secret& secret, std::string& error);

// Whether a password can be asked for at all: a file is named, or standard
// input is a terminal.
[[nodiscard]] bool passwordAvailable(const std::string& file);

}  // namespace zep::zepd
