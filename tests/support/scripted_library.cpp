// SPDX-License-Identifier: Apache-2.0
#include "support/scripted_library.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace zeptest {

namespace {

// Stands in for the controller library: the global function table is pointed at plain functions
// that answer from scripted data and log what they were asked. Those functions carry no object
// pointer, so they reach the script through this variable, which the constructor sets and the
// destructor clears; scripted objects must therefore not overlap in time. Handlers are then called
// directly, with standard output captured and standard input optionally replaced, and the tests
// look at the result, the text and the log.
ScriptedLibrary *active = nullptr;

ScriptedLibrary &lib() { return *active; }

// Text longer than the buffer is cut to size - 1 characters and stays terminated.
void copyOut(const std::string &text, char *buf, int size) {
  std::snprintf(buf, static_cast<size_t>(size), "%s", text.c_str());
}

std::string key(int group, int object, int index) {
  return std::to_string(group) + "/" + std::to_string(object) + "/" + std::to_string(index);
}

// An operation with no scripted failure succeeds with 0.
int failure(const char *operation) {
  auto it = lib().host.failures.find(operation);
  return it == lib().host.failures.end() ? 0 : it->second;
}

// Queued statuses are used up one per transfer; after that transferStatus answers for the rest.
// With {5, 0} queued, the first transfer gets 5, the second 0.
int nextStatus(std::deque<int> &queued) {
  if (queued.empty()) return lib().transferStatus;
  const int status = queued.front();
  queued.pop_front();
  return status;
}

}  // namespace

// The table's entries: plain functions that answer from the active library.
struct Calls {
  static int ok() { return 0; }

  static int sendRec(int, const char *command, char *reply, int size, int *fwCode) {
    // Logged before the answer is looked up, so commands that fail are in the log too.
    lib().log.push_back(std::string("cmd ") + command);
    const Reply answer = lib().answer(command);
    // A nonzero status returns before the reply and firmware code are written, leaving the
    // caller's variables as they were. A firmware refusal is different: status 0 with a nonzero
    // fwCode.
    if (answer.status != 0) return answer.status;
    copyOut(answer.text, reply, size);
    *fwCode = answer.fwCode;
    return 0;
  }

  static int objectGet(int type, int group, int object, int index, char *buf, int size, int *fwStatus) {
    lib().log.push_back("get " + key(group, object, index));
    // The type and buffer size are recorded for tests to check, but play no part in finding the
    // object.
    lib().reads.push_back({type, {group, object, index}, size});
    auto it = lib().objects.find({group, object, index});
    const Reply &value = it == lib().objects.end() ? lib().unknownObject : it->second;
    if (value.status != 0) return value.status;
    copyOut(value.text, buf, size);
    *fwStatus = value.fwCode;
    return 0;
  }

  static int objectSet(int, int group, int object, int index, const char *value, int *fwStatus) {
    lib().log.push_back("set " + key(group, object, index) + "=" + value);
    // Creates the entry if the object was not scripted, so a later get finds it instead of falling
    // back to unknownObject.
    Reply &slot = lib().objects[{group, object, index}];
    if (slot.status != 0) return slot.status;
    *fwStatus = slot.fwCode;
    // A write the firmware refuses leaves the old text in place.
    if (slot.fwCode == 0) slot.text = value;
    return 0;
  }

  static int getFile(int type, const char *local, const char *remote) {
    lib().log.push_back(std::string("getFile ") + local + " " + remote);
    lib().transfers.push_back({"get", type, local, remote});
    // The scripted status comes first: a failed transfer touches no file. Gets and puts have
    // separate queues.
    if (const int status = nextStatus(lib().getFileStatuses); status != 0) return status;
    // Without storeFiles a transfer is logged and reported as successful, but no content is moved.
    if (!lib().storeFiles) return 0;
    auto it = lib().files.find(remote);
    if (it == lib().files.end()) return ZEP_ST_NOT_FOUND;
    std::ofstream(local, std::ios::binary) << it->second;
    return 0;
  }

  static int putFile(int type, const char *local, const char *remote) {
    lib().log.push_back(std::string("putFile ") + local + " " + remote);
    lib().transfers.push_back({"put", type, local, remote});
    if (const int status = nextStatus(lib().putFileStatuses); status != 0) return status;
    if (!lib().storeFiles) return 0;
    std::ifstream in(local, std::ios::binary);
    if (!in) return ZEP_ST_IO;
    std::ostringstream content;
    content << in.rdbuf();
    lib().files[remote] = content.str();
    return 0;
  }

  // The outputs are filled even when a failure is scripted, so a caller that ignores the status
  // still sees the values.
  static int getOsTime(int32_t *utc, int32_t *offset) {
    lib().log.push_back("GetOsTime");
    *utc = lib().host.utcTime;
    *offset = lib().host.offset;
    return failure("GetOsTime");
  }

