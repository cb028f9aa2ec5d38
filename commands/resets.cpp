// zepreset and zepresetcfg: resetting the card, and resetting its
// configuration to the defaults.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/ops_exchange.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"

namespace {

constexpr char kHardWarning[] =
    "\nWarning: Hard reset will destroy the PCI configuration space in the ZEP.\n"
    "         A server reboot will be required in order to reconfigure this space\n"
    "         to allow normal activity.\n"
    "         Are you sure you want to proceed?  (Yes/No) = ";

// The firmware's reset type code for each word the user may give.
struct ResetType {
  const char *word;
  const char *code;
  bool confirm;
};

constexpr ResetType kResetTypes[] = {
    {"hard", "0 ", true},
    {"soft", "1 ", false},
    {"graceful", "2 ", false},
};

const ResetType *findResetType(const char *word) {
  for (const ResetType &type : kResetTypes) {
    if (std::strcmp(type.word, word) == 0) return &type;
  }
  return nullptr;
}

// One answer line from standard input, of which the first 10 characters count;
// the end of input ends the answer.
std::string readAnswer() {
  std::string answer;
  for (int c; (c = std::getchar()) != EOF && c != '\n';) {
    if (answer.size() < 10) answer.push_back(static_cast<char>(c));
  }
  return answer;
}

bool hardResetConfirmed() {
  spadm_msg(SPADM_MSG_OUT, kHardWarning);
  return strcasecmp(readAnswer().c_str(), "Yes") == 0;
}

int zepreset(int argc, char **argv) {
  std::string line = "kor3reset ";
  if (argc >= 2) {
    const ResetType *type = findResetType(argv[1]);
    if (type == nullptr) {
      char text[SPADM_CMD_LEN];
      boundedFormat(text, sizeof text, "%s ERROR: invalid reset type, \"%s\".\n", g_hdr, argv[1]);
      return zep::ops::reportFailure(text);
    }
    if (type->confirm && !hardResetConfirmed()) {
      spadm_msg(SPADM_MSG_OUT, "\nHard Reset aborted.\n");
      return 0;
    }
    line += type->code;
    // The delay goes to the firmware as typed; it judges the value.
    if (argc >= 3) line += argv[2];
  }
  if (line.size() > SPADM_CMD_LEN - 1) line = "!?";
  return zep::ops::sendAndShow(line.c_str());
}

}  // namespace

extern "C" int spadm_cmd_tolmcreset(int argc, char **argv) {
  try {
    return zepreset(argc, argv);
  } catch (...) {
    return 255;
  }
}

extern "C" int spadm_cmd_tolmcresetcfg(int, char **) {
  return zep::ops::sendAndShow("tolmcresetcfg ");
}
