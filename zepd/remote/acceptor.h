// SPDX-License-Identifier: Apache-2.0
// How a listener hands out connections: a place and a thread each, or a
// short refusal; and how it rides out a lack of descriptors.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "zepd/remote/refusal_log.h"
#include "zepd/remote/serve_context.h"
#include "zepd/remote/serve_log.h"
#include "zepd/remote/worker_threads.h"

namespace zep::zepd {

class Acceptor {
 public:
  // The threads are the acceptor's own, as many as its admission allows.
  Acceptor(int listener, ServeContext& context)
      : listener_(listener),
        ctx_(context),
        own_(context.settings.admission.sessions + 2 * context.settings.admission.pending +
             context.settings.admission.refusals),
        threads_(own_),
        refusals_(logLine) {}
  // The threads are shared with the acceptors of other cards (zepd serve
  // --fleet); the admission still holds this card's connections to its limits.
  Acceptor(int listener, ServeContext& context, WorkerThreads& shared)
      : listener_(listener), ctx_(context), own_(0), threads_(shared), refusals_(logLine) {}

  // Accepts until the context is told to stop.
  void run();
  // Takes every connection waiting on the (non-blocking) listener now, for a
  // caller that polls many listeners; false while accepts pause for want of
  // descriptors.
  bool acceptWaiting();
  // Connections being served or answered: a card with none may be closed.
  int busy() const { return busy_; }
  // After run(): every connection stops and its thread is joined.
  void finish() {
    ctx_.admission.stopAll();
    threads_.waitAll();
  }
  // Without run(): once its connections have ended (busy() is 0).
  ~Acceptor() = default;

 private:
  enum class Accepted { one, none, noDescriptor };
  Accepted acceptOne();
  void admit(int fd, const std::string& peer);
  void refuse(int fd, const std::string& address, const std::string& why, const std::string& text);
  void outOfDescriptors(int error);
  // Runs `work` on a thread, counted in busy() until it returns.
  bool start(std::function<void()> work);

  const int listener_;
  ServeContext& ctx_;
  WorkerThreads own_;
  WorkerThreads& threads_;
  RefusalLog refusals_;
  std::atomic<int> busy_{0};
  int backoffMs_ = 0;            // while descriptors are short: the pause after a failed accept
  std::int64_t resumeAtMs_ = 0;  // and when it is over
  long failedAccepts_ = 0;       // since the lack was logged
};

}  // namespace zep::zepd
