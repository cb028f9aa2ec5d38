// SPDX-License-Identifier: Apache-2.0
// The options of the log listings (getsel, getzeplog) as rows; the rows the
// two share are declared once.
#pragma once

#include <cstdint>
#include <string>

#include "xt/option_rows.h"

namespace zep::logs {

// What a listing's options ask for. `options` gathers the pieces the options
// add to the firmware command line, in the order given.
struct LogOptions {
  std::string options;
  std::uint32_t count = 0;
  bool countGiven = false;
  std::uint32_t skip = 0;   // getsel -s: records to skip
  std::uint32_t start = 0;  // getzeplog -s: the record to start at
  bool paging = false;
  bool countQuery = false;
  bool rawBytes = false;
  bool ignoredOption = false;
  int verbosity = 0;
  bool noHeaders = false;
};

using LogOptionRow = xt::OptionRow<LogOptions>;
using xt::OptionKind;

inline constexpr LogOptionRow kNoHeadersRow{.letter = 'A',
                                            .kind = OptionKind::Append,
                                            .helpArgument = "",
                                            .seen = &LogOptions::noHeaders,
                                            .text = &LogOptions::options,
                                            .piece = " -A "};
inline constexpr LogOptionRow kCountRow{.letter = 'c',
                                        .kind = OptionKind::Number,
                                        .helpArgument = "<count>",
                                        .seen = &LogOptions::countGiven,
                                        .value = &LogOptions::count};
inline constexpr LogOptionRow kCountQueryRow{.letter = 'i',
                                             .kind = OptionKind::Append,
                                             .helpArgument = "",
                                             .seen = &LogOptions::countQuery,
                                             .text = &LogOptions::options,
                                             .piece = " -i "};
inline constexpr LogOptionRow kVerboseRow{
    .letter = 'v', .kind = OptionKind::Level, .helpArgument = "", .number = &LogOptions::verbosity, .limit = 1};
inline constexpr LogOptionRow kExtraVerboseRow{
    .letter = 'V', .kind = OptionKind::Level, .helpArgument = "", .number = &LogOptions::verbosity, .limit = 2};
inline constexpr LogOptionRow kPagingRow{
    .letter = 'm', .kind = OptionKind::Flag, .helpArgument = "", .seen = &LogOptions::paging};

// In the order the help lists them; the unlisted ones last.
inline constexpr LogOptionRow kSelOptions[] = {
    {.letter = 'E',
     .kind = OptionKind::Append,
     .helpArgument = "",
     .seen = &LogOptions::rawBytes,
     .text = &LogOptions::options,
     .piece = " -E "},
    {.letter = 'R', .kind = OptionKind::Append, .helpArgument = "", .text = &LogOptions::options, .piece = " -R "},
    kNoHeadersRow,
    kCountQueryRow,
    kCountRow,
    {.letter = 's', .kind = OptionKind::Number, .helpArgument = "<count>", .value = &LogOptions::skip},
    kVerboseRow,
    kExtraVerboseRow,
    kPagingRow,
    // No longer valid: taken with its argument, and a note says so.
    {.letter = 'd', .kind = OptionKind::IgnoredArgument, .helpArgument = nullptr, .seen = &LogOptions::ignoredOption},
};

inline constexpr LogOptionRow kZepLogOptions[] = {
    kNoHeadersRow,
    kCountRow,
    {.letter = 's', .kind = OptionKind::Number, .helpArgument = "<start>", .value = &LogOptions::start},
    kCountQueryRow,
    kVerboseRow,
    kExtraVerboseRow,
    kPagingRow,
    // Passed on to the firmware with its argument; not listed.
    {.letter = 'Z',
     .kind = OptionKind::AppendArgument,
     .helpArgument = nullptr,
     .text = &LogOptions::options,
     .piece = " -Z "},
};

}  // namespace zep::logs
