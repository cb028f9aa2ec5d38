// SPDX-License-Identifier: Apache-2.0
// Following an update: "d_fwupdate -s" every 5 seconds until the card reports
// an end, for about five minutes at most.
//
// Once polling has begun the outcome is told by the text printed and by the
// status: 0 for the states that mean the update went through or is on its
// way, the firmware's code when a query fails on the card, 255 when the card
// reports a state this tool does not know or never gets to an end.
#include <cctype>
#include <cstring>
#include <optional>

#include "commands/fwupdate_request.h"
#include "zep/zepctlxt_runtime.h"

namespace zep::fwupdate {

namespace {

constexpr int kPollLimit = 60;
constexpr int kPollInterval = 5;
constexpr int kProgrammingWait = 90;                                     // a local card programming itself
constexpr int kProgrammingWaitPolls = kProgrammingWait / kPollInterval;  // counts as 18 polls
constexpr int kGoneWhileProgramming = -1;

enum State : unsigned long { kCompleted = 0, kLoading = 2, kLoaded = 3, kProgramming = 4 };

[[nodiscard]] bool knownState(unsigned long state) {
  constexpr unsigned long kKnown[] = {kCompleted, kLoading, kLoaded, kProgramming};
  for (unsigned long known : kKnown) {
    if (state == known) return true;
  }
  return false;
}

// The state at the head of a status reply: a hexadecimal number ended by the
// first blank. A reply without a blank carries no state; a head that is not
// a number reads as a state no table knows.
struct StateRead {
  bool present = false;
  unsigned long value = 0;
};

constexpr unsigned long kUnreadable = ~0UL;

StateRead readState(const char *reply) {
  const char *blank = std::strchr(reply, ' ');
  if (blank == nullptr) return {};
  const char *digits = reply;
  if (blank - digits > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
  if (digits == blank) return {true, kUnreadable};
  unsigned long value = 0;
  for (const char *p = digits; p < blank; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isxdigit(c) || value > (kUnreadable >> 4)) return {true, kUnreadable};
    value = value * 16 + static_cast<unsigned long>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return {true, value};
}

// Shows the reply of a state that ends the polling.
[[nodiscard]] int showEndState(const char *reply, unsigned long state) {
  blankOut();
  spadm_cmd_exit_msg(0, reply);
  return knownState(state) ? 0 : SPADM_FAILURE;
}

// A status query the card answered with a nonzero code.
[[nodiscard]] int endOnCode(int fwCode, const char *reply, std::optional<unsigned long> lastState) {
  blankOut();
  if (lastState == kProgramming && fwCode == kGoneWhileProgramming) {
    say("Firmware was updated successfully\n");
    return 0;
  }
  return spadm_cmd_exit_msg(fwCode, reply);
}

[[nodiscard]] int endAtLimit(int fwCode, const char *reply) {
  blankOut();
  spadm_cmd_exit_msg(fwCode, reply);
  return fwCode != 0 ? fwCode : SPADM_FAILURE;
}

enum class Step { Loading, Programming };

enum class Action { KeepPolling, Loaded, StartProgramming, Completed, ShowReply };

constexpr unsigned long kAnyState = kUnreadable - 1;

struct TftpRule {
  Step step;
  unsigned long state;  // kAnyState matches whatever is left
  int program;          // 1 with -u, 0 without, -1 either
  Action action;
};

// First match wins.
constexpr TftpRule kTftpRules[] = {
    {Step::Loading, kLoading, -1, Action::KeepPolling},     {Step::Loading, kLoaded, 0, Action::Loaded},
    {Step::Loading, kLoaded, 1, Action::StartProgramming},  {Step::Loading, kProgramming, 1, Action::StartProgramming},
    {Step::Loading, kAnyState, -1, Action::ShowReply},      {Step::Programming, kProgramming, -1, Action::KeepPolling},
    {Step::Programming, kCompleted, -1, Action::Completed}, {Step::Programming, kAnyState, -1, Action::ShowReply},
};

Action tftpAction(Step step, unsigned long state, bool program) {
  for (const TftpRule &rule : kTftpRules) {
    if (rule.step != step) continue;
    if (rule.state != kAnyState && rule.state != state) continue;
    if (rule.program != -1 && rule.program != (program ? 1 : 0)) continue;
    return rule.action;
  }
  return Action::ShowReply;
}

void printResetNotice() {
  say("\nFirmware was updated successfully.  The ZEP will now be reset to\n");
  say("activate the new firmware.  As a result, the ZEP will appear\n");
  say("offline temporarily and will then be available for use.\n");
}

}  // namespace

int pollTftp(bool program) {
  // The reply is kept from one query to the next: a query that fails in
  // transport leaves the last reply in place.
  char reply[SPADM_REPLY_LEN] = "";
  int fwCode = 0;
  std::optional<unsigned long> lastState;
  Step step = Step::Loading;
  for (int polls = 0; polls < kPollLimit;) {
    spadm_delay(kPollInterval);
    const int status = send_rec_cmd(kStatusQuery, reply, &fwCode);
    ++polls;
    if (status != 0) continue;  // busy or resetting
    if (fwCode != 0) return endOnCode(fwCode, reply, lastState);
    const StateRead state = readState(reply);
    if (!state.present) continue;
    lastState = state.value;
    switch (tftpAction(step, state.value, program)) {
      case Action::KeepPolling: break;
      case Action::Loaded:
        blankOut();
        say("File transferred successfully\n");
        return 0;
      case Action::StartProgramming:
        blankOut();
        say("Updating firmware, please wait...");
        step = Step::Programming;
        break;
      case Action::Completed:
        blankOut();
        say("Firmware update completed successfully\n");
        return 0;
      case Action::ShowReply: return showEndState(reply, state.value);
    }
  }
  return endAtLimit(fwCode, reply);
}

int pollDirect() {
  char reply[SPADM_REPLY_LEN] = "";
  int fwCode = 0;
  std::optional<unsigned long> lastState;
  for (int polls = 0; polls < kPollLimit;) {
    spadm_delay(kPollInterval);
    reply[0] = '\0';
    fwCode = 0;
    const int status = send_rec_cmd(kStatusQuery, reply, &fwCode);
    ++polls;
    if (status != 0) continue;  // busy or resetting
    if (fwCode != 0) return endOnCode(fwCode, reply, lastState);
    const StateRead state = readState(reply);
    if (!state.present) return showEndState(reply, kUnreadable);
    lastState = state.value;
    if (state.value == kCompleted) {
      blankOut();
      say("Firmware was updated successfully\n");
      return 0;
    }
    if (state.value != kProgramming) return showEndState(reply, state.value);
    if (g_bRemote != 0) {
      // A remote card resets itself to start the new firmware; there is
      // nothing more to wait for from here.
      blankOut();
      printResetNotice();
      return 0;
    }
    spadm_delay(kProgrammingWait);
    polls += kProgrammingWaitPolls;
  }
  return endAtLimit(fwCode, reply);
}

}  // namespace zep::fwupdate
