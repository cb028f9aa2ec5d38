// SPDX-License-Identifier: Apache-2.0
// One client connection: the TLS handshake, then requests one at a time.
// Anything malformed ends the connection with an error frame; only the
// transport-kind query and the login are served before a login succeeds.
#include <openssl/crypto.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/fd.h"
#include "proto/frame_stream.h"
#include "proto/identity.h"
#include "proto/messages.h"
#include "proto/revision.h"
#include "zep/libzep.h"
#include "zepd/remote/privileges.h"
#include "zepd/remote/serve_context.h"
#include "zepd/remote/serve_log.h"

namespace zep::zepd {
namespace {

using proto::Bytes;
using proto::Frame;

// 32 hex digits that no password hashes to the same way twice in practice;
// compared against when the user is unknown, so both paths cost the same.
constexpr char kNoDigest[] = "00000000000000000000000000000000";

// Refused logins after which a connection is closed: a client that wants
// more guesses has to make a new connection (and a new TLS handshake).
constexpr int kRefusedLoginsPerConnection = 3;

// How long a login at a session limit waits for the sessions whose clients
// have left to be ended.
constexpr int kSettleMs = 2000;

// The command word of a line, for the log (the rest may hold anything);
// cut so that a hostile line cannot flood the log.
std::string firstWord(const std::string& line) {
  auto start = line.find_first_not_of(' ');
  if (start == std::string::npos) return "(empty)";
  auto end = line.find(' ', start);
  std::string word =
      clipped(line.substr(start, end == std::string::npos ? std::string::npos : end - start), kLoggedWord);
  // The word is also quoted back in a refusal: no control character in it.
  for (char& c : word)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return word;
}

// A file name as the client sent it, for the log and the card's log: cut,
// and control characters shown as '?'.
std::string loggedName(const std::string& name) {
  std::string shown = clipped(name, kLoggedFile);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return shown;
}

// "group.object[index]", for the log.
std::string objectName(int group, int object, int index) {
  return std::to_string(group) + "." + std::to_string(object) + "[" + std::to_string(index) + "]";
}

class Connection {
 public:
  Connection(ServeContext& context, int fd, std::string peer, std::string address, Ticket& ticket)
      : ctx_(context), fd_(fd), peer_(std::move(peer)), address_(std::move(address)), ticket_(ticket) {}
  ~Connection() {
    if (sessionId_ != 0) {
      ctx_.sessions.close(sessionId_);
      ctx_.endings.remove(sessionId_);
    }
    if (ssl_) SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void run();

 private:
  bool handshake();
  // Each returns false when the connection is to end.
  bool dispatch(const Frame& frame);
  bool onLogin(const Frame& frame);
  bool refuseLogin(int status, const std::string& why, const std::string& reply);
  bool refuseUnchecked(const LoginGuard::Admission& admission);
  bool answerRefusal(int status, const std::string& reply);
  void logLockouts(const std::vector<LoginGuard::Lockout>& ended);
  bool onCommand(const Frame& frame);
  bool onObjectGet(const Frame& frame);
  bool onObjectSet(const Frame& frame);
  bool onHostParam(const Frame& frame);
  bool onFileGet(const Frame& frame);
  bool onFilePut(const Frame& frame);
  // The data of a put that was refused at its header, read and dropped.
  bool skipTransfer(const std::string& name, std::uint32_t size, std::int64_t deadlineMs);
  // The next frame of a transfer: before its deadline, and not once the
  // server is stopping.
  proto::Received receiveBefore(std::int64_t deadlineMs);

  // timeoutMs: a shorter wait than the reply's usual one, when not 0.
  bool reply(std::uint16_t kind, const Bytes& payload, int timeoutMs = 0);
  template <class T>
  bool replyWith(std::uint16_t request, const T& message) {
    return reply(request | proto::kReplyBit, proto::encode(message));
  }
  bool refuse(int status, const std::string& text);
  // A login's answer in the agreed revision's form.
  bool loginReply(int status, const std::string& text, std::vector<proto::IdentityValue> identity = {});
  int openSession(const SessionLimits& limits, bool administrator, std::string& refusal);
  bool allowed(const Requirement& need, const std::string& what);
  std::string deniedText(const Requirement& need, const std::string& what) const;
  // Lines are held to a rate: of the address before a login, of the
  // session after it (serve_log.h).
  void log(const std::string& text) const {
    if (sessionId_ == 0) {
      logUnauthenticated(address_, peer_ + " " + text);
    } else {
      logSession(sessionId_, peer_ + " " + text);
    }
  }
  // The user name of the login in hand as it goes into a log line.
  std::string attemptedName() const { return clipped(attempted_, kLoggedName); }
  // A line in the card's log, in before the reply that follows it.
  void record(CardPort::Event event, const std::string& text) { ctx_.card.logEvent(event, text); }

  ServeContext& ctx_;
  common::Fd fd_;
  std::string peer_, address_;
  Ticket& ticket_;  // its place among the connections; login deadline
  SSL* ssl_ = nullptr;
  std::unique_ptr<proto::FrameStream> stream_;
  std::string attempted_;  // the user name of the login in hand
  int refusedLogins_ = 0;
  std::string user_;  // set once logged in
  std::uint32_t privilege_ = 0;
  int sessionId_ = 0;
  int revision_ = proto::kRevision1;
};

bool Connection::handshake() {
  ssl_ = SSL_new(ctx_.tls);
  if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_.get()) != 1) return false;
  std::string reason;
  const int within = std::min(ctx_.settings.handshakeMs, proto::msLeft(ticket_.loginByMs()));
  proto::IoStatus status = proto::handshake(ssl_, fd_.get(), true, within, reason, ticket_.stopFlag());
  if (status != proto::IoStatus::ok) {
    const bool evicted = status == proto::IoStatus::interrupted && !ctx_.stop;
    log(status == proto::IoStatus::timeout ? std::string("TLS handshake failed: timed out")
        : evicted                          ? std::string("TLS handshake given up: its place went to another client")
        : status == proto::IoStatus::interrupted ? std::string("server stopping during the TLS handshake")
                                                 : "TLS handshake failed: " + reason);
    return false;
  }
  stream_ = std::make_unique<proto::FrameStream>(ssl_, fd_.get());
  revision_ = proto::agreedRevision(ssl_);
  // The client's login is on its way already: this frame answers what it
  // would otherwise have asked first.
  if (revision_ >= proto::kRevision2) {
    return reply(proto::kHello, proto::encode(proto::Hello{ctx_.card.transportKind()}));
  }
  return true;
}

void Connection::run() {
  // Before a login a client has a handful of requests: the replies it does
  // not read can never fill the socket and hold this thread on a send.
  constexpr int kRequestsBeforeLogin = 16;
  log("connected");
  if (!handshake()) return;
  for (int requests = 1;; ++requests) {
    // Until a login succeeds, what is left of the login deadline, and the
    // place may be taken for a newcomer; then the idle timeout.
    const bool loggedIn = sessionId_ != 0;
    proto::Received got = loggedIn ? stream_->receive(ctx_.settings.idleMs, &ctx_.stop)
                                   : stream_->receive(proto::msLeft(ticket_.loginByMs()), ticket_.stopFlag());
    if (!loggedIn && got.status == proto::IoStatus::timeout) {
      log("no login in time, closing");
      refuse(ZEP_ST_TIMEOUT,
             "connection closed: no login within " + std::to_string(ctx_.settings.loginMs / 1000) + " s");
      break;
    }
    if (!loggedIn && got.status == proto::IoStatus::interrupted && !ctx_.stop) {
      log("not logged in and its place went to another client, closing");
      refuse(ZEP_ST_REFUSED, "connection closed: zepd needed its place for another client; try again later");
      break;
    }
    if (!loggedIn && got.status == proto::IoStatus::ok && requests > kRequestsBeforeLogin) {
      proto::wipe(got.frame.payload);
      log("too many requests before a login, closing");
      refuse(ZEP_ST_PROTOCOL, "too many requests before a login");
      break;
    }
    if (got.status == proto::IoStatus::badFrame) {
      log(std::string("bad frame: ") + proto::frameErrorText(stream_->frameError()));
      refuse(ZEP_ST_PROTOCOL, std::string("bad frame: ") + proto::frameErrorText(stream_->frameError()));
      break;
    }
    if (got.status != proto::IoStatus::ok) {
      if (got.status == proto::IoStatus::timeout) log("idle, closing");
      if (got.status == proto::IoStatus::timeout)
        refuse(ZEP_ST_CONNECT, "idle for " + std::to_string(ctx_.settings.idleMs / 1000) + " s");
      if (got.status == proto::IoStatus::interrupted) log("server stopping, closing");
      if (got.status == proto::IoStatus::tls) log("TLS failure: " + stream_->tlsReason());
      break;
    }
    bool keep = dispatch(got.frame);
    proto::wipe(got.frame.payload);  // a login or a password object may be in it
    if (!keep) break;
    if (!loggedIn && sessionId_ != 0 && !ticket_.loggedIn()) {
      log("no room for another session, closing");
      refuse(ZEP_ST_REFUSED, "connection closed: zepd is serving as many sessions as it can; try again later");
      break;
    }
  }
  log(user_.empty() ? "closed" : "closed (user " + user_ + ")");
}

bool Connection::dispatch(const Frame& frame) {
  switch (frame.kind) {
    case proto::kTransportKind: {
      log("request transport-kind");
      proto::TransportKindReply answer{0, 0};
      answer.kind = ctx_.card.transportKind();
      return replyWith(frame.kind, answer);
    }
    case proto::kLogin: return onLogin(frame);
    case proto::kBye: return false;
    default: break;
  }
  if (sessionId_ == 0) {
    log("request before login, closing");
    return refuse(ZEP_ST_AUTH, "log in first");
  }
  switch (frame.kind) {
    case proto::kCommand: return onCommand(frame);
    case proto::kObjectGet: return onObjectGet(frame);
    case proto::kObjectSet: return onObjectSet(frame);
    case proto::kHostParam: return onHostParam(frame);
    case proto::kFileGet: return onFileGet(frame);
    case proto::kFilePut: return onFilePut(frame);
    default:
      log("unknown request kind " + std::to_string(frame.kind) + ", closing");
      return refuse(ZEP_ST_PROTOCOL, "unknown request");
  }
}

SessionLimits readLimits(CardPort& card) {
  auto number = [&card](int object) {
    std::string value;
    int fw = 0;
    if (card.objectGet(3, 13, object, 0, 64, value, fw) != 0 || fw != 0) return 0;
    return std::atoi(value.c_str());
  };
  return {number(3), number(4)};
}

// The entry when the password is its, compared in constant time; an
// unknown user costs the same comparison.
std::optional<UserEntry> checkPassword(UserDirectory& users, const std::string& user, std::string& password) {
  std::string digest = passwordDigest(password);
  proto::wipe(password);
  std::optional<UserEntry> entry = user.empty() ? std::nullopt : users.find(user);
  const std::string stored = entry && entry->digest.size() == digest.size() ? entry->digest : kNoDigest;
  const bool match = CRYPTO_memcmp(stored.data(), digest.data(), digest.size()) == 0;
  OPENSSL_cleanse(digest.data(), digest.size());
  return match ? entry : std::nullopt;
}

// Sends a login's refusal; a connection that has had its share of them is
// closed after the reply.
bool Connection::answerRefusal(int status, const std::string& text) {
  const bool sent = loginReply(status, text);
  if (++refusedLogins_ < kRefusedLoginsPerConnection) return sent;
  log("closing after " + std::to_string(kRefusedLoginsPerConnection) + " refused logins");
  return false;
}

bool Connection::refuseLogin(int status, const std::string& why, const std::string& reply) {
  log("login " + attemptedName() + " refused: " + why);
  record(CardPort::Event::loginRefused,
         "remote login of " + attemptedName() + " from " + address_ + " refused: " + why);
  return answerRefusal(status, reply);
}

// A login refused without a look at its password: the address or the user
// name is locked, or checks in hand fill its limit. Only the first refusal
// of a lock is written down; the lock's end counts the rest.
bool Connection::refuseUnchecked(const LoginGuard::Admission& admission) {
  const bool byName = admission.verdict == LoginGuard::Verdict::nameLocked;
  const std::string who = byName ? "logins of user " + attempted_ : "logins from " + address_;
  const std::string reply =
      admission.busy ? who + " are held back: too many at once, try again"
                     : who + " are locked for " + std::to_string(admission.seconds) + " s after repeated failures";
  if (!admission.first) return answerRefusal(ZEP_ST_LOCKED, reply);
  const std::string why =
      std::string(byName ? "user name" : "address") + (admission.busy ? " busy, too many logins at once" : " locked");
  return refuseLogin(ZEP_ST_LOCKED, why, reply);
}

void Connection::logLockouts(const std::vector<LoginGuard::Lockout>& ended) {
  for (const LoginGuard::Lockout& lockout : ended) {
    const std::string who = lockout.byName ? "of user " + clipped(lockout.key, kLoggedName) : "from " + lockout.key;
    const std::string text =
        "remote logins " + who + ": " + std::to_string(lockout.refused) + " refused unchecked while locked";
    logLine(text);
    record(CardPort::Event::loginRefused, text);
  }
}

// Why a login with a checked password was refused, for the logs; the
// client hears only "wrong user name or password" in either case.
std::string failureText(const std::optional<UserEntry>& entry, LoginGuard::Locked locked) {
  std::string why = entry ? "no login privilege (" + hex(entry->privilege) + ")" : "wrong password";
  if (locked.address) why += ", address now locked";
  if (locked.name) why += ", user name now locked for new addresses";
  return why;
}

bool Connection::onLogin(const Frame& frame) {
  auto request = proto::decode<proto::LoginRequest>(frame.payload);
  if (!request) return refuse(ZEP_ST_PROTOCOL, "malformed login");
  if (sessionId_ != 0) return refuse(ZEP_ST_PROTOCOL, "already logged in");
  attempted_ = request->user;
  // The check is reserved before it is made: checks of many connections at
  // once count against the limit together.
  LoginGuard::Admission admission = ctx_.guard.admit(address_, attempted_);
  logLockouts(admission.ended);
  if (!admission.attempt) {
    proto::wipe(request->password);
    return refuseUnchecked(admission);
  }
  std::optional<UserEntry> entry = checkPassword(ctx_.users, attempted_, request->password);
  // An entry without the login bit is refused as a wrong password is: same
  // status, same text, counted the same, so a refusal never tells that the
  // password was right.
  if (!entry || (entry->privilege & kPrivLogin) == 0) {
    const LoginGuard::Locked locked = admission.attempt->failed();
    return refuseLogin(ZEP_ST_AUTH, failureText(entry, locked),
                       "login refused for user " + attempted_ + ": wrong user name or password");
  }
  admission.attempt->succeeded();
  std::string refusal;
  SessionLimits limits;
  limits = readLimits(ctx_.card);
  // The session table keeps its own lock while it checks and adds; the
  // login's line goes to the card's log with the session's row, both in
  // before the reply.
  const int id = openSession(limits, (entry->privilege & kPrivUsers) != 0, refusal);
  if (id == 0) return refuseLogin(ZEP_ST_DENIED, refusal, "login refused: " + refusal);
  sessionId_ = id;
  ctx_.endings.add(id, fd_.get());
  user_ = attempted_;
  privilege_ = entry->privilege;
  log("login " + attemptedName() + " ok, session " + std::to_string(id) + ", privilege " + hex(privilege_));
  std::vector<proto::IdentityValue> identity;
  if (revision_ >= proto::kRevision2 && !ctx_.card.identity(identity)) identity.clear();
  return loginReply(0, {}, std::move(identity));
}

// At a limit, the sessions whose clients have left are ended first: their
// goodbye does not wait for that, so the next login may come before it.
int Connection::openSession(const SessionLimits& limits, bool administrator, std::string& refusal) {
  auto opened = [&](int) {
    ctx_.card.postEvent(CardPort::Event::login, "remote login of " + attemptedName() + " from " + address_);
  };
  const int id = ctx_.sessions.open(attempted_, address_, limits, administrator, refusal, opened);
  if (id != 0) return id;
  const std::int64_t deadline = std::min(proto::nowMs() + kSettleMs, ticket_.loginByMs());
  if (!ctx_.endings.settle(deadline)) return 0;
  return ctx_.sessions.open(attempted_, address_, limits, administrator, refusal, opened);
}

bool Connection::loginReply(int status, const std::string& text, std::vector<proto::IdentityValue> identity) {
  if (revision_ >= proto::kRevision2) {
    return replyWith(proto::kLogin,
                     proto::LoginReplyV2{status, status == 0 ? privilege_ : 0, text, std::move(identity)});
  }
  return replyWith(proto::kLogin, proto::LoginReply{status, status == 0 ? privilege_ : 0, text});
}

std::string Connection::deniedText(const Requirement& need, const std::string& what) const {
  return "ERROR: user " + user_ + " may not " + what + ": it needs the " + std::string(need.what) + " privilege (" +
         hex(need.bits) + "), the user has " + hex(privilege_) + "\n";
}

bool Connection::allowed(const Requirement& need, const std::string& what) {
  if ((privilege_ & need.bits) == need.bits) return true;
  log("denied " + what + " to " + user_);
  record(CardPort::Event::denied, "remote user " + user_ + " from " + address_ + " denied: " + what);
  return false;
}

bool Connection::onCommand(const Frame& frame) {
  auto request = proto::decode<proto::CommandRequest>(frame.payload);
  if (!request) return refuse(ZEP_ST_PROTOCOL, "malformed command request");
  const std::string word = firstWord(request->line);
  const CardPort::CommandNeed need = ctx_.card.commandNeed(request->line);
  if (!need.known) {
    // Nothing the card does not know is run: it answers as its firmware does.
    log("request command " + word + ": unknown, not run");
    return replyWith(frame.kind, proto::CommandReply{0, need.fwCode, need.reply});
  }
  const Requirement requirement = requirementOf(need.bits);
  if (!allowed(requirement, "run " + word)) {
    return replyWith(frame.kind,
                     proto::CommandReply{0, kFwPrivilegeDenied, deniedText(requirement, "run \"" + word + "\"")});
  }
  proto::CommandReply answer;
  answer.status = ctx_.card.command(request->type, request->line, request->replyCapacity, answer.reply, answer.fwCode);
  log("request command " + word + ": status " + std::to_string(answer.status) + ", firmware " +
      std::to_string(answer.fwCode));
  return replyWith(frame.kind, answer);
}

bool Connection::onObjectGet(const Frame& frame) {
  auto r = proto::decode<proto::ObjectGetRequest>(frame.payload);
  if (!r) return refuse(ZEP_ST_PROTOCOL, "malformed object request");
  proto::ObjectGetReply answer;
  answer.status =
      ctx_.card.objectGet(r->type, r->group, r->object, r->index, r->capacity, answer.value, answer.fwStatus);
  log("request object-get " + objectName(r->group, r->object, r->index) + ": status " + std::to_string(answer.status));
  return replyWith(frame.kind, answer);
}

bool Connection::onObjectSet(const Frame& frame) {
  auto r = proto::decode<proto::ObjectSetRequest>(frame.payload);
  if (!r) return refuse(ZEP_ST_PROTOCOL, "malformed object request");
  const std::string name = objectName(r->group, r->object, r->index);
  proto::ObjectSetReply answer;
  if (!allowed(objectSetRequirement(r->group), "set object " + name)) {
    answer.fwStatus = kFwPrivilegeDenied;
  } else {
    answer.status = ctx_.card.objectSet(r->type, r->group, r->object, r->index, r->value, answer.fwStatus);
  }
  proto::wipe(r->value);
  log("request object-set " + name + ": status " + std::to_string(answer.status) + ", firmware " +
      std::to_string(answer.fwStatus));
  return replyWith(frame.kind, answer);
}

bool Connection::onHostParam(const Frame& frame) {
  auto r = proto::decode<proto::HostParamRequest>(frame.payload);
  if (!r) return refuse(ZEP_ST_PROTOCOL, "malformed host parameter request");
  proto::StatusReply answer{ZEP_ST_DENIED};
  if (allowed(hostParamRequirement(), "set host parameters")) {
    answer.status = ctx_.card.hostParam(*r);
  }
  log("request host-param " + std::to_string(r->op) + ": status " + std::to_string(answer.status));
  return replyWith(frame.kind, answer);
}

proto::Received Connection::receiveBefore(std::int64_t deadlineMs) {
  const int left = proto::msLeft(deadlineMs);
  if (left <= 0) return {proto::IoStatus::timeout, {}};
  return stream_->receive(std::min(left, ctx_.settings.replyMs), &ctx_.stop);
}

bool Connection::onFileGet(const Frame& frame) {
  auto r = proto::decode<proto::FileRequest>(frame.payload);
  if (!r) return refuse(ZEP_ST_PROTOCOL, "malformed file request");
  const std::string name = loggedName(r->name);
  if (!allowed(requirementOf(ctx_.card.fileNeed(r->name, false)), "fetch file " + name)) {
    log("request file-get " + name + ": status " + std::to_string(ZEP_ST_DENIED));
    return reply(proto::kFileEnd, proto::encode(proto::StatusReply{ZEP_ST_DENIED}));
  }
  const std::int64_t deadline = proto::nowMs() + ctx_.settings.transferMs;
  std::string data;
  const int status = ctx_.card.getFile(r->type, r->name, data);
  if (status == 0) {
    for (std::size_t at = 0; at < data.size(); at += proto::kFileChunk) {
      const int left = proto::msLeft(deadline);
      if (ctx_.stop.load() != 0 || left <= 0) {
        log("file-get " + name + (left <= 0 ? " took too long, closing" : " broken off: server stopping"));
        return false;
      }
      std::size_t n = std::min(proto::kFileChunk, data.size() - at);
      proto::FileData piece{
          Bytes(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n))};
      if (!reply(proto::kFileData, proto::encode(piece), left)) return false;
    }
  }
  log("request file-get " + name + ": status " + std::to_string(status) + ", " + std::to_string(data.size()) +
      " bytes");
  return reply(proto::kFileEnd, proto::encode(proto::StatusReply{status}));
}

