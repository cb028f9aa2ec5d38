// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the pieces of the trace log and of the core dump, each
// ended by "NEXTRECORD=" and the next offset, from a card whose every reply
// comes from the input.
#include <cstdint>

#include "fuzz/support/argv.h"
#include "fuzz/support/scripted_card.h"
#include "zep/zepctlxt.h"

namespace {

using zep::fuzz::Argv;
using Handler = int (*)(int, char **);

struct Invocation {
  Handler handler;
  const char *words[8];  // ended by a null
};

const Invocation kInvocations[] = {
    {spadm_cmd_gettracelog, {"gettracelog"}},
    {spadm_cmd_gettracelog, {"gettracelog", "-m"}},
    {spadm_cmd_gettracelog, {"gettracelog", "-i"}},
    {spadm_cmd_gettracelog, {"gettracelog", "-x", "-m"}},
    {spadm_cmd_coredump, {"coredump"}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  zep::fuzz::installScriptedCard(data, size);
  const Invocation &run = kInvocations[zep::fuzz::takeChoice(std::size(kInvocations))];
  Argv args(run.words);
  (void)run.handler(args.argc(), args.argv());
  return 0;
}
