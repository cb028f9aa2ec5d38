// SPDX-License-Identifier: Apache-2.0
// The man page's text on the host's --json option.
#include "tools/docgen/documents.h"

namespace zep::docgen {

// Returns the man page section on --json as ready troff source, a fixed text that takes nothing
// from the subcommand table.
std::string jsonSection() {
  // The pieces join into one string without breaks, so each request such as .TP needs its own
  // newline to start the next line. Backslashes are doubled for C++: troff receives \- for a
  // literal minus and \fB to \fR around bold words.
  return ".SH JSON OUTPUT\n"
         ".TP\n"
         ".B \\-\\-json\n"
         "Given as the first word, before every other option, zepctl runs the invocation as it "
         "would without it, keeps what it prints and writes one JSON document to standard output "
         "instead: the subcommand, the exit status, \\fBok\\fR, the error text and the library's "
         "status of a failure, the printed lines in \\fBraw\\fR, the lines no parser recognised in "
         "\\fBwarnings\\fR, and in \\fBdata\\fR the parsed result of getsysinfo, getniccfg, "
         "getzeptime, getssninfo, getsensors, getconfig \\-g, \\-u and \\-h, getsel, getzeplog, "
         "gettracelog \\-i, sslcertview, fwupdate \\-s and version (null for the others).\n"
         "The exit status is the invocation's own. Prompts still read standard input; their texts "
         "are kept in \\fBraw\\fR, not shown. The document's fields and their JSON Schemas are "
         "described in /usr/share/doc/zepctl/docs/json.md.\n";
}

}  // namespace zep::docgen
