// How a listener hands out connections: a place and a thread each, or a
// short refusal; and how it rides out a lack of descriptors.
#pragma once

#include <cstdint>
#include <string>

#include "zepd/remote/refusal_log.h"
#include "zepd/remote/serve_context.h"
#include "zepd/remote/serve_log.h"
#include "zepd/remote/worker_threads.h"

namespace zep::zepd {

class Acceptor {
 public:
  Acceptor(int listener, ServeContext& context)
      : listener_(listener), ctx_(context),
        threads_(context.settings.admission.sessions + 2 * context.settings.admission.pending +
                 context.settings.admission.refusals),
        refusals_(logLine) {}

  void run();
  // After run(): every connection stops and its thread is joined.
  void finish() {
    ctx_.admission.stopAll();
    threads_.waitAll();
  }

 private:
  enum class Accepted { one, none, noDescriptor };
  Accepted acceptOne();
  void admit(int fd, const std::string& peer);
  void refuse(int fd, const std::string& address, const std::string& why, const std::string& text);
  void outOfDescriptors(int error);

  const int listener_;
  ServeContext& ctx_;
  WorkerThreads threads_;
  RefusalLog refusals_;
  int backoffMs_ = 0;            // while descriptors are short: the pause after a failed accept
  std::int64_t resumeAtMs_ = 0;  // and when it is over
  long failedAccepts_ = 0;       // since the lack was logged
};

}  // namespace zep::zepd
