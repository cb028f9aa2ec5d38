// SPDX-License-Identifier: Apache-2.0
// Working out which controller platform the transport reaches.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xt/session_steps.h"
#include "zep/zepctlxt.h"

namespace {

struct ObjectRead {
  int status = 0;
  int fwStatus = 0;
  char value[40] = "";
  bool ok() const { return status == 0 && fwStatus == 0; }
};

ObjectRead readObject(int group, int object) {
  ObjectRead read;
  read.status = pLibzep->objectIdGet(g_tolmType, group, object, 0, read.value, sizeof read.value,
                                     &read.fwStatus);
  read.value[sizeof read.value - 1] = '\0';
  return read;
}

struct NameMatch {
  const char *text;
  int card;
};

// First match wins, so the longer names come before "Pelo".
constexpr NameMatch kNames[] = {
    {"Korva III/XT", CARD_KORVA3XT},
    {"Pelo/O", CARD_PELO_O},
    {"Pelo/MC", CARD_PELO_MC},
    {"Pelo", CARD_PELO},
};

[[nodiscard]] int cardFromName(const char *name) {
  const char *eq = std::strchr(name, '=');
  const char *text = eq ? eq + 1 : name;
  for (const auto &entry : kNames) {
    if (std::strstr(text, entry.text) != nullptr) return entry.card;
  }
  return 0;
}

constexpr int kCardByNumber[] = {0, CARD_KORVA3, CARD_PELO_O, CARD_PELO, CARD_PELO_MC, CARD_KORVA4};

[[nodiscard]] int detectByNumber() {
  ObjectRead number = readObject(17, 7);
  if (!number.ok()) {
    char text[160];
    std::snprintf(text, sizeof text, "%s ERROR: Unable to get KORVA platform type\n", g_hdr);
    spadm_msg(SPADM_MSG_ERR, text);
    return 255;
  }
  unsigned long value = std::strtoul(number.value, nullptr, 0);
  if (value >= 1 && value <= 5) {
    card_type = kCardByNumber[value];
    return 0;
  }
  char text[80];
  std::snprintf(text, sizeof text, "ERROR: Unknown ZEP platform: %d\n", static_cast<int>(value));
  spadm_msg(SPADM_MSG_ERR, text);
  return 255;
}

}  // namespace

namespace zep::xt {

DetectResult detectPlatform(bool helpAlone) {
  ObjectRead type = readObject(1, 2);
  if (type.status != 0) {
    if (helpAlone) return DetectResult::ShowHelp;
    spadm_msg(SPADM_MSG_ERR,
              type.status == ZEP_ST_RESETTING
                  ? "The ZEP is currently being reset.  Please retry again later.\n"
                  : "ERROR: Unable to communicate with ZEP controller. Please make sure that a ZEP\n"
                    "controller is present in the server and appropriate software is installed.\n");
    return DetectResult::Failed;
  }
  if (type.fwStatus != 0) return DetectResult::Done;

  const unsigned long platformType = std::strtoul(type.value, nullptr, 16);
  if (platformType == 5) {
    card_type = CARD_KORVA4;
    return DetectResult::Done;
  }
  if (platformType == 3) {
    card_type = CARD_KORVA3;
    return DetectResult::Done;
  }
  if (platformType == 4) {
    card_type = CARD_PELO_MC;
    ObjectRead name = readObject(1, 6);
    if (!name.ok()) return DetectResult::Done;
    card_type = cardFromName(name.value);
    if (card_type != 0) return DetectResult::Done;
  }
  return detectByNumber() == 0 ? DetectResult::Done : DetectResult::Failed;
}

}  // namespace zep::xt
