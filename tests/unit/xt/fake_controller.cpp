/*
 * Replaces the controller library in tests by pointing pLibzep at functions that answer from the
 * maps of a FakeController. These plain functions carry no object, so they find it through the
 * static current pointer, and a fake must exist while they are called. StdoutCapture separately
 * diverts standard output to a temporary file until its text is first asked for.
 */
#include "fake_controller.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zeptest {

FakeController *FakeController::current = nullptr;

namespace {

int fakeSend(int, const char *command, char *reply, int replySize, int *fwCode) {
  auto *fake = FakeController::current;
  fake->sent.push_back(command);
  auto it = fake->commands.find(command);
  FakeReply answer = it != fake->commands.end() ? it->second : FakeReply{"unknown\n", 2, 0};
  // A transport failure leaves the reply and the firmware code unwritten.
  if (answer.status != 0) return answer.status;
  std::snprintf(reply, static_cast<size_t>(replySize), "%s", answer.text.c_str());
  *fwCode = answer.fwCode;
  return 0;
}

int fakeGet(int, int group, int object, int index, char *buf, int size, int *fwStatus) {
  auto *fake = FakeController::current;
  auto it = fake->objects.find({group, object, index});
  // An unscripted object is a firmware refusal with empty text, not a transport failure.
  if (it == fake->objects.end()) {
    *fwStatus = 1;
    buf[0] = '\0';
    return 0;
  }
  if (it->second.status != 0) return it->second.status;
  std::snprintf(buf, static_cast<size_t>(size), "%s", it->second.value.c_str());
  *fwStatus = it->second.fwStatus;
  return 0;
}

int fakeErrorText(int status, char *buf, int size) {
  auto *fake = FakeController::current;
  auto it = fake->errorTexts.find(status);
  if (it == fake->errorTexts.end()) return 1;
  std::snprintf(buf, static_cast<size_t>(size), "%s", it->second.c_str());
  return 0;
}

int fakeOk() { return 0; }

}  // namespace

FakeController::FakeController() : saved_(pLibzep) {
  table_.tpOpen = fakeOk;
  table_.tpClose = fakeOk;
  table_.sendRecCmd = fakeSend;
  table_.objectIdGet = fakeGet;
  table_.errorText = fakeErrorText;
  current = this;
  pLibzep = &table_;
}

FakeController::~FakeController() {
  pLibzep = saved_;
  current = nullptr;
}

StdoutCapture::StdoutCapture() {
  // Text buffered earlier must reach the real output before the switch.
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  file_ = std::tmpfile();
  dup2(fileno(file_), STDOUT_FILENO);
}

std::string StdoutCapture::text() {
  // Restores the output once. Later calls, the destructor's included, return the kept text.
  if (!done_) {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, n);
    std::fclose(file_);
    done_ = true;
  }
  return text_;
}

StdoutCapture::~StdoutCapture() { text(); }

}  // namespace zeptest
