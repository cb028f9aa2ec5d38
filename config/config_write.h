// SPDX-License-Identifier: Apache-2.0
// Internals shared by value validation and the config subcommand.
#pragma once

#include <string>
#include <string_view>

#include "config/read_layer.h"
#include "zep/zepctlxt_config_write.h"

namespace zep::cfgw {

// Leaves a printf-formatted text in cfgMsg, replacing what was there. Does
// nothing outside a run (no buffer).
__attribute__((format(printf, 1, 2))) void setMessage(const char *form, ...);

// What a config entry point gives when its body fails: "ERROR: unable to
// allocate memory" in cfgMsg and CFG_NO_ESCAPE_MEMORY.
int unableToAllocate() noexcept;

// Prints a text at level 1, where every message of config goes.
void say(const char *text);
__attribute__((format(printf, 1, 2))) void sayf(const char *form, ...);

// Prints a failure: at level 1 as every message of config, and at level 2 as
// well, so that "-v 2" (errors only) shows it.
void sayFailure(const char *text);
__attribute__((format(printf, 1, 2))) void sayFailuref(const char *form, ...);

// The record of the run's group list whose name equals `name` exactly; null
// without a list or a match.
const SpcmpGroupDesc *findListedGroup(const char *name);

// The objects of a group or entry as the reading layer hands them back,
// released when the reading goes.
class GroupReading {
 public:
  GroupReading(const char *group, int index);
  ~GroupReading();
  GroupReading(const GroupReading &) = delete;
  GroupReading &operator=(const GroupReading &) = delete;

  [[nodiscard]] int status() const { return status_; }
  int count() const { return count_; }
  const GroupObject &operator[](int i) const { return objects_[i]; }
  // The first record whose name equals `name` exactly, or null.
  const GroupObject *find(const char *name) const;

 private:
  GroupObject *objects_ = nullptr;
  int count_ = 0;
  int status_;
};

// The value as the firmware takes it: every backslash, "'" and "\"" preceded
// by a backslash.
std::string escapeValue(std::string_view value);

// The 32 upper-case hexadecimal digits of the MD5 digest of a secret.
std::string digestText(const char *secret);

// Whether a key of a file names the anchor object of an indexed group.
[[nodiscard]] bool isAnchorKey(const char *name);

// Reports a transport status or firmware code of a write or test on the
// progress line's place.
int reportExchangeFailure(int status);

}  // namespace zep::cfgw
