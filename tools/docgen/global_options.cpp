// SPDX-License-Identifier: Apache-2.0
#include "tools/docgen/global_options.h"

namespace zep::docgen {
namespace {

using C = GlobalOption::Completes;

// Holds the global options as rows for the documents and hands them out as a span. An empty
// argument marks a switch; bashCompletion dereferences that field, so it must not be null. For
// rows with an argument, the completion kind picks file names, the listed words or nothing.
constexpr GlobalOption kGlobalOptions[] = {
    {"-v", "level",
     "Verbose level for screen output: a mask of message levels (1 output, 2 errors, 4 notes), "
     "0 to 7. The default is 3.",
     C::Words, "0 1 2 3 4 5 6 7"},
    {"-l", "level", "Log level for debug: the mask of message levels written to the debug log file, 1 to 7.", C::Words,
     "1 2 3 4 5 6 7"},
    {"-L", "filename", "The debug log file, opened for appending. The default is zepctl.log.", C::File, ""},
    {"-t", "value", "Transport time-out, a hexadecimal number.", C::Nothing, ""},
    {"-r", "address[:port]", "Administer the remote ZEP at this address instead of the local card.", C::Nothing, ""},
    {"-u", "username", "User name for a remote ZEP (root or zepctluser).", C::Words, "root zepctluser"},
    {"-p", "password", "Password for a remote ZEP.", C::Nothing, ""},
    {"-i", "", "Ask for the user name and password interactively (with -r).", C::Nothing, ""},
};

}  // namespace

// The span refers to a constant array with static storage, so callers may keep it.
std::span<const GlobalOption> globalOptions() { return kGlobalOptions; }

}  // namespace zep::docgen
