// SPDX-License-Identifier: Apache-2.0
#include "tools/docgen/man_sections.h"

namespace zep::docgen {
namespace {

// Every variable zepctl, its extension and the controller library read.
constexpr Entry kEnvironment[] = {
    {"ZEPCTL_PASSWORD",
     "The password for a remote ZEP when -r and -u are given without -p or -i. Set but empty, "
     "zepctl refuses to start."},
    {"ZEPCTL_PASSWORD_FILE",
     "A regular file, readable by its owner only, whose first line is the password (when "
     "ZEPCTL_PASSWORD is not set). A link, a FIFO, a file others may read or an empty first line "
     "is refused."},
    {"ZEP_LOCAL_STATE", "The state directory of the local (emulated) card, instead of /var/lib/zep/local."},
    {"ZEP_CA_FILE",
     "Verify a remote card's certificate, its name or address included, against this CA file "
     "(PEM) instead of pinning it in known_hosts."},
    {"ZEP_INSECURE",
     "1: no verification of a remote card's certificate at all; a warning on standard error on "
     "every connection."},
    {"ZEP_CONNECT_TIMEOUT",
     "Seconds (fractions allowed) for the connection and TLS handshake to a remote card; "
     "default 5."},
    {"ZEP_REPLY_TIMEOUT", "Seconds (fractions allowed) for each reply of a remote card; default 30."},
    {"ZEP_STATS",
     "1: one line on standard error per invocation that counts the exchanges with the card, "
     "handshakes and logins."},
    {"HOME",
     "The known_hosts file is $HOME/.config/zep/known_hosts; without HOME, under the home "
     "directory of the password database. XDG_CONFIG_HOME is not read."},
    {"ZEP_EMU_TRAP_PORT, ZEP_EMU_SMTP_PORT",
     "The UDP port of the local card's test trap and the TCP port of its test e-mail, instead "
     "of the card's settings (by default 162 and 25)."},
};

// entries() in man_page.cpp prints these in array order with italic tags and passes both strings
// through roff(). Write plain text here: backslashes and hyphens are escaped there, so markup such
// as \fB would show up literally on the page. Adjacent literals join without a separator, so the
// blank at the end of a continued piece is needed; without the one after sha256:HEX and its quote,
// the next word "each" would stick to it.
constexpr Entry kFiles[] = {
    {"~/.config/zep/known_hosts",
     "The pinned certificate fingerprints of remote cards, one line \"host:port sha256:HEX\" "
     "each, written on first use. A card whose certificate differs from its line is refused "
     "(status 525); delete the line when the change is expected."},
    {"/var/lib/zep/local",
     "The local card's state (ZEP_LOCAL_STATE names another), created with mode 0700 on first "
     "use."},
    {"zepctl.log",
     "The debug log in the working directory (-L names another), appended to when -l is given; "
     "never opened through a link, a FIFO or a device."},
    {"/usr/share/doc/zepctl", "README.md and the guides in docs/."},
};

// The tags are strings, not numbers, because the last row stands for the statuses the rows above
// it do not name; a new fixed status belongs before it. The status 525 quoted for known_hosts is a
// library status above 255, so by the second row the shell sees 255 and not 525.
constexpr Entry kExitStatus[] = {
    {"0", "Success."},
    {"255",
     "A failure zepctl has already reported on standard output: a wrong option, a refused login, "
     "a file it could not read or write, a card it could not reach; also a library status above "
     "255."},
    {"127",
     "The extension libzepctlxt4.so.6 could not be loaded, or is not the one this zepctl "
     "expects."},
    {"1", "The invocation's result was negative, or writing standard output failed."},
    {"other",
     "Passed on unchanged: the firmware's return code for the command, or the controller "
     "library's status."},
};

}  // namespace

// Here and in the two functions below, the span takes its length from the array, so a new row
// needs no count changed elsewhere. The arrays have static storage, which keeps the view valid
// after the call returns.
std::span<const Entry> environmentEntries() { return kEnvironment; }
std::span<const Entry> fileEntries() { return kFiles; }
std::span<const Entry> exitStatusEntries() { return kExitStatus; }

}  // namespace zep::docgen
