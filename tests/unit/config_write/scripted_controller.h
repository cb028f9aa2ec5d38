// SPDX-License-Identifier: Apache-2.0
// The configuration writing tests' controller: the shared scripted library on
// a Korva 3 (numbered access) or a Korva 4 that describes itself (named
// access), through transport kind 1. Lines it was not given answer "not
// found", unknown objects read with code 2, and every objectIdSet gets the
// one answer in `write` and stores nothing.
#pragma once

#include "support/scripted_library.h"
#include "zep/zepctlxt_config_write.h"

namespace cfgwtest {

class ScriptedController : public zeptest::ScriptedLibrary {
 public:
  // named: the card describes itself (Korva 4); else numbered access.
  explicit ScriptedController(bool named);
  ~ScriptedController() override;

  // What every objectIdSet gets; it is logged as "set g/o/i <value>".
  zeptest::Reply write;

 private:
  static int objectSet(int type, int group, int object, int index, const char *value, int *fwStatus);
  static ScriptedController *current;
};

// cfgMsg, getOutputBuf and the group list as spadm_cmd_config makes them.
class RunState {
 public:
  RunState();
  ~RunState();
  RunState(const RunState &) = delete;
  RunState &operator=(const RunState &) = delete;
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace cfgwtest
