#include "scripted_card.h"

#include <unistd.h>

#include <cstring>

namespace ssltest {

ScriptedCard *ScriptedCard::current = nullptr;

namespace {

int scriptedSend(int, const char *command, char *reply, int replySize, int *fwCode) {
  ScriptedCard *card = ScriptedCard::current;
  card->log.push_back(std::string("cmd ") + command);
  auto it = card->script.find(command);
  Answer answer{"ERROR: unknown command\n", 2, 0};
  if (it != card->script.end() && !it->second.empty()) {
    answer = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
  }
  if (answer.status != 0) return answer.status;
  std::snprintf(reply, static_cast<size_t>(replySize), "%s", answer.text.c_str());
  *fwCode = answer.fwCode;
  return 0;
}

int scriptedGet(int, int group, int object, int index, char *buf, int size, int *fwStatus) {
  ScriptedCard *card = ScriptedCard::current;
  card->log.push_back("obj " + std::to_string(group) + "/" + std::to_string(object) + "/" +
                      std::to_string(index));
  auto it = card->objects.find({group, object, index});
  if (it == card->objects.end()) {
    *fwStatus = 1;
    return 0;
  }
  if (it->second.status != 0) return it->second.status;
  std::snprintf(buf, static_cast<size_t>(size), "%s", it->second.text.c_str());
  *fwStatus = it->second.fwCode;
  return 0;
}

int nextStatus(std::deque<int> &statuses) {
  if (statuses.empty()) return 0;
  int status = statuses.front();
  statuses.pop_front();
  return status;
}

int scriptedGetFile(int, const char *local, const char *remote) {
  ScriptedCard *card = ScriptedCard::current;
  card->log.push_back(std::string("get ") + local + " " + remote);
  return nextStatus(card->getFileStatuses);
}

int scriptedPutFile(int, const char *local, const char *remote) {
  ScriptedCard *card = ScriptedCard::current;
  card->log.push_back(std::string("put ") + local + " " + remote);
  return nextStatus(card->putFileStatuses);
}

int scriptedErrorText(int status, char *buf, int size) {
  ScriptedCard *card = ScriptedCard::current;
  auto it = card->errorTexts.find(status);
  if (it == card->errorTexts.end()) return 1;
  std::snprintf(buf, static_cast<size_t>(size), "%s", it->second.c_str());
  return 0;
}

int scriptedOk() { return 0; }

}  // namespace

ScriptedCard::ScriptedCard()
    : saved_(pLibzep),
      savedCard_(card_type),
      savedRemote_(g_bRemote),
      savedTransport_(g_spadmTransportType),
      savedVerbo_(g_verbo) {
  table_.tpOpen = scriptedOk;
  table_.tpClose = scriptedOk;
  table_.sendRecCmd = scriptedSend;
  table_.objectIdGet = scriptedGet;
  table_.getFile = scriptedGetFile;
  table_.putFile = scriptedPutFile;
  table_.errorText = scriptedErrorText;
  current = this;
  pLibzep = &table_;
  card_type = CARD_KORVA3;
  g_bRemote = 0;
  g_spadmTransportType = 2;
  g_verbo = 3;
  firmware("3.20");
}

ScriptedCard::~ScriptedCard() {
  pLibzep = saved_;
  card_type = savedCard_;
  g_bRemote = savedRemote_;
  g_spadmTransportType = savedTransport_;
  g_verbo = savedVerbo_;
  current = nullptr;
}

void ScriptedCard::on(const std::string &line, std::vector<Answer> answers) {
  script[line] = std::deque<Answer>(answers.begin(), answers.end());
}

void ScriptedCard::firmware(const std::string &version) {
  on("k3debug propget FIRMWARE_REVISION", {{"FIRMWARE_REVISION=" + version + "\n"}});
}

std::vector<std::string> ScriptedCard::commands() const {
  std::vector<std::string> lines;
  for (const std::string &entry : log) {
    if (entry.rfind("cmd ", 0) == 0) lines.push_back(entry.substr(4));
  }
  return lines;
}

Capture::Capture() {
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  file_ = std::tmpfile();
  dup2(fileno(file_), STDOUT_FILENO);
}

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

int call(int (*handler)(int, char **), std::vector<std::string> words) {
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl %s:", words[0].c_str());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return handler(static_cast<int>(words.size()), argv.data());
}

}  // namespace ssltest

// The handlers' waits are real; here they are only counted.
extern "C" unsigned int sleep(unsigned int seconds) {
  if (ssltest::ScriptedCard::current != nullptr) {
    ssltest::ScriptedCard::current->waits.push_back(seconds);
  }
  return 0;
}
