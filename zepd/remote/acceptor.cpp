// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/acceptor.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "proto/frame_stream.h"
#include "zep/libzep.h"
#include "zepd/remote/listen.h"
#include "zepd/remote/refusal.h"
#include "zepd/remote/serve_log.h"

namespace zep::zepd {

void Acceptor::run() {
  fcntl(listener_, F_SETFL, fcntl(listener_, F_GETFL) | O_NONBLOCK);
  while (!ctx_.stop) {
    refusals_.flush(proto::nowMs());
    if (const int pause = proto::msLeft(resumeAtMs_); pause > 0) {
      // No descriptor to take a connection with: wait, then try again.
      poll(nullptr, 0, std::min(pause, 200));
      continue;
    }
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    // Everything waiting, before the next poll: under load the queue of
    // connections is emptied in one go.
    Accepted got = Accepted::one;
    while (!ctx_.stop && got == Accepted::one) got = acceptOne();
  }
}

bool Acceptor::acceptWaiting() {
  refusals_.flush(proto::nowMs());
  if (proto::msLeft(resumeAtMs_) > 0) return false;
  Accepted got = Accepted::one;
  while (!ctx_.stop && got == Accepted::one) got = acceptOne();
  return got != Accepted::noDescriptor;
}

bool Acceptor::start(std::function<void()> work) {
  ++busy_;
  // What the work holds (the admission's ticket) goes before the count
  // drops: a card with no work may then go at once.
  const bool started = threads_.start([this, work = std::move(work)]() mutable {
    work();
    work = nullptr;
    --busy_;
  });
  if (!started) --busy_;
  return started;
}

Acceptor::Accepted Acceptor::acceptOne() {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&addr), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EINTR || error == ECONNABORTED || error == EPROTO) return Accepted::one;
    if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
      outOfDescriptors(error);
      return Accepted::noDescriptor;
    }
    return Accepted::none;
  }
  if (failedAccepts_ > 0) {
    logLine("accepting connections again after " + std::to_string(failedAccepts_) + " failed attempts");
    backoffMs_ = 0;
    failedAccepts_ = 0;
  }
  int one = 1;  // replies are small frames: no Nagle wait
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  admit(fd, peerName(addr));
  return Accepted::one;
}

// Logged once per lack; the pause doubles up to a second, so the loop does
// not spin on a listener that stays readable.
void Acceptor::outOfDescriptors(int error) {
  if (failedAccepts_++ == 0) {
    logLine(std::string("cannot accept connections: ") + std::strerror(error) +
            "; pausing accepts until connections close");
  }
  backoffMs_ = backoffMs_ == 0 ? 50 : std::min(backoffMs_ * 2, 1000);
  resumeAtMs_ = proto::nowMs() + backoffMs_;
}

void Acceptor::admit(int fd, const std::string& peer) {
  const std::string address = peer.substr(0, peer.rfind(':'));
  const AdmissionLimits& limits = ctx_.settings.admission;
  Admission::Verdict verdict;
  std::shared_ptr<Ticket> ticket = ctx_.admission.admit(address, proto::nowMs() + ctx_.settings.loginMs, verdict);
  if (verdict == Admission::Verdict::addressFull) {
    return refuse(
        fd, address, "at most " + std::to_string(limits.perAddress) + " connections from one address not logged in",
        "connection refused: too many connections from " + address + " that have not logged in; try again later");
  }
  if (verdict == Admission::Verdict::serverFull) {
    return refuse(fd, address, "at most " + std::to_string(limits.pending) + " connections not logged in",
                  "connection refused: zepd is serving as many clients as it can; try again later");
  }
  ServeContext& context = ctx_;
  if (!start([&context, fd, peer, ticket] { serveConnection(context, fd, peer, *ticket); })) {
    refusals_.note(address, "no thread free to serve it", proto::nowMs());
    close(fd);
  }
}

// Answered on a thread of its own within a short deadline, a few at a time;
// beyond those the connection is just closed.
void Acceptor::refuse(int fd, const std::string& address, const std::string& why, const std::string& text) {
  refusals_.note(address, why, proto::nowMs());
  if (!ctx_.admission.beginRefusal()) {
    close(fd);
    return;
  }
  ServeContext& context = ctx_;
  auto answer = [&context, fd, text] {
    refuseConnection(context.tls, fd, ZEP_ST_REFUSED, text, context.settings.refusalMs, &context.stop);
    context.admission.endRefusal();
  };
  if (!start(answer)) {
    context.admission.endRefusal();
    close(fd);
  }
}

}  // namespace zep::zepd
