// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace zep::zepd::fleet {

// zepd fleet init --dir DIR --count N --addresses FIRST ...
int initFleet(int argc, char** argv);

}  // namespace zep::zepd::fleet
