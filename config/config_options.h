// SPDX-License-Identifier: Apache-2.0
// The config subcommand's options: what they set, as one row each, and the
// combinations they may come in.
#pragma once

#include <string>

#include "xt/option_rows.h"
#include "zep/zepctlxt_config.h"
#include "zep/zepctlxt_config_write.h"

namespace zep::cfgw {

struct ConfigOptions {
  std::string file, group, object, value;
  int index = 0;
  int passwordsRemoved = 0;  // -p, as many times as given
  bool f = false, g = false, o = false, i = false, c = false;

  bool badCombination() const { return (i && !g) || (g && !o) || ((c || pflag != 0) && !f) || (f && g) || (!f && !g); }
};

using ConfigOptionRow = xt::OptionRow<ConfigOptions>;
using xt::OptionKind;

inline constexpr ConfigOptionRow kConfigOptions[] = {
    {'f', OptionKind::Text, "<filename>", &ConfigOptions::f, &ConfigOptions::file, nullptr, CFG_FILENAME_MAX,
     "ERROR: filename too long", CFG_FILENAME_TOO_LONG},
    {'g', OptionKind::Text, "<group>", &ConfigOptions::g, &ConfigOptions::group, nullptr, CFG_NAME_MAX,
     "ERROR: groupname too long", CFG_GROUPNAME_TOO_LONG},
    {'o', OptionKind::Text, "<object>", &ConfigOptions::o, &ConfigOptions::object, nullptr, CFG_NAME_MAX,
     "ERROR: objectname too long", CFG_OBJECTNAME_TOO_LONG},
    {'i', OptionKind::Index, "<index>", &ConfigOptions::i, nullptr, &ConfigOptions::index, SPCMP_INDEX_MAX,
     "ERROR: index must be between 1-16", CFG_BAD_INDEX},
    {'p', OptionKind::Count, "", nullptr, nullptr, &ConfigOptions::passwordsRemoved},
    {'c', OptionKind::Flag, "", &ConfigOptions::c},
    // Accepted for old scripts, never listed.
    {'s', OptionKind::Ignored, nullptr},
    {'w', OptionKind::Ignored, nullptr},
};

inline constexpr const char *kConfigUnknownOption = "ERROR: unknown option, or argument";

}  // namespace zep::cfgw
