// SPDX-License-Identifier: Apache-2.0
// Working out which controller platform the transport reaches.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/object_ids.h"
#include "runtime/object_read.h"
#include "xt/platform_table.h"
#include "xt/session_steps.h"
#include "zep/zepctlxt.h"

namespace {

// The detection's reads fit 40 bytes.
using ObjectRead = zep::runtime::ObjectValue<40>;
using zep::xt::kSharedZepType;
using zep::xt::platformByNumber;
using zep::xt::platformByType;
using zep::xt::PlatformRow;
using zep::xt::platformRow;

// Sets card_type from what the controller reports, asking up to three objects in turn. The ZEP
// type comes first and may settle the platform alone; the shared type is split by name, and
// whatever is still open goes to the platform number. Only a failed first read can lead to the
// general help instead of an error.
ObjectRead readObject(zep::cfg::ObjectId id) { return zep::runtime::readObject<40>(id.group, id.object); }

// First match wins, so the longer names come before "Pelo".
constexpr int kNameOrder[] = {CARD_KORVA3XT, CARD_PELO_O, CARD_PELO_MC, CARD_PELO};

[[nodiscard]] int cardFromName(const char *name) {
  // When the reading has the form "key=value", only the part after the first '=' is searched, so
  // the key cannot match a platform name.
  const char *eq = std::strchr(name, '=');
  const char *text = eq ? eq + 1 : name;
  for (int bit : kNameOrder) {
    if (std::strstr(text, platformRow(bit).zepName) != nullptr) return bit;
  }
  return 0;
}

[[nodiscard]] int detectByNumber() {
  ObjectRead number = readObject(zep::cfg::kPlatformType);
  if (!number.ok()) {
    char text[160];
    std::snprintf(text, sizeof text, "%s ERROR: Unable to get KORVA platform type\n", g_hdr);
    spadm_msg(SPADM_MSG_ERR, text);
    return SPADM_FAILURE;
  }
  // Base 0 takes decimal, 0x or octal text. Text without digits gives 0, which no row has, so it
  // ends as an unknown platform.
  unsigned long value = std::strtoul(number.value, nullptr, 0);
  // Number 1 is shared by two rows and finds Korva 3, the first, so Korva III/XT is only told
  // apart by name.
  if (const PlatformRow *row = platformByNumber(value); row != nullptr) {
    card_type = row->bit;
    return 0;
  }
  char text[80];
  std::snprintf(text, sizeof text, "ERROR: Unknown ZEP platform: %d\n", static_cast<int>(value));
  spadm_msg(SPADM_MSG_ERR, text);
  return SPADM_FAILURE;
}

}  // namespace

namespace zep::xt {

DetectResult detectPlatform(bool helpAlone) {
  ObjectRead type = readObject(zep::cfg::kZepType);
  if (type.status != 0) {
    if (helpAlone) return DetectResult::ShowHelp;
    spadm_msg(SPADM_MSG_ERR, type.status == ZEP_ST_RESETTING
                                 ? "The ZEP is currently being reset.  Please retry again later.\n"
                                 : "ERROR: Unable to communicate with ZEP controller. Please make sure that a ZEP\n"
                                   "controller is present in the server and appropriate software is installed.\n");
    return DetectResult::Failed;
  }
  // Done does not promise a known platform: card_type keeps the 0 the session set, and the help
  // then shows all options.
  if (type.fwStatus != 0) return DetectResult::Done;

  const unsigned long platformType = std::strtoul(type.value, nullptr, 16);
  if (const PlatformRow *row = platformByType(platformType); row != nullptr) {
    card_type = row->bit;
    return DetectResult::Done;
  }
  if (platformType == kSharedZepType) {
    // Set before the name is read, so that a failed read leaves Pelo/MC standing.
    card_type = CARD_PELO_MC;
    ObjectRead name = readObject(zep::cfg::kZepName);
    if (!name.ok()) return DetectResult::Done;
    // Replaces the default even when no name matches; the 0 then sends detection on to the
    // platform number.
    card_type = cardFromName(name.value);
    if (card_type != 0) return DetectResult::Done;
  }
  return detectByNumber() == 0 ? DetectResult::Done : DetectResult::Failed;
}

}  // namespace zep::xt