bool Connection::onFilePut(const Frame& frame) {
  auto r = proto::decode<proto::FileRequest>(frame.payload);
  if (!r) return refuse(ZEP_ST_PROTOCOL, "malformed file request");
  const std::string name = loggedName(r->name);
  const std::int64_t deadline = proto::nowMs() + ctx_.settings.transferMs;
  // Everything that can refuse the file is decided here, before its data.
  int status = ZEP_ST_OK;
  if (!allowed(requirementOf(ctx_.card.fileNeed(r->name, true)), "send file " + name)) {
    status = ZEP_ST_DENIED;
  } else if (r->size > ctx_.settings.maxUpload) {
    status = ZEP_ST_TOO_LARGE;
  } else {
    status = ctx_.card.checkPut(r->type, r->name, r->size);
  }
  if (status != ZEP_ST_OK) {
    log("request file-put " + name + ": status " + std::to_string(status) + ", refused before its data");
    if (!replyWith(proto::kFileEnd, proto::StatusReply{status})) return false;
    return skipTransfer(name, r->size, deadline);
  }
  std::string data;
  for (;;) {
    proto::Received got = receiveBefore(deadline);
    if (got.status != proto::IoStatus::ok) {
      log("file-put " + name +
          (got.status == proto::IoStatus::timeout       ? " took too long, closing"
           : got.status == proto::IoStatus::interrupted ? " broken off: server stopping"
                                                        : " broken off"));
      if (got.status == proto::IoStatus::timeout) return refuse(ZEP_ST_TIMEOUT, "file transfer took too long");
      return false;
    }
    if (got.frame.kind == proto::kFileEnd) break;
    auto chunk = got.frame.kind == proto::kFileData ? proto::decode<proto::FileData>(got.frame.payload) : std::nullopt;
    if (!chunk) return refuse(ZEP_ST_PROTOCOL, "malformed file transfer");
    if (data.size() + chunk->data.size() > r->size) return refuse(ZEP_ST_TOO_LARGE, "more file data than announced");
    data.append(chunk->data.begin(), chunk->data.end());
    if (ctx_.shape != nullptr && !ctx_.shape->afterFileData(chunk->data.size(), ctx_.stop)) return false;
  }
  status = ctx_.card.putFile(r->type, r->name, data);
  log("request file-put " + name + ": status " + std::to_string(status) + ", " + std::to_string(data.size()) +
      " bytes");
  return replyWith(proto::kFileEnd, proto::StatusReply{status});
}

