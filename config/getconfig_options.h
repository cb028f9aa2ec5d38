// SPDX-License-Identifier: Apache-2.0
// The getconfig subcommand's options: what they set, as one row each, and the
// combinations they may come in.
#pragma once

#include <cstddef>
#include <string>

#include "xt/option_rows.h"
#include "zep/zepctlxt_config.h"

namespace zep::cfg {

inline constexpr std::size_t kGetconfigFileNameMax = 159;
inline constexpr std::size_t kGetconfigNameMax = 255;

struct GetconfigOptions {
  std::string file, group, user;
  int index = 0;
  bool f = false, g = false, i = false, u = false, h = false;

  bool badCombination() const { return (i && !g) || (g && f) || (u && (g || f)) || (!g && !f && !u); }
};

using GetconfigOptionRow = xt::OptionRow<GetconfigOptions>;
using xt::OptionKind;

// -h lists the groups at once, while the options are read: its status
// replaces whatever an earlier option left.
inline constexpr GetconfigOptionRow kGetconfigOptions[] = {
    {'f', OptionKind::Text, "<filename>", &GetconfigOptions::f, &GetconfigOptions::file, nullptr, kGetconfigFileNameMax,
     "ERROR: filename too long", GETCFG_FILENAME_TOO_LONG},
    {'g', OptionKind::Text, "<group>", &GetconfigOptions::g, &GetconfigOptions::group, nullptr, kGetconfigNameMax,
     "ERROR: excessive length for group name", GETCFG_NAME_TOO_LONG},
    {'i', OptionKind::Index, "<index>", &GetconfigOptions::i, nullptr, &GetconfigOptions::index, SPCMP_INDEX_MAX,
     "ERROR: index must be between 1-16", GETCFG_BAD_INDEX},
    {'u', OptionKind::Text, "<username>", &GetconfigOptions::u, &GetconfigOptions::user, nullptr, kGetconfigNameMax,
     "ERROR: excessive length for user name", GETCFG_NAME_TOO_LONG},
    {'h', OptionKind::Action, "", &GetconfigOptions::h, nullptr, nullptr, 0, nullptr, 0, getconfigDisplayGroupList},
    // Accepted for old scripts, never listed.
    {'p', OptionKind::Ignored, nullptr},
};

inline constexpr const char *kGetconfigUnknownOption = "ERROR: unknown option, or argument";

}  // namespace zep::cfg
