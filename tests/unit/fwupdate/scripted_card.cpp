#include "scripted_card.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace fwtest {

ScriptedCard *ScriptedCard::current = nullptr;

namespace {

ScriptedCard &card() { return *ScriptedCard::current; }

void copyOut(const std::string &text, char *buf, int size) {
  std::snprintf(buf, static_cast<size_t>(size), "%s", text.c_str());
}

int sendRec(int, const char *command, char *reply, int size, int *fwCode) {
  card().sent.push_back(command);
  Answer answer{"0 ok", 0, 0};
  if (std::strcmp(command, "d_fwupdate -s") == 0) {
    auto &queue = card().statusQueue;
    if (!queue.empty()) {
      answer = queue.front();
      if (queue.size() > 1) queue.pop_front();
    }
  } else if (auto it = card().commands.find(command); it != card().commands.end()) {
    answer = it->second;
  }
  if (answer.status != 0) return answer.status;
  copyOut(answer.text, reply, size);
  *fwCode = answer.fwCode;
  return 0;
}

int objectGet(int, int group, int object, int index, char *buf, int size, int *fwStatus) {
  auto it = card().objects.find({group, object, index});
  if (it == card().objects.end()) {
    *fwStatus = 1;
    buf[0] = '\0';
    return 0;
  }
  if (it->second.status != 0) return it->second.status;
  copyOut(it->second.text, buf, size);
  *fwStatus = it->second.fwCode;
  return 0;
}

int putFile(int, const char *local, const char *remote) {
  card().uploads.push_back({local, remote});
  return card().putFileStatus;
}

int errorText(int status, char *buf, int size) {
  auto it = card().errorTexts.find(status);
  if (it == card().errorTexts.end()) return 1;
  copyOut(it->second, buf, size);
  return 0;
}

int ok() { return 0; }

class Capture {
 public:
  Capture() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    file_ = std::tmpfile();
    dup2(fileno(file_), STDOUT_FILENO);
  }
  ~Capture() { text(); }
  Capture(const Capture &) = delete;
  Capture &operator=(const Capture &) = delete;
  std::string text() {
    if (file_ != nullptr) {
      std::fflush(stdout);
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
      std::rewind(file_);
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) text_.append(buf, n);
      std::fclose(file_);
      file_ = nullptr;
    }
    return text_;
  }

 private:
  int saved_ = -1;
  std::FILE *file_ = nullptr;
  std::string text_;
};

}  // namespace

ScriptedCard::ScriptedCard(int platform)
    : saved_(pLibzep),
      savedCard_(card_type),
      savedRemote_(g_bRemote),
      savedVerbo_(g_verbo),
      savedKind_(g_spadmTransportType),
      savedTimeout_(g_tp_tout) {
  table.tpOpen = ok;
  table.tpClose = ok;
  table.sendRecCmd = sendRec;
  table.objectIdGet = objectGet;
  table.putFile = putFile;
  table.errorText = errorText;
  objects[{17, 7, 0}] = {std::to_string(platform)};
  objects[{1, 2, 0}] = {"3"};
  current = this;
  pLibzep = &table;
  card_type = CARD_KORVA3;
  g_bRemote = 0;
  g_verbo = 3;
  g_spadmTransportType = 2;
  g_tp_tout = 10;
}

ScriptedCard::~ScriptedCard() {
  pLibzep = saved_;
  card_type = savedCard_;
  g_bRemote = savedRemote_;
  g_verbo = savedVerbo_;
  g_spadmTransportType = savedKind_;
  g_tp_tout = savedTimeout_;
  current = nullptr;
}

void ScriptedCard::statuses(std::vector<Answer> answers) {
  statusQueue.assign(answers.begin(), answers.end());
}

std::vector<std::string> ScriptedCard::updateLines() const {
  std::vector<std::string> lines;
  for (const auto &line : sent) {
    if (line != "d_fwupdate -s") lines.push_back(line);
  }
  return lines;
}

int ScriptedCard::statusQueries() const {
  int count = 0;
  for (const auto &line : sent) count += line == "d_fwupdate -s";
  return count;
}

Outcome fwupdate(std::vector<std::string> words) {
  words.insert(words.begin(), "fwupdate");
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl %s:", "fwupdate");
  Capture capture;
  const int result = spadm_cmd_fwupdate(static_cast<int>(words.size()), argv.data());
  return {result, capture.text()};
}

}  // namespace fwtest

// The command's waits are counted here instead of slept: the extension's
// delay routine is linked into this test program, whose own sleep() takes the
// place of the C library's.
extern "C" unsigned int sleep(unsigned int seconds) {
  if (fwtest::ScriptedCard::current != nullptr) fwtest::ScriptedCard::current->sleeps.push_back(seconds);
  return 0;
}