  // The caller's buffer must hold 256 bytes, since no size is passed in.
  static int getName(const char *operation, const std::string &value, char *buf) {
    lib().log.push_back(operation);
    copyOut(value, buf, 256);
    return failure(operation);
  }
  static int getOsHostname(char *buf) { return getName("GetOsHostname", lib().host.hostName, buf); }
  static int getOsName(char *buf) { return getName("GetOsName", lib().host.osName, buf); }

  static int getOsType(uint32_t *type) {
    lib().log.push_back("GetOsType");
    *type = lib().host.osType;
    return failure("GetOsType");
  }

  // The log line is the operation, the type and the value: setTime(1, 1000, 60) gives
  // "SetTimeOnKorva 1 1000 60".
  static int set(const char *operation, int type, const std::string &value) {
    lib().log.push_back(std::string(operation) + " " + std::to_string(type) + " " + value);
    return failure(operation);
  }
  static int setTime(int type, int32_t utc, int32_t offset) {
    return set("SetTimeOnKorva", type, std::to_string(utc) + " " + std::to_string(offset));
  }
  static int setHostname(int type, const char *name) { return set("SetHostnameOnKorva", type, name); }
  static int setOsName(int type, const char *name) { return set("SetOsNameOnKorva", type, name); }
  static int setOsType(int type, uint32_t osType) { return set("SetOsTypeOnKorva", type, std::to_string(osType)); }

  static int errorText(int status, char *buf, int size) {
    auto it = lib().errorTexts.find(status);
    if (it == lib().errorTexts.end()) return 1;
    copyOut(it->second, buf, size);
    return 0;
  }
};

// The globals are saved in the initializer list, before the body or a test can change them, and
// put back by the destructor. pLibzep then points into this object, so it must stay where it is
// while handlers run.
ScriptedLibrary::ScriptedLibrary()
    : saved_(pLibzep),
      savedCard_(card_type),
      savedRemote_(g_bRemote),
      savedTransport_(g_spadmTransportType),
      savedVerbo_(g_verbo),
      savedTimeout_(g_tp_tout) {
  table.tpOpen = Calls::ok;
  table.tpClose = Calls::ok;
  table.sendRecCmd = Calls::sendRec;
  table.objectIdGet = Calls::objectGet;
  table.objectIdSet = Calls::objectSet;
  table.SetTimeOnKorva = Calls::setTime;
  table.SetHostnameOnKorva = Calls::setHostname;
  table.SetOsNameOnKorva = Calls::setOsName;
  table.SetOsTypeOnKorva = Calls::setOsType;
  table.GetOsTime = Calls::getOsTime;
  table.GetOsHostname = Calls::getOsHostname;
  table.GetOsName = Calls::getOsName;
  table.GetOsType = Calls::getOsType;
  table.getFile = Calls::getFile;
  table.putFile = Calls::putFile;
  table.errorText = Calls::errorText;
  active = this;
  pLibzep = &table;
}

ScriptedLibrary::~ScriptedLibrary() {
  pLibzep = saved_;
  card_type = savedCard_;
  g_bRemote = savedRemote_;
  g_spadmTransportType = savedTransport_;
  g_verbo = savedVerbo_;
  g_tp_tout = savedTimeout_;
  active = nullptr;
}

void ScriptedLibrary::localKorva3() {
  card_type = CARD_KORVA3;
  g_bRemote = 0;
  g_spadmTransportType = 2;
  g_verbo = 3;
}

// Replaces replies set earlier for the same line. An empty list makes the lookup pass over this
// entry.
void ScriptedLibrary::on(const std::string &line, std::vector<Reply> replies) {
  sequences_[line].replies.assign(replies.begin(), replies.end());
}

void ScriptedLibrary::onPrefix(const std::string &prefix, std::vector<Reply> replies) {
  prefixes_[prefix].replies.assign(replies.begin(), replies.end());
}

// The last reply is kept and repeated: A, B answers A, B, B and so on. The queue must not be
// empty, which answer checks before calling.
Reply ScriptedLibrary::Sequence::next() {
  Reply reply = replies.front();
  if (replies.size() > 1) replies.pop_front();
  return reply;
}

