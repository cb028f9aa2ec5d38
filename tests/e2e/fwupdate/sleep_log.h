// SPDX-License-Identifier: Apache-2.0
// Run options that count the waits zepctl skips through the sleep shim.
#pragma once

#include <string>

#include "support/process.h"

namespace fwtest {

inline zeptest::RunOptions sleepLog(const std::string &path) {
  zeptest::RunOptions options;
  options.env.push_back("ZEP_SLEEP_LOG=" + path);
  return options;
}

}  // namespace fwtest
