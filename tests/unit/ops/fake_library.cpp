/*
 * Answers the library calls of the command handlers from values a test has set, and records the
 * card and host requests in the order they come. A FakeLibrary puts its own function table behind
 * pLibzep for as long as it lives and restores the old globals at its end. The table's functions
 * find it through one static pointer, so a single fake may be alive at a time. runHandler calls a
 * handler with its standard output captured, and StdinFeed supplies the input for prompts; both
 * work on the file descriptors.
 */
#include "fake_library.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cstring>

namespace opstest {

// The table holds plain function pointers, which carry no object, so the functions reach the fake
// through this. It is null when no fake is alive.
FakeLibrary *FakeLibrary::current = nullptr;

namespace {

FakeLibrary &fake() { return *FakeLibrary::current; }

std::string key(int group, int object, int index) {
  return std::to_string(group) + "/" + std::to_string(object) + "/" + std::to_string(index);
}

// Gives the status a test has set for the named operation, or 0. Callers record the request and
// fill in their results first, so a failing call still leaves both.
int failure(const char *operation) {
  auto it = fake().host.failures.find(operation);
  return it == fake().host.failures.end() ? 0 : it->second;
}

int sendRec(int, const char *command, char *reply, int size, int *fwCode) {
  fake().requests.push_back(std::string("cmd ") + command);
  auto it = fake().commands.find(command);
  Answer answer = it != fake().commands.end() ? it->second : Answer{"ERROR: unknown command\n", 2};
  // A transport failure returns before the reply and the firmware code are touched. A refusal by
  // the firmware returns 0 and shows in *fwCode, as an unknown command does with code 2.
  if (answer.status != 0) return answer.status;
  std::snprintf(reply, static_cast<size_t>(size), "%s", answer.text.c_str());
  *fwCode = answer.fwCode;
  return 0;
}

int objectGet(int, int group, int object, int index, char *buf, int size, int *fwStatus) {
  fake().requests.push_back("get " + key(group, object, index));
  auto it = fake().objects.find({group, object, index});
  // An object the test has not set is refused by the firmware with status 1 and an empty text; the
  // call itself succeeds.
  if (it == fake().objects.end()) {
    *fwStatus = 1;
    buf[0] = '\0';
    return 0;
  }
  if (it->second.status != 0) return it->second.status;
  std::snprintf(buf, static_cast<size_t>(size), "%s", it->second.text.c_str());
  *fwStatus = it->second.fwCode;
  return 0;
}

int objectSet(int, int group, int object, int index, const char *value, int *fwStatus) {
  fake().requests.push_back("set " + key(group, object, index) + "=" + value);
  // The lookup creates a missing entry, so an object set here can be read back through objectGet.
  auto &slot = fake().objects[{group, object, index}];
  if (slot.status != 0) return slot.status;
  *fwStatus = slot.fwCode;
  // A refused value is recorded in requests but does not replace the stored text.
  if (slot.fwCode == 0) slot.text = value;
  return 0;
}

int getOsTime(int32_t *utc, int32_t *offset) {
  fake().requests.push_back("GetOsTime");
  *utc = fake().host.utcTime;
  *offset = fake().host.offset;
  return failure("GetOsTime");
}

int getName(const char *operation, const std::string &value, char *buf) {
  fake().requests.push_back(operation);
  // The call passes no size, so the caller's buffer must hold 256 characters.
  std::snprintf(buf, 256, "%s", value.c_str());
  return failure(operation);
}

int getOsHostname(char *buf) { return getName("GetOsHostname", fake().host.hostName, buf); }
int getOsName(char *buf) { return getName("GetOsName", fake().host.osName, buf); }

int getOsType(uint32_t *type) {
  fake().requests.push_back("GetOsType");
  *type = fake().host.osType;
  return failure("GetOsType");
}

int setTime(int type, int32_t utc, int32_t offset) {
  fake().requests.push_back("SetTimeOnKorva " + std::to_string(type) + " " + std::to_string(utc) +
                            " " + std::to_string(offset));
  return failure("SetTimeOnKorva");
}

int setHostname(int type, const char *name) {
  fake().requests.push_back("SetHostnameOnKorva " + std::to_string(type) + " " + name);
  return failure("SetHostnameOnKorva");
}

int setOsName(int type, const char *name) {
  fake().requests.push_back("SetOsNameOnKorva " + std::to_string(type) + " " + name);
  return failure("SetOsNameOnKorva");
}

int setOsType(int type, uint32_t osType) {
  fake().requests.push_back("SetOsTypeOnKorva " + std::to_string(type) + " " +
                            std::to_string(osType));
  return failure("SetOsTypeOnKorva");
}

int errorText(int status, char *buf, int size) {
  auto it = fake().errorTexts.find(status);
  // 1 means that there is no text for this status. The lookup is not recorded in requests.
  if (it == fake().errorTexts.end()) return 1;
  std::snprintf(buf, static_cast<size_t>(size), "%s", it->second.c_str());
  return 0;
}

int ok() { return 0; }

}  // namespace

// The globals are saved in the initializer list, before the body overwrites them.
FakeLibrary::FakeLibrary()
    : saved_(pLibzep), savedCard_(card_type), savedRemote_(g_bRemote), savedVerbo_(g_verbo) {
  table.tpOpen = ok;
  table.tpClose = ok;
  table.sendRecCmd = sendRec;
  table.objectIdGet = objectGet;
  table.objectIdSet = objectSet;
  table.SetTimeOnKorva = setTime;
  table.SetHostnameOnKorva = setHostname;
  table.SetOsNameOnKorva = setOsName;
  table.SetOsTypeOnKorva = setOsType;
  table.GetOsTime = getOsTime;
  table.GetOsHostname = getOsHostname;
  table.GetOsName = getOsName;
  table.GetOsType = getOsType;
  table.errorText = errorText;
  current = this;
  pLibzep = &table;
  // Fixed values, so that a test does not depend on what an earlier one left in these globals.
  card_type = CARD_KORVA3;
  g_bRemote = 0;
  g_verbo = 3;
}

FakeLibrary::~FakeLibrary() {
  pLibzep = saved_;
  card_type = savedCard_;
  g_bRemote = savedRemote_;
  g_verbo = savedVerbo_;
  current = nullptr;
}

// Clears one entry of the table, as if the library lacked that function. A name that is not in the
// list changes nothing.
void FakeLibrary::remove(const std::string &operation) {
  struct Slot {
    const char *name;
    // The functions have different types; viewing their slots as void ** lets one loop clear any
    // of them.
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
      {"errorText", reinterpret_cast<void **>(&table.errorText)},
  };
  for (const Slot &s : slots) {
    if (operation == s.name) *s.slot = nullptr;
  }
}

Capture::Capture() {
  // Text still buffered from before would otherwise end up in the captured file.
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  file_ = std::tmpfile();
  dup2(fileno(file_), STDOUT_FILENO);
}

// The first call ends the capture and puts standard output back; later calls return the stored
// text, so the destructor can call it again.
std::string Capture::text() {
  if (file_ != nullptr) {
    // Must come before the descriptor is put back, or the last output would go to the real
    // standard output.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, n);
    std::fclose(file_);
    file_ = nullptr;
  }
  return text_;
}

Capture::~Capture() { text(); }

StdinFeed::StdinFeed(const std::string &text) {
  std::FILE *file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  saved_ = dup(STDIN_FILENO);
  dup2(fileno(file), STDIN_FILENO);
  // Descriptor 0 is a duplicate by now, so the temporary file stays open through it.
  std::fclose(file);
  // Drops input that stdin has buffered from the previous source, and then the end-of-file mark,
  // which could keep the new text from being read.
  __fpurge(stdin);
  clearerr(stdin);
}

StdinFeed::~StdinFeed() {
  dup2(saved_, STDIN_FILENO);
  close(saved_);
  // Unread answers must not reach whoever reads standard input next.
  __fpurge(stdin);
  clearerr(stdin);
}

// The words are taken by value because argv points into them and a handler may write to its
// arguments. The closing null is not counted in argc.
Outcome runHandler(SpadmHandler handler, std::vector<std::string> words) {
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl %s:", words.empty() ? "" : words[0].c_str());
  Capture capture;
  int result = handler(static_cast<int>(words.size()), argv.data());
  // text() puts standard output back before the result is returned.
  return {result, capture.text()};
}

}  // namespace opstest
