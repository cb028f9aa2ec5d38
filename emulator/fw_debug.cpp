// SPDX-License-Identifier: Apache-2.0
// k3debug and its sub-verbs: firmware version, properties, the list of
// public commands and the hardware status.
#include <set>
#include <string>

#include "emulator/card_state.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_registry.h"

namespace zep::emu {

namespace {

// Dispatches one command word over a table of sub-verbs: k3debug finds its first argument in
// kVerbs, checks the platform bit and passes the remaining arguments to that row's handler. The
// handlers answer from stored properties, the platform profile, the module registry or fixed text,
// and write nothing to the database themselves. gethelp walks the command tables of the registered
// modules, so a change to a word, description or usage text there shows up in its reply.
constexpr std::string_view kUsage = "k3debug <subcommand> [<subcommand args>]";
constexpr size_t kHelpNameWidth = 16;

// A card without the property reports 0.00 rather than failing.
std::string revision(Database &db) { return property(db, "FIRMWARE_REVISION").value_or("0.00"); }

FwReply fwVer(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "b", error);
  // The test for a failed scan comes first, so options is not dereferenced when empty; the error
  // text then comes from the scan.
  if (!options || !options->positional.empty())
    return usageError(options ? "ERROR: unexpected argument\n" : error, "k3debug fwver [-b]");
  std::string text = "FIRMWARE_REVISION=" + revision(context.db) + "\n";
  if (options->has('b')) {
    text += "FIRMWARE_BUILD=" + property(context.db, "FIRMWARE_BUILD").value_or("") + "\n";
    text += "PLATFORM=" + std::string(context.platform.zepName) + "\n";
  }
  return fwOk(std::move(text));
}

// A missing property is an error, while one stored empty answers "NAME=" and succeeds.
FwReply propGet(FwContext &context, FwArgs args) {
  if (args.size() != 1) return usageError("ERROR: one property name is needed\n", "k3debug propget <NAME>");
  auto value = property(context.db, args[0]);
  if (!value) return fwError(fw::kNotFound, "ERROR: unknown property \"" + args[0] + "\"\n");
  return fwOk(args[0] + "=" + *value + "\n");
}

enum class HelpForm { kNames, kDescriptions, kDescriptionsAndUsage };

std::string helpLine(const FwCommand &command, HelpForm form) {
  if (form == HelpForm::kNames) return std::string(command.word) + " \n";
  std::string line(command.word);
  // Pads the word to 16 columns, or to one more than its length if that is greater, so a blank
  // always parts word and description: "k3debug" gets 9 blanks, a 16-letter word gets 1.
  line.resize(std::max(kHelpNameWidth, line.size() + 1), ' ');
  line += command.description;
  line += '\n';
  if (form == HelpForm::kDescriptionsAndUsage) {
    line += command.usage;
    line += '\n';
  }
  return line;
}

FwReply getHelp(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "vy", error);
  constexpr std::string_view usage = "k3debug gethelp [-v [-y]]";
  if (!options) return usageError(error, usage);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", usage);
  if (options->has('y') && !options->has('v')) return usageError("ERROR: -y needs -v\n", usage);
  // -y without -v was refused above, so testing -y first is enough to pick the longest form.
  const HelpForm form = options->has('y')   ? HelpForm::kDescriptionsAndUsage
                        : options->has('v') ? HelpForm::kDescriptions
                                            : HelpForm::kNames;
  std::string text;
  // A word that several modules answer is listed once, from its first listed row.
  std::set<std::string_view> shown;
  // The insert into shown stands last in the condition on purpose: a row that is unlisted or meant
  // for another platform must not claim the word and hide a later row that qualifies.
  for (const FwModule *module : fwModules())
    for (const FwCommand &command : module->commands)
      if (command.listed && (command.platforms & context.platform.bit) != 0 && shown.insert(command.word).second)
        text += helpLine(command, form);
  return fwOk(std::move(text));
}

FwReply hwStatus(FwContext &, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: hwstatus takes no arguments\n", "k3debug hwstatus");
  return fwOk(
      "Hardware status:\n"
      "  Power supply     : OK\n"
      "  Temperature      : OK (36 C)\n"
      "  Backup battery   : OK (3.02 V)\n"
      "  Flash memory     : OK\n"
      "  Network (NIC)    : OK\n"
      "  Host interface   : OK\n");
}

// The tool itself asks the first three on every invocation.
constexpr FwSubverb kVerbs[] = {
    {"fwver", fwVer, kNeedLogin, kAllPlatforms},
    {"propget", propGet, kNeedLogin, kAllPlatforms},
    {"gethelp", getHelp, kNeedLogin, kAllPlatforms},
    {"hwstatus", hwStatus, kNeedLogin, kAllPlatforms},
};

FwReply k3debug(FwContext &context, FwArgs args) {
  if (args.empty()) return usageError("ERROR: a debug subcommand is needed\n", kUsage);
  for (const FwSubverb &verb : kVerbs) {
    if (verb.word != args[0]) continue;
    if ((verb.platforms & context.platform.bit) == 0)
      return fwError(fw::kNotSupported, "ERROR: debug subcommand not supported on this platform\n");
    // The sub-verb's own name is dropped, so handlers count their arguments from 0.
    return verb.handler(context, args.subspan(1));
  }
  return fwError(fw::kUnknownCommand, "ERROR: unknown debug subcommand \"" + args[0] + "\"\n");
}

constexpr FwCommand kCommands[] = {
    // A sub-verb the card does not know asks the debug privilege.
    {"k3debug", k3debug, kNeedDebug, kAllPlatforms, true, "execute a debug subcommand", kUsage, kVerbs},
};

}  // namespace

// Without extern this const would have internal linkage and other source files could not refer to
// it.
extern const FwModule fwDebugModule = {"debug", "", nullptr, kCommands};

}  // namespace zep::emu
