/*
 * Puts a table of scripted functions behind pLibzep, so code under test talks to maps instead of a
 * card. Those functions carry no context of their own and find their script through
 * FakeController::current, which allows one live controller at a time. They record each request
 * before answering it. RunState fetches the group list through this table, so a FakeController
 * must exist before it.
 */
#include "fake_controller.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace cfgwtest {

FakeController *FakeController::current = nullptr;

namespace {

int answer(const Answer &a, char *buf, int size, int *fw) {
  // A transport failure leaves the buffer and the firmware code untouched. Otherwise the text is
  // cut to the buffer size and terminated.
  if (a.status != 0) return a.status;
  std::snprintf(buf, static_cast<size_t>(size), "%s", a.text.c_str());
  *fw = a.fwCode;
  return 0;
}

std::string where(int group, int object, int index) {
  return std::to_string(group) + "/" + std::to_string(object) + "/" + std::to_string(index);
}

int fakeSend(int, const char *command, char *reply, int size, int *fw) {
  FakeController *card = FakeController::current;
  card->requests.push_back(std::string("cmd ") + command);
  auto it = card->commands.find(command);
  return answer(it == card->commands.end() ? card->otherCommand : it->second, reply, size, fw);
}

int fakeGet(int, int group, int object, int index, char *buf, int size, int *fw) {
  FakeController *card = FakeController::current;
  card->requests.push_back("get " + where(group, object, index));
  auto it = card->objects.find({group, object, index});
  // An object without a script is a firmware refusal with code 2, not a transport failure.
  static const Answer missing{"", 2, 0};
  return answer(it == card->objects.end() ? missing : it->second, buf, size, fw);
}

int fakeSet(int, int group, int object, int index, const char *value, int *fw) {
  FakeController *card = FakeController::current;
  // Refused writes are recorded too. Accepted ones do not change the objects map, so later reads
  // still give the scripted value.
  card->requests.push_back("set " + where(group, object, index) + " " + value);
  if (card->write.status != 0) return card->write.status;
  *fw = card->write.fwCode;
  return 0;
}

int fakeOk() { return 0; }

}  // namespace

FakeController::FakeController(bool named)
    : saved_(pLibzep), savedCard_(card_type), savedTransport_(g_spadmTransportType), savedVerbo_(g_verbo) {
  table_.tpOpen = fakeOk;
  table_.tpClose = fakeOk;
  table_.sendRecCmd = fakeSend;
  table_.objectIdGet = fakeGet;
  table_.objectIdSet = fakeSet;
  current = this;
  pLibzep = &table_;
  card_type = named ? CARD_KORVA4 : CARD_KORVA3;
  g_spadmTransportType = 1;
  g_verbo = 3;
  bConfigFile = 0;
  getcfgMsg[0] = '\0';
  if (named) commands["getoid -t"] = {groupListReply()};
}

FakeController::~FakeController() {
  pLibzep = saved_;
  card_type = savedCard_;
  g_spadmTransportType = savedTransport_;
  g_verbo = savedVerbo_;
  current = nullptr;
}

RunState::RunState() {
  cfgMsg = static_cast<char *>(std::calloc(CFG_MSG_SIZE, 1));
  getOutputBuf = static_cast<char *>(std::calloc(GETCFG_OUTPUT_SIZE, 1));
  pflag = 0;
  // Goes in as the capacity and comes back as the number of groups.
  numGroups = GETCFG_CAPACITY;
  status_ = getconfigGetGroupList(&groupTable, &numGroups);
}

RunState::~RunState() {
  // Needs the count, so it runs before numGroups is cleared.
  getconfigGetGroupListFree(groupTable, numGroups);
  groupTable = nullptr;
  numGroups = 0;
  std::free(getOutputBuf);
  getOutputBuf = nullptr;
  std::free(cfgMsg);
  cfgMsg = nullptr;
  pflag = 0;
}

Capture::Capture() {
  // Without this flush, text buffered earlier would end up in the capture.
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  file_ = std::tmpfile();
  dup2(fileno(file_), STDOUT_FILENO);
}

// The first call ends the capture and restores standard output; later calls return the same text.
std::string Capture::text() {
  if (file_ != nullptr) {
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

std::string groupListReply() {
  std::string reply;
  // The table ends at group id 0.
  for (const SpcmpGroupDesc *g = groupTbl; g->groupId != 0; ++g) {
    char line[160];
    std::snprintf(line, sizeof line, "%02x %02x %02x %s\n", g->groupId, g->indexMax,
                  static_cast<unsigned>(g->anchorObjectId), g->name);
    reply += line;
  }
  return reply;
}

}  // namespace cfgwtest
