// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the numbers at the end of the log replies.
// spadm_util_find_num on the input itself, then getzeplog (fixed-width page
// trailer), getsel (trailing record counts) and clrzeplog against a card
// whose every reply comes from the input.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/argv.h"
#include "fuzz/support/scripted_card.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_logs.h"

namespace {

using zep::fuzz::Argv;

void check(bool condition) {
  if (!condition) std::abort();
}

// The number is the last run of digits; the text is left ending before it.
void findNumber(const std::uint8_t *data, std::size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  const std::size_t before = std::strlen(text.c_str());
  uint32_t value = 0xdeadbeef;
  int status = spadm_util_find_num(text.data(), &value);
  bool hasDigit = false;
  for (std::size_t i = 0; i < before; ++i) hasDigit |= std::isdigit(static_cast<unsigned char>(text[i])) != 0;
  check(status == (hasDigit ? 0 : 1));
  if (status == 0) {
    // Where the last run of digits starts: the text ends just before it, or
    // stays whole when the run is the start of the text.
    std::size_t end = before;
    while (!std::isdigit(static_cast<unsigned char>(text[end - 1]))) --end;
    std::size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    check(std::strlen(text.c_str()) == (start == 0 ? before : start - 1));
  } else {
    check(value == 0xdeadbeef);
  }
}

using Handler = int (*)(int, char **);

struct Invocation {
  Handler handler;
  const char *words[8];  // ended by a null
};

const Invocation kInvocations[] = {
    {spadm_cmd_getzeplog, {"getzeplog"}},
    {spadm_cmd_getzeplog, {"getzeplog", "-c", "30", "-m"}},
    {spadm_cmd_getzeplog, {"getzeplog", "-v", "-s", "0x10", "-A"}},
    {spadm_cmd_getzeplog, {"getzeplog", "-i"}},
    {spadm_cmd_getzeplog, {"getzeplog", "-Z", "7", "-V", "-c", "1"}},
    {spadm_cmd_getsel, {"getsel"}},
    {spadm_cmd_getsel, {"getsel", "-c", "5", "-s", "3", "-m", "-E"}},
    {spadm_cmd_getsel, {"getsel", "-V", "-R", "-d", "1"}},
    {spadm_cmd_getsel, {"getsel", "-c", "-1", "-v"}},
    {spadm_cmd_getsel, {"getsel", "-i"}},
    {spadm_cmd_clrzeplog, {"clrzeplog"}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  findNumber(data, size);
  zep::fuzz::installScriptedCard(data, size);
  const Invocation &run = kInvocations[zep::fuzz::takeChoice(std::size(kInvocations))];
  Argv args(run.words);
  (void)run.handler(args.argc(), args.argv());
  return 0;
}
