// zepctl(1), written from the subcommand table.
#include "tools/docgen/documents.h"

#include <sstream>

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

struct GlobalOption {
  const char *option;
  const char *argument;
  const char *text;
};

constexpr GlobalOption kGlobalOptions[] = {
    {"-v", "level", "Verbose level for screen output: a mask of message levels (1 output, 2 errors, "
                    "4 notes), 0 to 7. The default is 3."},
    {"-l", "level", "Log level for debug: the mask of message levels written to the debug log file, "
                    "1 to 7."},
    {"-L", "filename", "The debug log file, opened for appending. The default is zepctl.log."},
    {"-t", "value", "Transport time-out, a hexadecimal number."},
    {"-r", "address[:port]", "Administer the remote ZEP at this address instead of the local card."},
    {"-u", "username", "User name for a remote ZEP (root or zepctluser)."},
    {"-p", "password", "Password for a remote ZEP."},
    {"-i", "", "Ask for the user name and password interactively (with -r)."},
};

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

void globalOptions(std::ostream &out) {
  out << ".SH GLOBAL OPTIONS\n";
  for (const auto &g : kGlobalOptions) {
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

}  // namespace

std::string manPage(const std::string &version) {
  std::ostringstream out;
  header(out, version);
  globalOptions(out);
  out << jsonSection();
  out << ".SH SUBCOMMANDS\n";
  for (const auto &sub : listedSubcommands()) subcommand(out, sub);
  out << ".SH EXIT STATUS\n"
      << "0 on success; 255 for a failure zepctl has reported; otherwise the transport status or "
         "the firmware's return code.\n"
      << ".SH FILES\n.TP\n.I zepctl.log\nThe default debug log file (\\fB\\-L\\fR).\n";
  return out.str();
}

}  // namespace zep::docgen
