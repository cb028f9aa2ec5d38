/*
 * Runs a log handler inside the test process against a scripted function table. A ScriptedCard
 * puts its table in pLibzep and itself in current, where the table's plain functions find it, and
 * puts the old pointer and verbosity back when destroyed. The card therefore has to exist before
 * runHandler is called and outlive the call. runHandler swaps standard input and output for
 * temporary files around the handler and returns its result with the captured text.
 */
#include "scripted_card.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace logtest {

ScriptedCard *ScriptedCard::current = nullptr;

namespace {

int sendRec(int, const char *command, char *reply, int size, int *fwCode) {
  ScriptedCard &card = *ScriptedCard::current;
  card.lines.emplace_back(command);
  Answer answer = card.firmware ? card.firmware(command) : Answer{"", 2};
  // A failing status returns before reply and fwCode are touched.
  if (answer.status != 0) return answer.status;
  std::snprintf(reply, static_cast<size_t>(size), "%s", answer.text.c_str());
  *fwCode = answer.fwCode;
  return 0;
}

int objectGet(int, int group, int object, int, char *buf, int size, int *fwStatus) {
  ScriptedCard &card = *ScriptedCard::current;
  bool known = group == 1 && object == 2 && !card.platformFails;
  std::snprintf(buf, static_cast<size_t>(size), "%s", known ? card.platformType.c_str() : "");
  *fwStatus = known ? 0 : 1;
  // An unknown object is reported through fwStatus; the call itself still succeeds.
  return 0;
}

int noText(int, char *, int) { return 1; }
int ok() { return 0; }

// Standard output into a temporary file, read back when the run ends.
class Capture {
 public:
  Capture() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    file_ = std::tmpfile();
    dup2(fileno(file_), STDOUT_FILENO);
  }
  ~Capture() { text(); }
  std::string text() {
    if (file_ != nullptr) {
      // The flush has to come before the descriptor is switched back, or the handler's last
      // buffered output would miss the file.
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

class StdinFeed {
 public:
  explicit StdinFeed(const std::string &text) {
    std::FILE *file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    saved_ = dup(STDIN_FILENO);
    dup2(fileno(file), STDIN_FILENO);
    // The duplicated descriptor keeps the temporary file open after this.
    std::fclose(file);
    // Input left in the stdio buffer, or an end-of-file mark from an earlier run, would hide the
    // new text.
    __fpurge(stdin);
    clearerr(stdin);
  }
  ~StdinFeed() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    __fpurge(stdin);
    clearerr(stdin);
  }

 private:
  int saved_ = -1;
};

}  // namespace

ScriptedCard::ScriptedCard(std::string type)
    : platformType(std::move(type)), saved_(pLibzep), savedVerbo_(g_verbo) {
  table_.tpOpen = ok;
  table_.tpClose = ok;
  table_.sendRecCmd = sendRec;
  table_.objectIdGet = objectGet;
  table_.errorText = noText;
  current = this;
  pLibzep = &table_;
  g_verbo = 3;
}

ScriptedCard::~ScriptedCard() {
  pLibzep = saved_;
  g_verbo = savedVerbo_;
  current = nullptr;
}

Outcome runHandler(SpadmHandler handler, std::vector<std::string> words,
                   const std::string &input) {
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl %s:", words.empty() ? "" : words[0].c_str());
  g_hdr = g_hdr_str;
  StdinFeed feed(input);
  Capture capture;
  int result = handler(static_cast<int>(words.size()), argv.data());
  return {result, capture.text()};
}

}  // namespace logtest
