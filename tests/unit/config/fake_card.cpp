/*
 * Puts a scripted library in place of the real one while a `FakeCard` lives, and collects standard
 * output while a `Capture` runs. The constructor saves the program's globals and points `pLibzep`
 * at its own table. The functions in that table receive no object, so they find their script
 * through the static `current`, log the request and answer from the maps. The destructor restores
 * the globals and clears `current`, so only one card may be alive at a time.
 */
#include "fake_card.h"

#include <unistd.h>

#include <cstring>

namespace cfgtest {

FakeCard *FakeCard::current = nullptr;

namespace {

// A null answer still returns 0 with firmware code 1: the call worked, the firmware refused. A
// non-zero `status` plays a failed call instead, and then neither the buffer nor `fw` is touched.
int answer(const Answer *a, char *buf, int size, int *fw) {
  if (a == nullptr) {
    std::snprintf(buf, static_cast<size_t>(size), "not found\n");
    *fw = 1;
    return 0;
  }
  if (a->status != 0) return a->status;
  std::snprintf(buf, static_cast<size_t>(size), "%s", a->text.c_str());
  *fw = a->fwCode;
  return 0;
}

int fakeSend(int, const char *command, char *reply, int size, int *fw) {
  FakeCard *card = FakeCard::current;
  card->requests.push_back(std::string("cmd ") + command);
  auto it = card->commands.find(command);
  return answer(it == card->commands.end() ? nullptr : &it->second, reply, size, fw);
}

int fakeGet(int, int group, int object, int index, char *buf, int size, int *fw) {
  FakeCard *card = FakeCard::current;
  // Logging comes before the lookup, so requests without a scripted answer are recorded too.
  card->requests.push_back("get " + std::to_string(group) + "/" + std::to_string(object) + "/" +
                           std::to_string(index));
  auto it = card->objects.find({group, object, index});
  return answer(it == card->objects.end() ? nullptr : &it->second, buf, size, fw);
}

int fakeOk() { return 0; }

}  // namespace

FakeCard::FakeCard()
    : saved_(pLibzep),
      savedCard_(card_type),
      savedTransport_(g_spadmTransportType),
      savedVerbo_(g_verbo) {
  table_.tpOpen = fakeOk;
  table_.tpClose = fakeOk;
  table_.sendRecCmd = fakeSend;
  table_.objectIdGet = fakeGet;
  current = this;
  pLibzep = &table_;
  card_type = CARD_KORVA3;
  g_spadmTransportType = 2;
  g_verbo = 3;
  bConfigFile = 0;
  getcfgMsg[0] = '\0';
}

FakeCard::~FakeCard() {
  pLibzep = saved_;
  card_type = savedCard_;
  g_spadmTransportType = savedTransport_;
  g_verbo = savedVerbo_;
  bConfigFile = 0;
  current = nullptr;
}

Capture::Capture() {
  // Text already buffered must go to the old output, or it would turn up in the capture.
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  file_ = std::tmpfile();
  dup2(fileno(file_), STDOUT_FILENO);
}

// The first call ends the capture: it flushes while the file is still the target, restores
// standard output, and only then reads. Later calls find `file_` null and return the stored text.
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

// Restores standard output even when a test never asked for the text.
Capture::~Capture() { text(); }

}  // namespace cfgtest