// The most specific script wins: a fixed command, then a sequence for the exact line, then the
// longest prefix, then the firmware function, and `unknown` when none applies.
Reply ScriptedLibrary::answer(const std::string &line) {
  if (auto it = commands.find(line); it != commands.end()) return it->second;
  if (auto it = sequences_.find(line); it != sequences_.end() && !it->second.replies.empty()) {
    return it->second.next();
  }
  // The map is ordered, so the last prefix that matches is the longest.
  Sequence *best = nullptr;
  // For "getsysinfo" with prefixes "get" and "getsys", both match and "getsys", sorted later,
  // replaces "get". Only the chosen sequence is advanced.
  for (auto &[prefix, sequence] : prefixes_) {
    if (line.rfind(prefix, 0) == 0 && !sequence.replies.empty()) best = &sequence;
  }
  if (best != nullptr) return best->next();
  if (firmware) return firmware(line);
  return unknown;
}

// Clears the entry in the table to imitate a library without that function. A name not in the list
// changes nothing.
void ScriptedLibrary::remove(const std::string &operation) {
  struct Slot {
    const char *name;
    // The entries have different function types; a common pointer type lets one list hold them.
    void **slot;
  };
  const Slot slots[] = {
      {"GetOsTime", reinterpret_cast<void **>(&table.GetOsTime)},
      {"GetOsHostname", reinterpret_cast<void **>(&table.GetOsHostname)},
      {"GetOsName", reinterpret_cast<void **>(&table.GetOsName)},
      {"GetOsType", reinterpret_cast<void **>(&table.GetOsType)},
      {"SetTimeOnKorva", reinterpret_cast<void **>(&table.SetTimeOnKorva)},
      {"SetHostnameOnKorva", reinterpret_cast<void **>(&table.SetHostnameOnKorva)},
      {"SetOsNameOnKorva", reinterpret_cast<void **>(&table.SetOsNameOnKorva)},
      {"SetOsTypeOnKorva", reinterpret_cast<void **>(&table.SetOsTypeOnKorva)},
      {"objectIdSet", reinterpret_cast<void **>(&table.objectIdSet)},
      {"getFile", reinterpret_cast<void **>(&table.getFile)},
      {"putFile", reinterpret_cast<void **>(&table.putFile)},
      {"errorText", reinterpret_cast<void **>(&table.errorText)},
  };
  for (const Slot &s : slots) {
    if (operation == s.name) *s.slot = nullptr;
  }
}

std::vector<std::string> ScriptedLibrary::lines() const {
  std::vector<std::string> sent;
  for (const std::string &entry : log) {
    if (entry.rfind("cmd ", 0) == 0) sent.push_back(entry.substr(4));
  }
  return sent;
}

// Counts whole-line matches, so "getsysinfo" does not count "getsysinfo -s".
int ScriptedLibrary::count(const std::string &line) const {
  int n = 0;
  for (const std::string &entry : log) n += entry == "cmd " + line;
  return n;
}

Output::Output() {
  // Text already buffered belongs to the real output and must leave before the descriptor is
  // switched.
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  dup2(file_.fd(), STDOUT_FILENO);
}

Output::~Output() { text(); }

// The first call ends the capture: it flushes what the handler left in the buffer, restores the
// descriptor and reads the file. Later calls return the same text, and the destructor relies on
// that.
const std::string &Output::text() {
  if (saved_ >= 0) {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    file_.readAll(text_);
  }
  return text_;
}

Input::Input(const std::string &text) {
  const zep::common::TempFile file("test-input");
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = write(file.fd(), text.data() + at, text.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  // The duplicate shares this file position, so without the rewind the handler would start at the
  // end of the text.
  lseek(file.fd(), 0, SEEK_SET);
  saved_ = dup(STDIN_FILENO);
  // Standard input becomes its own descriptor for the open file and remains usable after `file`
  // goes out of scope.
  dup2(file.fd(), STDIN_FILENO);
  // Drops bytes stdio buffered from the previous input, and clearerr its end-of-file mark, which
  // could otherwise hide the new text.
  __fpurge(stdin);
  clearerr(stdin);
}

Input::~Input() {
  dup2(saved_, STDIN_FILENO);
  close(saved_);
  __fpurge(stdin);
  clearerr(stdin);
}

// Sets the message header as for a command line, "zepctl getsysinfo:" for example. The words are a
// copy, so a handler may modify its arguments, and argv ends with a null pointer that argc does
// not count.
int call(SpadmHandler handler, std::vector<std::string> words) {
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl %s:", words.empty() ? "" : words[0].c_str());
  g_hdr = g_hdr_str;
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return handler(static_cast<int>(words.size()), argv.data());
}

Outcome runHandler(SpadmHandler handler, std::vector<std::string> words, const std::optional<std::string> &input) {
  // Declared before the output capture, so standard input is restored last; when no input is
  // given, standard input is left alone.
  std::optional<Input> feed;
  if (input) feed.emplace(*input);
  Output output;
  const int result = call(handler, std::move(words));
  return {result, output.text()};
}

}  // namespace zeptest