bool Connection::skipTransfer(const std::string& name, std::uint32_t size, std::int64_t deadlineMs) {
  std::uint64_t seen = 0;
  for (;;) {
    proto::Received got = receiveBefore(deadlineMs);
    if (got.status != proto::IoStatus::ok) {
      log("refused file-put " + name +
          (got.status == proto::IoStatus::timeout       ? " not ended in time, closing"
           : got.status == proto::IoStatus::interrupted ? " broken off: server stopping"
                                                        : " broken off"));
      return false;
    }
    if (got.frame.kind == proto::kFileEnd) return true;
    auto chunk = got.frame.kind == proto::kFileData ? proto::decode<proto::FileData>(got.frame.payload) : std::nullopt;
    if (!chunk) return refuse(ZEP_ST_PROTOCOL, "malformed file transfer");
    seen += chunk->data.size();
    if (seen > size) return refuse(ZEP_ST_TOO_LARGE, "more file data than announced");
  }
}

bool Connection::reply(std::uint16_t kind, const Bytes& payload, int timeoutMs) {
  Bytes frame = proto::encodeFrame(kind, payload);
  if (ctx_.shape != nullptr && !ctx_.shape->beforeReply(kind == proto::kFileData, frame.size(), ctx_.stop)) {
    log("connection cut before a reply: a rehearsed network fault");
    return false;
  }
  const int wait = timeoutMs > 0 ? std::min(timeoutMs, ctx_.settings.replyMs) : ctx_.settings.replyMs;
  return stream_->send(frame, wait) == proto::IoStatus::ok;
}

bool Connection::refuse(int status, const std::string& text) {
  reply(proto::kError, proto::encode(proto::ErrorReply{status, text}));
  return false;
}

}  // namespace

void serveConnection(ServeContext& context, int fd, const std::string& peer, Ticket& ticket) {
  std::string address = peer.substr(0, peer.rfind(':'));
  Connection connection(context, fd, peer, address, ticket);
  connection.run();
}

}  // namespace zep::zepd
