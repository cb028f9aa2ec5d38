// SPDX-License-Identifier: Apache-2.0
// A scripted controller library for unit tests. While it lives it stands in
// for pLibzep: firmware command lines, object reads and writes, file
// transfers and the host-parameter operations are answered from what the test
// put in it, and every request is recorded. Output and Input redirect the
// standard streams around a handler run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/temp_file.h"
#include "zep/zepctlxt.h"

namespace zeptest {

// One answer of the controller: the reply text with its firmware code, or a
// transport status (nonzero: the call fails with it and nothing is written).
struct Reply {
  std::string text;
  int fwCode = 0;
  int status = 0;
};

using ObjectKey = std::tuple<int, int, int>;  // (group, object, index)

// An object read as the caller asked for it.
struct ObjectRead {
  int type;
  ObjectKey key;
  int size;
  bool operator==(const ObjectRead &) const = default;
};

// A getFile ("get") or putFile ("put") call.
struct Transfer {
  std::string way;
  int type;
  std::string local;
  std::string remote;
  bool operator==(const Transfer &) const = default;
};

// What the host-parameter operations report, and the codes they fail with.
struct HostSide {
  int32_t utcTime = 0x5F5E1000;
  int32_t offset = -60;
  std::string hostName = "web01";
  std::string osName = "Linux 6.1";
  uint32_t osType = 0x2A;
  std::map<std::string, int> failures;  // operation name -> code it returns
};

class ScriptedLibrary {
 public:
  // Installs the table as pLibzep; card_type, g_bRemote, g_spadmTransportType,
  // g_verbo and g_tp_tout are given back as they were when it goes.
  ScriptedLibrary();
  virtual ~ScriptedLibrary();
  ScriptedLibrary(const ScriptedLibrary &) = delete;
  ScriptedLibrary &operator=(const ScriptedLibrary &) = delete;

  // The controller the handlers expect by default: a local Korva 3 card seen
  // through the local transport, messages on screen.
  void localKorva3();

  // Firmware lines are answered by the first of: an exact line in `commands`,
  // a sequence given with on() (handed out in order, the last one repeats), the
  // longest prefix given with onPrefix(), `firmware`, and `unknown`.
  std::map<std::string, Reply> commands;
  void on(const std::string &line, std::vector<Reply> replies);
  void onPrefix(const std::string &prefix, std::vector<Reply> replies);
  std::function<Reply(const std::string &line)> firmware;
  Reply unknown{"ERROR: unknown command\n", 2};

  // Objects: an unknown one reads as `unknownObject`; a write stores the
  // value when its slot's firmware code is 0.
  std::map<ObjectKey, Reply> objects;
  Reply unknownObject{"", 1};

  // The controller's file store. A transfer returns the next queued status, or
  // else `transferStatus`; with both 0 it copies to or from `files` when
  // `storeFiles` is set (an unknown file reads as ZEP_ST_NOT_FOUND) and
  // succeeds without touching the disk otherwise.
  std::map<std::string, std::string> files;
  bool storeFiles = false;
  std::deque<int> getFileStatuses;
  std::deque<int> putFileStatuses;
  int transferStatus = 0;

  HostSide host;
  std::map<int, std::string> errorTexts;  // errorText fails for the others

  // Takes the named operation ("GetOsTime", "SetOsNameOnKorva", "errorText"
  // ...) out of the table, as a library built for another OS leaves it.
  void remove(const std::string &operation);

  // Every request in order: "cmd <line>", "get g/o/i", "set g/o/i=<value>",
  // "getFile <local> <remote>", "putFile <local> <remote>", "GetOsTime",
  // "SetTimeOnKorva <type> <utc> <offset>" ...
  std::vector<std::string> log;
  std::vector<ObjectRead> reads;
  std::vector<Transfer> transfers;

  std::vector<std::string> lines() const;  // just the firmware command lines
  int count(const std::string &line) const;

  LibzepInterface table{};

 private:
  struct Sequence {
    std::deque<Reply> replies;
    Reply next();
  };
  friend struct Calls;

  Reply answer(const std::string &line);
  std::map<std::string, Sequence> sequences_;
  std::map<std::string, Sequence> prefixes_;

  LibzepInterface *saved_;
  int savedCard_, savedRemote_, savedTransport_, savedVerbo_, savedTimeout_;
};

// What reaches standard output through stdio while it lives.
class Output {
 public:
  Output();
  ~Output();
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;
  // Ends the capture at the first call.
  const std::string &text();

 private:
  int saved_ = -1;
  zep::common::TempFile file_{"test-output"};
  std::string text_;
};

// Standard input reads `text` while the feed lives.
class Input {
 public:
  explicit Input(const std::string &text);
  ~Input();
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

 private:
  int saved_ = -1;
};

struct Outcome {
  int result;
  std::string out;
};

// Runs a handler on the words of a subcommand line (word 0 its name) with the
// header set as the dispatcher sets it; no output is captured.
int call(SpadmHandler handler, std::vector<std::string> words);
// The same with standard output captured, and standard input fed with `input`
// when one is given.
Outcome runHandler(SpadmHandler handler, std::vector<std::string> words,
                   const std::optional<std::string> &input = std::nullopt);

}  // namespace zeptest
