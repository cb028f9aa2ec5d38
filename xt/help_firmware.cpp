// SPDX-License-Identifier: Apache-2.0
// The part of the help the firmware supplies: its commands beyond the table
// ("k3debug gethelp -v", one "name description" line each) and the
// description and usage of one of them ("k3debug gethelp -v -y").
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/guarded.h"
#include "xt/help_print.h"
#include "xt/help_text.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zep::xt::helpPrint;

// Asks the firmware for its command list and prints either the commands beyond the table or the
// usage of one command. Both printing functions send their request through ask, then scan the
// reply with copyWhile into the shared buffers szCommand and szDescription, from which the output
// line is built. The buffers hold one entry at a time, so an entry must be printed before the next
// is parsed.
constexpr size_t kCommandMax = SPADM_HELP_COMMAND_LEN - 1;
// Room is kept for the line end the description is stored with.
constexpr size_t kDescriptionMax = SPADM_HELP_DESCRIPTION_LEN - 2;

[[nodiscard]] bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool endsLine(char c) { return c == '\n' || c == '\0'; }

void clearFirmwareTexts() {
  std::memset(szCommand, 0, sizeof szCommand);
  std::memset(szDescription, 0, sizeof szDescription);
}

// Copies characters while `keep` holds, at most `limit` of them; returns the
// position of the first character not taken.
template <typename Keep>
const char *copyWhile(const char *from, char *to, size_t limit, size_t &copied, Keep keep) {
  copied = 0;
  // `keep` must be false for the terminator, or the scan runs off the text. Characters past the
  // limit are skipped, not stored: with a limit of 3, "status" leaves "sta" and the scan still
  // stops after the whole word. `to` needs limit + 1 bytes.
  for (; keep(*from); ++from) {
    if (copied < limit) to[copied++] = *from;
  }
  to[copied] = '\0';
  return from;
}

const char *skipBlanks(const char *at) {
  while (isBlank(*at)) ++at;
  return at;
}

struct Reply {
  int status = 0;
  int fwCode = 0;
  char text[SPADM_REPLY_LEN] = "";
};

void ask(const char *command, Reply &reply) {
  reply.status = send_rec_cmd(command, reply.text, &reply.fwCode);
  // A reply that fills the buffer might carry no terminator, and the string scans that follow need
  // one.
  reply.text[sizeof reply.text - 1] = '\0';
}

void printExtension() {
  const std::string_view command(szCommand);
  helpPrint(SPADM_MSG_OUT, " " + std::string(command) + zep::xt::namePadding(command) + " -- " + szDescription + "\n");
}

}  // namespace

extern "C" const char *cmdtableParseCommandAndDesc(const char *text, char *command, char *description) {
  if (text == nullptr || command == nullptr || description == nullptr) return nullptr;
  size_t length = 0;
  const char *at = copyWhile(text, command, kCommandMax, length, [](char c) { return !endsLine(c) && !isBlank(c); });
  at = copyWhile(skipBlanks(at), description, kDescriptionMax, length, [](char c) { return !endsLine(c); });
  if (length > 0) {
    description[length] = '\n';
    description[length + 1] = '\0';
  }
  // Steps over the line end to the next entry, but stays on the terminator so that the result
  // never points beyond the text.
  return *at == '\n' ? at + 1 : at;
}

extern "C" int displayCommandExtensions(void) {
  return zep::runtime::guarded(
      [] {
        Reply reply;
        ask("k3debug gethelp -v", reply);
        if (reply.status != 0) return reply.status;
        if (reply.fwCode != 0) return reply.fwCode;
        const char *line = reply.text;
        // Signed, so an empty reply gives -1 and the loop ends after its one pass; an unsigned
        // length would wrap to a huge value.
        const auto last = static_cast<std::ptrdiff_t>(std::strlen(reply.text)) - 1;
        do {
          clearFirmwareTexts();
          const char *next = cmdtableParseCommandAndDesc(line, szCommand, szDescription);
          // A blank line yields an empty name, which cmdTableKnownCommand counts as known, so
          // nothing is printed for it. Hidden table entries are known too and stay out of the
          // list.
          if (cmdTableKnownCommand(szCommand) == 0) printExtension();
          line = next;
        } while (line - reply.text < last);
        return 0;
      },
      [] { return 0; });
}

extern "C" int cmdtableDisplayFirmwareCommandUsage(const char *name) {
  if (name == nullptr) return 0;
  return zep::runtime::guarded(
      [name] {
        Reply reply;
        ask("k3debug gethelp -v -y", reply);
        if (reply.status != 0) return reply.status;
        if (reply.fwCode != 0) return 0;
        const char *found = std::strstr(reply.text, name);
        if (found == nullptr) return 0;

        clearFirmwareTexts();
        size_t length = 0;
        const char *at =
            copyWhile(found, szCommand, kCommandMax, length, [](char c) { return !endsLine(c) && !isBlank(c); });
        // No line end is stored here, so the description may also use the byte that
        // kDescriptionMax holds back.
        at = copyWhile(skipBlanks(at), szDescription, SPADM_HELP_DESCRIPTION_LEN - 1, length,
                       [](char c) { return !endsLine(c); });
        helpPrint(SPADM_MSG_OUT, std::string(szCommand) + " -- " + szDescription + "\n");

        if (*at == '\n') ++at;
        // The search resumes after the description line, so it looks for the name where it next
        // appears, ahead of the usage, and not in the heading already printed.
        const char *usage = std::strstr(at, name);
        if (usage == nullptr) return 0;
        helpPrint(SPADM_MSG_OUT, "\nUsage:\n\n ");
        helpPrint(SPADM_MSG_OUT, std::string_view(usage, std::strcspn(usage, "\n")));
        return 0;
      },
      [] { return 0; });
}
