// SPDX-License-Identifier: Apache-2.0
// Internals of the configuration reading layer shared by getconfig and, later,
// by the configuration writers.
#pragma once

#include "zep/zepctlxt_config.h"

namespace zep::cfg {

// Named access (the firmware describes its own groups) on a Korva 4 card or
// over the newer remote transport; numbered access through the built-in
// tables otherwise. Decided afresh for every operation.
[[nodiscard]] bool namedAccess();

// Prints "\r", 79 blanks and "\r": wipes the progress line of the terminal.
void printBlankOut();

// The shared reply buffer of the running subcommand; a buffer of the layer's
// own when called outside one.
char *replyBuffer();

// One object (or, with object id 0, a whole group) through the controller
// library's objectIdGet; the library's status, or ZEP_ST_NOT_OPEN without one.
[[nodiscard]] int objectGet(int groupId, int objectId, int index, char *buf, int size, int *fwStatus);

// Leaves a printf-formatted text in getcfgMsg.
__attribute__((format(printf, 1, 2))) void setMessage(const char *form, ...);

// What a getconfig entry point gives when its body fails: "Failed to allocate
// memory" in getcfgMsg and GETCFG_NO_MEMORY.
int failedToAllocate() noexcept;

// What stopped a reading, for callers that must tell a link that failed from a
// controller that refused.
enum class Failure { None, Transport, Firmware, Other };

struct Reading {
  int status = 0;
  Failure failure = Failure::None;
  int transportStatus = 0;  // the library's own status of a transport failure
};

// getconfigGetGroupObjects with the kind of failure told apart.
Reading readGroupObjects(const char *group, int index, GroupObject **objects, int capacity, int *count);

}  // namespace zep::cfg
