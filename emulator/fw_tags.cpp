// SPDX-License-Identifier: Apache-2.0
// Service and asset tags: getsvctag, setsvctag, getassettag, setassettag.
#include <cctype>
#include <cstdlib>
#include <string>

#include "emulator/config_write.h"
#include "emulator/fw_chassis.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_text.h"

namespace zep::emu {

namespace {

// Keeps two kinds of tag for each card module, "service" and "asset", in one table, and answers
// the commands that show and set them. Both get commands go through showTags, which walks the
// platform's modules and looks up the tag of each. The set commands check their arguments first
// and reach storeTag only when every check has passed. storeTag relies on the primary key over
// module and kind, so a pair has one row at most.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tags (
  module TEXT NOT NULL, kind TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (module, kind));
)sql";

constexpr std::string_view kGetSvcUsage = "getsvctag [-m <module>]";
constexpr std::string_view kSetSvcUsage = "setsvctag -m <module> <svcCode> <svctag>";
constexpr std::string_view kGetAssetUsage = "getassettag [-m <module>]";
constexpr std::string_view kSetAssetUsage = "setassettag [-m <module>] <assetTag>";
// The error texts of setSvcTag and setAssetTag spell out 7 and 10, so a changed limit needs a
// changed text.
constexpr size_t kServiceTagMax = 7;
constexpr size_t kAssetTagMax = 10;

FwReply unknownModule(std::string_view name) {
  return fwError(fw::kNotFound, "ERROR: invalid module \"" + std::string(name) + "\"\n");
}

// A pair without a row gives an empty string, just as a tag stored empty does, so callers cannot
// tell the two apart.
std::string tagOf(Database &db, std::string_view module, std::string_view kind) {
  return db.queryText("SELECT value FROM tags WHERE module = ? AND kind = ?", module, kind).value_or("");
}

void storeTag(Database &db, std::string_view module, std::string_view kind, std::string_view value) {
  db.run(
      "INSERT INTO tags (module, kind, value) VALUES (?, ?, ?) "
      "ON CONFLICT(module, kind) DO UPDATE SET value = excluded.value",
      module, kind, value);
}

FwReply showTags(FwContext &context, FwArgs args, std::string_view kind, std::string_view title,
                 std::string_view usage) {
  std::string error;
  auto options = scanFwOptions(args, "m:", error);
  if (!options) return usageError(error, usage);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", usage);
  // An unknown module is refused before the loop, which would otherwise skip every row and answer
  // with a bare heading.
  if (options->has('m') && findCardModule(context.platform, options->value('m')) == nullptr)
    return unknownModule(options->value('m'));
  FwText text;
  text.line("Module      " + std::string(title));
  for (const CardModule &module : cardModules(context.platform)) {
    if (options->has('m') && module.name != options->value('m')) continue;
    std::string name(module.name);
    // Pads the name to the width of the heading, where "Module" and six spaces make 12 columns. A
    // longer name is cut to 12, so the tags stay aligned.
    name.resize(12, ' ');
    text.line(name + tagOf(context.db, module.name, kind));
  }
  return fwOk(text.take());
}

FwReply getSvcTag(FwContext &context, FwArgs args) {
  return showTags(context, args, "service", "Service Tag", kGetSvcUsage);
}

FwReply getAssetTag(FwContext &context, FwArgs args) {
  return showTags(context, args, "asset", "Asset Tag", kGetAssetUsage);
}

bool isNumber(const std::string &text) {
  // strtoul converts nothing in an empty text and leaves end on the closing null, which the last
  // test would take for a number.
  if (text.empty()) return false;
  char *end = nullptr;
  // Base 0 takes decimal, 0x hexadecimal and leading-zero octal: "0x1F" and "017" pass, while "08"
  // stops at the 8 and "12a" at the a. The value itself is dropped, so a number too large for
  // unsigned long still passes.
  std::strtoul(text.c_str(), &end, 0);
  return *end == '\0' && text[0] != '-';
}

bool isServiceTag(std::string_view tag) {
  if (tag.empty() || tag.size() > kServiceTagMax) return false;
  // isalnum is undefined for negative values other than EOF, which a plain char above 127 can be,
  // hence the cast.
  for (char c : tag)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

FwReply setSvcTag(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "m:", error);
  if (!options) return usageError(error, kSetSvcUsage);
  if (!options->has('m') || options->positional.size() != 2)
    return usageError("ERROR: a module, a service code and a service tag are needed\n", kSetSvcUsage);
  const std::string module = options->value('m');
  if (findCardModule(context.platform, module) == nullptr) return unknownModule(module);
  const std::string &code = options->positional[0];
  const std::string &tag = options->positional[1];
  // The service code is checked for its form only; the tag alone is stored.
  if (!isNumber(code)) return fwError(fw::kBadArguments, "ERROR: invalid service code \"" + code + "\"\n");
  if (!isServiceTag(tag)) return fwError(fw::kBadArguments, "ERROR: a service tag is 1 to 7 letters and digits\n");
  storeTag(context.db, module, "service", tag);
  return fwOk("Service tag of module " + module + " set to " + tag + "\n");
}

FwReply setAssetTag(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "m:", error);
  if (!options) return usageError(error, kSetAssetUsage);
  if (options->positional.size() != 1) return usageError("ERROR: one asset tag is needed\n", kSetAssetUsage);
  // Without -m the tag goes to the first module of the platform's list, which must therefore not
  // be empty.
  const std::string module =
      options->has('m') ? options->value('m') : std::string(cardModules(context.platform).front().name);
  if (findCardModule(context.platform, module) == nullptr) return unknownModule(module);
  const std::string &tag = options->positional[0];
  // The limit counts bytes. An empty tag passes and blanks the one shown.
  if (tag.size() > kAssetTagMax) return fwError(fw::kBadArguments, "ERROR: an asset tag has at most 10 characters\n");
  // Shown as it is by getassettag: no escape sequence of one user's may reach another's terminal.
  if (config::firstControlCharacter(tag) != std::string_view::npos)
    return fwError(fw::kBadArguments, "ERROR: an asset tag holds no control character\n");
  storeTag(context.db, module, "asset", tag);
  return fwOk("Asset tag of module " + module + " set to " + tag + "\n");
}

void seedTags(FwContext &context) {
  // storeTag replaces existing rows, so a call puts the platform's own tags back over any set by
  // command.
  for (const CardModule &module : cardModules(context.platform)) {
    storeTag(context.db, module.name, "service", module.serviceTag);
    storeTag(context.db, module.name, "asset", module.assetTag);
  }
}

// Clears one platform's bit from the full mask; getassettag is offered on all the others.
constexpr unsigned kNotKorva4 = kAllPlatforms & ~kKorva4;

constexpr FwCommand kCommands[] = {
    {"getsvctag", getSvcTag, kNeedLogin, kAllPlatforms, true, "display service tags", kGetSvcUsage},
    {"setsvctag", setSvcTag, kNeedConfigure, kPeloMc, true, "set a service tag", kSetSvcUsage},
    {"getassettag", getAssetTag, kNeedLogin, kNotKorva4, true, "display asset tags", kGetAssetUsage},
    {"setassettag", setAssetTag, kNeedConfigure, kPeloMc, true, "set the specified asset tag", kSetAssetUsage},
};

}  // namespace

// A const at namespace scope is local to its file by default; extern lets other files link to it.
extern const FwModule fwTagsModule = {"tags", kSchema, seedTags, kCommands};

}  // namespace zep::emu
