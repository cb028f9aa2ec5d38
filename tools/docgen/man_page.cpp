// SPDX-License-Identifier: Apache-2.0
// zepctl(1), written from the subcommand table.
#include "tools/docgen/documents.h"

#include <span>
#include <sstream>

#include "tools/docgen/global_options.h"
#include "tools/docgen/man_sections.h"

namespace zep::docgen {
namespace {

// Text as roff reads it: backslashes and hyphens escaped, and no line
// starting with a control character.
std::string roff(const std::string &text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

void header(std::ostream &out, const std::string &version) {
  out << ".\\\" Generated from the zepctl subcommand table; do not edit.\n"
      << ".TH ZEPCTL 1 \"\" \"zepctl " << roff(version) << "\" \"User Commands\"\n"
      << ".SH NAME\n"
      << "zepctl \\- administer ZEP remote access controllers\n"
      << ".SH SYNOPSIS\n"
      << ".B zepctl\n"
      << "[\\fIglobal options\\fR] \\fIsubcommand\\fR [\\fIsubcommand options\\fR]\n"
      << ".br\n"
      << ".B zepctl\n"
      << "\\fB\\-r\\fR\\fIaddress\\fR \\fB\\-u\\fR\\fIusername\\fR \\fB\\-p\\fR\\fIpassword\\fR "
         "\\fIsubcommand\\fR [\\fIsubcommand options\\fR]\n"
      << ".br\n"
      << ".B zepctl help\n"
      << "[\\fIsubcommand\\fR]\n"
      << ".SH DESCRIPTION\n"
      << "zepctl runs one subcommand against the ZEP card of this server or, with \\fB\\-r\\fR, "
         "against a remote ZEP.\n"
      << "Words that are not subcommands of zepctl are passed to the ZEP firmware when it offers "
         "them as public commands.\n"
      << "Subcommands and options limited to some ZEP platforms say so below; "
      << "\\fBzepctl help\\fR lists what the connected ZEP offers.\n";
}

void globalOptionSection(std::ostream &out) {
  out << ".SH GLOBAL OPTIONS\n";
  for (const auto &g : globalOptions()) {
    out << ".TP\n.B " << roff(g.option);
    if (*g.argument != '\0') out << " \\fI" << roff(g.argument) << "\\fR";
    out << "\n" << roff(g.text) << "\n";
  }
}

void subcommand(std::ostream &out, const Subcommand &sub) {
  out << ".SS " << roff(sub.name) << "\n" << roff(sub.description) << "\n";
  if (!sub.limit.empty()) out << ".br\n" << roff(sub.limit) << "\n";
  out << ".PP\n.nf\n" << roff(sub.usage) << "\n.fi\n";
  for (const auto &option : sub.options) {
    const std::string label = option.name.empty() ? option.argText : option.name;
    if (label.empty() || option.description.empty()) continue;
    out << ".TP\n.B " << roff(label) << "\n" << roff(option.description) << "\n";
  }
}

enum class Tag { Bold, Italic };

void entries(std::ostream &out, const char *section, std::span<const Entry> list, Tag tag) {
  out << ".SH " << section << "\n";
  for (const auto &e : list) {
    out << ".TP\n" << (tag == Tag::Bold ? ".B " : ".I ") << roff(e.tag) << "\n" << roff(e.text) << "\n";
  }
}

}  // namespace

std::string manPage(const std::string &version) {
  std::ostringstream out;
  header(out, version);
  globalOptionSection(out);
  out << jsonSection();
  out << ".SH SUBCOMMANDS\n";
  for (const auto &sub : listedSubcommands()) subcommand(out, sub);
  entries(out, "EXIT STATUS", exitStatusEntries(), Tag::Bold);
  entries(out, "ENVIRONMENT", environmentEntries(), Tag::Bold);
  entries(out, "FILES", fileEntries(), Tag::Italic);
  out << ".SH SEE ALSO\n.BR zepd (8);\n"
      << roff(
             "/usr/share/doc/zepctl/README.md and docs/exit-status.md, docs/remote.md, "
             "docs/getting-started.md there.")
      << "\n";
  return out.str();
}

}  // namespace zep::docgen
