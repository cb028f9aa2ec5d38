// SPDX-License-Identifier: Apache-2.0
#include "libzep/remote/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "libzep/remote/errors.h"
#include "libzep/remote/known_hosts.h"
#include "libzep/stats.h"
#include "proto/identity.h"
#include "proto/revision.h"
#include "proto/socket_bio.h"
#include "zep/libzep.h"

namespace zep::remote {
namespace {

// Whole seconds are printed without a fraction and others with one decimal: 5000 gives "5 s", 1500
// gives "1.5 s".
std::string seconds(int ms) {
  char text[32];
  if (ms % 1000 == 0) {
    std::snprintf(text, sizeof text, "%d s", ms / 1000);
  } else {
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
  }
  return text;
}

// A text of the card's, fit to be printed: control characters become '?'
// and it is cut to what a message line holds.
std::string printable(const std::string& text) {
  constexpr std::size_t kMost = 200;
  std::string out = text.substr(0, kMost);
  for (char& c : out) {
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there, count
    // as below 0x20 and turn every non-ASCII letter into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

// Tells address literals from names, because startTls() sends a server name and checks the
// certificate differently for the two. An IPv6 literal is recognised only without brackets, which
// is how Endpoint keeps it.
bool isIpAddress(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Turns the errno of the last address tried into a status. Refusal and timeout have statuses of
// their own, and every other errno becomes ZEP_ST_CONNECT with the system's text.
int connectFailure(int error, const Endpoint& endpoint, int timeoutMs) {
  switch (error) {
    case ECONNREFUSED: return fail(ZEP_ST_REFUSED, "connection refused by " + endpoint.label());
    case ETIMEDOUT: return fail(ZEP_ST_TIMEOUT, "no answer from " + endpoint.label() + " within " + seconds(timeoutMs));
    default: return fail(ZEP_ST_CONNECT, endpoint.label() + " unreachable: " + std::strerror(error));
  }
}

// Tries one resolved address; 0 and the socket, or the errno of the failure.
int tryConnect(const addrinfo* ai, int timeoutMs, int& fdOut) {
  // The socket is non-blocking so that connect() returns at once and poll() can apply the timeout.
  // The Fd owner closes it on every early return.
  common::Fd socketFd(socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
  const int fd = socketFd.get();
  if (fd < 0) return errno;
  // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is read after the
  // poll.
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  int n;
  do {
    n = poll(&p, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  // A poll that returns 0 ran out of time. One that returns more says only that the attempt has
  // ended, in success or failure, so SO_ERROR is asked which: it gives 0 for a connected socket.
  int error = n == 0 ? ETIMEDOUT : 0;
  if (n > 0) {
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  } else if (n < 0) {
    error = errno;
  }
  if (error != 0) return error;
  // One small frame each way per request: Nagle's wait for an ACK that
  // the peer delays would add 40 ms to every exchange.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Ownership passes to the caller here, and the Fd object no longer closes the descriptor.
  fdOut = socketFd.release();
  return 0;
}

}  // namespace

// The brackets keep the port apart from the colons of an IPv6 address: "::1" with port 5000 gives
// "[::1]:5000", while "card" gives "card:5000". Pins are looked up by this text, so a change of
// format would make known cards look new.
std::string Endpoint::label() const {
  const std::string port = ":" + std::to_string(this->port);
  return host.find(':') != std::string::npos ? "[" + host + "]" + port : host + port;
}

Connection::Connection(Endpoint endpoint, Settings settings, int fd)
    : endpoint_(std::move(endpoint)), settings_(std::move(settings)), fd_(fd) {}

// The closing alert is sent only after a finished handshake, as startTls() may have failed midway.
// The stream goes before the TLS object because it was built on a raw pointer to it, and fd_ is
// destroyed after both.
Connection::~Connection() {
  if (ssl_ && SSL_is_init_finished(ssl_.get())) SSL_shutdown(ssl_.get());
  stream_.reset();
  ssl_.reset();
}

int Connection::open(const Endpoint& endpoint, const Settings& settings, std::unique_ptr<Connection>& out) {
  // The tool reads a port that is not a number as 0, where no card can listen.
  if (endpoint.port == 0) {
    return fail(ZEP_ST_BAD_ARGUMENT, "invalid port 0 for " + endpoint.host +
                                         ": a card listens on 1 to 65535 (a port that is not a number reads as 0)");
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string port = std::to_string(endpoint.port);
  // getaddrinfo has error codes of its own, not errno values, hence gai_strerror for the text.
  if (int rc = getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &list); rc != 0) {
    return fail(ZEP_ST_CONNECT, "cannot resolve " + endpoint.host + ": " + gai_strerror(rc));
  }
  // Addresses are tried in the resolver's order until one connects, each with the full connect
  // timeout, so a name with two silent addresses takes twice as long to fail. When none connects,
  // the error of the last one is reported.
  int fd = -1, error = EHOSTUNREACH;
  for (const addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
    error = tryConnect(ai, settings.connectTimeoutMs, fd);
  }
  freeaddrinfo(list);
  if (fd < 0) return connectFailure(error, endpoint, settings.connectTimeoutMs);
  // From here the connection owns the socket, so a failed startTls() closes it when the pointer
  // goes out of scope. The caller's `out` is set only on full success.
  std::unique_ptr<Connection> connection(new Connection(endpoint, settings, fd));
  if (int rc = connection->startTls(); rc != 0) return rc;
  out = std::move(connection);
  return 0;
}

// Order matters here: verification is set on the context before the TLS object is made from it,
// the protocol revisions are offered before the handshake, and the stream and the agreed revision
// exist only after it.
int Connection::startTls() {
  const std::string& label = endpoint_.label();
  ctx_.reset(SSL_CTX_new(TLS_client_method()));
  if (!ctx_) return fail(ZEP_ST_TLS, "cannot set up TLS");
  SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_2_VERSION);
  SSL_CTX_set_read_ahead(ctx_.get(), 1);  // a record's header and body in one read
  // ZEP_INSECURE wins over a CA file: with both set, the file is not used and verifyIdentity()
  // only prints its warning.
  const bool useCa = !settings_.insecure && !settings_.caFile.empty();
  if (useCa) {
    // The certificates read when the settings were taken: the file is not opened again.
    if (addPemCertificates(settings_.caPem, SSL_CTX_get_cert_store(ctx_.get())) == 0) {
      return fail(ZEP_ST_TLS, "cannot read the CA file " + settings_.caFile + " named by ZEP_CA_FILE");
    }
    SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
  } else {
    // Checked against the pinned fingerprint once the handshake is done.
    SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_NONE, nullptr);
  }
  ssl_.reset(SSL_new(ctx_.get()));
  if (!ssl_ || !proto::attachQuietSocket(ssl_.get(), fd_.get())) return fail(ZEP_ST_TLS, "cannot set up TLS");
  if (!proto::offerRevisions(ssl_.get())) return fail(ZEP_ST_TLS, "cannot set up TLS");
  const bool ip = isIpAddress(endpoint_.host);
  // The server name extension carries host names only, so it is left out for an address literal.
  if (!ip) SSL_set_tlsext_host_name(ssl_.get(), endpoint_.host.c_str());
  // A chain that leads to the CA is not enough: the certificate must also name this host.
  // Addresses and names are matched against different certificate entries, hence the two calls.
  if (useCa) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_.get());
    if (ip) {
      X509_VERIFY_PARAM_set1_ip_asc(param, endpoint_.host.c_str());
    } else {
      X509_VERIFY_PARAM_set1_host(param, endpoint_.host.c_str(), 0);
    }
  }
  std::string reason;
  zep::lib::stats::count(zep::lib::stats::Counter::kTlsHandshake);
  proto::IoStatus status = proto::handshake(ssl_.get(), fd_.get(), false, settings_.connectTimeoutMs, reason);
  if (status == proto::IoStatus::timeout) {
    return fail(ZEP_ST_TIMEOUT, "no TLS answer from " + label + " within " + seconds(settings_.connectTimeoutMs));
  }
  if (status == proto::IoStatus::closed) return lost("closed by the card during the TLS handshake");
  if (status != proto::IoStatus::ok) {
    // A failed verification shows up as a general handshake failure, so the verify result is asked
    // first to give the user the actual reason. Without a CA file that result decides nothing, and
    // the handshake's own reason is used.
    long verify = SSL_get_verify_result(ssl_.get());
    if (useCa && verify != X509_V_OK) {
      return fail(ZEP_ST_TLS,
                  "certificate of " + label + " not trusted by ZEP_CA_FILE: " + X509_verify_cert_error_string(verify));
    }
    return fail(ZEP_ST_TLS, "TLS handshake with " + label + " failed: " + reason);
  }
  stream_ = std::make_unique<proto::FrameStream>(ssl_.get(), fd_.get());
  revision_ = proto::agreedRevision(ssl_.get());
  // With a CA file OpenSSL has checked the certificate during the handshake; otherwise the pin
  // check must pass before open() hands out the connection and a request can be sent.
  return useCa ? 0 : verifyIdentity();
}

int Connection::verifyIdentity() {
  const std::string& label = endpoint_.label();
  if (settings_.insecure) {
    std::fprintf(stderr, "WARNING: ZEP_INSECURE=1: the identity of %s is not verified\n", label.c_str());
    return 0;
  }
  // This call returns a reference of our own, which X509_free gives back once the fingerprint is
  // taken.
  X509* certificate = SSL_get1_peer_certificate(ssl_.get());
  if (certificate == nullptr) return fail(ZEP_ST_TLS, label + " sent no certificate");
  std::string fingerprint = fingerprintOf(certificate);
  X509_free(certificate);
  PinCheck check = checkPin(settings_.knownHosts, label, fingerprint);
  switch (check.result) {
    case Pin::matched: return 0;
    case Pin::added:
      std::fprintf(stderr, "NOTE: first connection to %s: its certificate %s is now pinned in %s\n", label.c_str(),
                   fingerprint.c_str(), settings_.knownHosts.c_str());
      return 0;
    case Pin::unsaved:
      // Before any credential goes out: a card whose identity cannot be kept
      // could be anyone's, this time and every time after.
      return fail(ZEP_ST_TLS, "certificate of " + label + " could not be pinned in " + settings_.knownHosts +
                                  "; not connecting to an unverified card (set ZEP_CA_FILE, or ZEP_INSECURE=1)");
    // A changed certificate is never re-pinned here: the connection fails until the user removes
    // the old line.
    case Pin::changed: break;
  }
  // Both fingerprints fit the tool's 255-character line; the way out goes
  // beside it.
  std::fprintf(stderr, "NOTE: if the new certificate of %s is expected, delete the %s line of %s\n", label.c_str(),
               label.c_str(), settings_.knownHosts.c_str());
  return fail(ZEP_ST_HOST_KEY, "certificate of " + label + " changed, now " + fingerprint + ", pinned " + check.pinned +
                                   " in " + settings_.knownHosts);
}

// Turns the result of a stream operation into a status, 0 for ok, so send() can return it
// directly. `during` completes the timeout text: "reply" gives "no reply from card:5000 within 10
// s". It needs stream_, so it is of use only after the handshake.
int Connection::ioFailure(proto::IoStatus status, const char* during) {
  const std::string& label = endpoint_.label();
  switch (status) {
    case proto::IoStatus::timeout:
      return fail(ZEP_ST_TIMEOUT,
                  std::string("no ") + during + " from " + label + " within " + seconds(settings_.replyTimeoutMs));
    case proto::IoStatus::closed:
    case proto::IoStatus::interrupted: return lost("closed by the card");
    case proto::IoStatus::tls: return fail(ZEP_ST_TLS, "TLS failure with " + label + ": " + stream_->tlsReason());
    case proto::IoStatus::badFrame:
      return fail(ZEP_ST_PROTOCOL, label + " sent a bad frame: " + proto::frameErrorText(stream_->frameError()));
    case proto::IoStatus::ok: break;
  }
  return 0;
}

int Connection::lost(const std::string& why) {
  return fail(ZEP_ST_CONNECT, "connection to " + endpoint_.label() + " lost: " + why);
}

// A card that ends a connection of its own accord may say why in an error
// frame of status ZEP_ST_CONNECT ("idle for 600 s"); other error frames
// carry the card's answer to the request.
int Connection::cardError(const proto::Frame& frame) {
  auto error = proto::decode<proto::ErrorReply>(frame.payload);
  // An error frame with status 0 is refused as malformed, since passing the 0 on would tell the
  // caller that the request had succeeded.
  if (!error || error->status == 0) return fail(ZEP_ST_PROTOCOL, endpoint_.label() + " sent a bad error message");
  if (error->status == ZEP_ST_CONNECT) return lost("closed by the card (" + printable(error->text) + ")");
  // The card's own status goes to the caller unchanged; its text is cleaned first because it ends
  // up on a terminal line.
  return fail(error->status, printable(error->text));
}

bool Connection::takeHello(const proto::Frame& frame) {
  // At most one hello is taken per connection, and none in revision 1. A second one returns false
  // and is then treated by the callers like any other frame.
  if (revision_ < proto::kRevision2 || helloKind_ != 0 || frame.kind != proto::kHello) return false;
  auto hello = proto::decode<proto::Hello>(frame.payload);
  // A kind of 0 cannot be accepted, because 0 in helloKind_ means that no hello has come yet.
  if (!hello || hello->transportKind == 0) return false;
  helloKind_ = hello->transportKind;
  return true;
}

// Reads what has already arrived before a request is written. A hello is taken and the loop looks
// again, an error frame becomes its status, and an awaited early reply is stored. Having nothing
// to read is the good case.
int Connection::checkStillOpen() {
  for (;;) {
    // Taken without a wait: not a round trip.
    proto::Received got = stream_->receivePending();
    switch (got.status) {
      case proto::IoStatus::timeout: return 0;  // nothing from the card, as it should be between requests
      case proto::IoStatus::ok:
        if (takeHello(got.frame)) continue;
        if (got.frame.kind == proto::kError) return cardError(got.frame);
        // Only one early reply is kept. It returns 0, not a failure, so the sender has to ask
        // hasEarlyReply() to learn that the rest of the request is pointless.
        if (earlyKind_ != 0 && got.frame.kind == earlyKind_ && !early_) {
          early_ = std::move(got.frame);
          return 0;
        }
        return fail(ZEP_ST_PROTOCOL, endpoint_.label() + " sent a message nobody asked for");
      default: return ioFailure(got.status, "reply");
    }
  }
}

int Connection::send(std::uint16_t kind, const proto::Bytes& payload) {
  // Tested before anything is written, so a request that is too large leaves the connection
  // usable.
  if (payload.size() > proto::kMaxPayload) return fail(ZEP_ST_TOO_LARGE, "request too large for the protocol");
  if (int rc = checkStillOpen(); rc != 0) return rc;
  proto::Bytes frame = proto::encodeFrame(kind, payload);
  proto::IoStatus status = stream_->send(frame, settings_.replyTimeoutMs);
  proto::wipe(frame);  // it may carry a password
  // Set after every attempt to send, so that the next frame waited for is counted as one round
  // trip, however many frames made up the request.
  inFlight_ = true;
  return ioFailure(status, "room to send");
}

// Call it before sending the parts of a long request. It drops an early reply left from before,
// and the expectation lasts until the next receive().
void Connection::expectEarlyReply(std::uint16_t kind) {
  earlyKind_ = kind;
  early_.reset();
}

int Connection::receive(proto::Frame& frame) {
  // The expectation ends with this call, whether or not a reply came early; a later frame of that
  // kind is then unasked for again.
  earlyKind_ = 0;
  if (early_) {
    if (inFlight_) zep::lib::stats::count(zep::lib::stats::Counter::kRoundTrip);
    inFlight_ = false;
    frame = std::move(*early_);
    early_.reset();
    return 0;
  }
  for (;;) {
    proto::Received got = stream_->receive(settings_.replyTimeoutMs);
    if (got.status != proto::IoStatus::ok) return ioFailure(got.status, "reply");
    // Counted once per wait: if a hello and then the reply arrive after one request, the hello
    // counts the round trip and clears the flag, and the reply adds nothing.
    if (inFlight_) zep::lib::stats::count(zep::lib::stats::Counter::kRoundTrip);
    inFlight_ = false;
    // Errors are looked at before the hello, so a card that turns the connection away at once
    // still has its reason reported.
    if (got.frame.kind == proto::kError) return cardError(got.frame);
    if (takeHello(got.frame)) continue;
    // In revision 2 the hello must precede every reply, and a frame that reaches this point
    // without one is a protocol failure.
    if (revision_ >= proto::kRevision2 && helloKind_ == 0) {
      return fail(ZEP_ST_PROTOCOL, endpoint_.label() + " did not begin with its hello");
    }
    frame = std::move(got.frame);
    return 0;
  }
}

// Returns at once when send() or receive() has already taken the hello. Any frame but a hello or
// an error fails here, so it must not be used while a reply is outstanding.
int Connection::awaitHello() {
  while (helloKind_ == 0) {
    proto::Received got = stream_->receive(settings_.replyTimeoutMs);
    if (got.status != proto::IoStatus::ok) return ioFailure(got.status, "reply");
    if (inFlight_) zep::lib::stats::count(zep::lib::stats::Counter::kRoundTrip);
    inFlight_ = false;
    if (got.frame.kind == proto::kError) return cardError(got.frame);
    if (!takeHello(got.frame)) return fail(ZEP_ST_PROTOCOL, endpoint_.label() + " did not begin with its hello");
  }
  return 0;
}

// In revision 2 this costs no request and often no wait, as the hello carries the kind. In
// revision 1 it is a full call. `kind` is set only when 0 is returned.
int Connection::transportKind(int& kind) {
  if (revision_ >= proto::kRevision2) {
    if (int rc = awaitHello(); rc != 0) return rc;
    kind = helloKind_;
    return 0;
  }
  proto::Frame reply;
  if (int rc = call(proto::kTransportKind, {}, reply); rc != 0) return rc;
  auto answer = proto::decode<proto::TransportKindReply>(reply.payload);
  if (!answer) return fail(ZEP_ST_PROTOCOL, endpoint_.label() + " sent a bad transport kind reply");
  if (answer->status != 0) return answer->status;
  kind = answer->kind;
  return 0;
}

// Replaces the earlier values. Objects that isIdentityObject() does not know are dropped, and of
// two values for the same group, object and index the first is kept, because the lookup already
// finds it.
void Connection::keepIdentity(std::vector<proto::IdentityValue> values) {
  identity_.clear();
  for (proto::IdentityValue& value : values) {
    if (proto::isIdentityObject({value.group, value.object, value.index}) &&
        identityValue(value.group, value.object, value.index) == nullptr) {
      identity_.push_back(std::move(value));
    }
  }
}

// The pointer leads into identity_, so it is good only until keepIdentity() or forgetIdentity() is
// next called. Null means the card gave no such value.
const proto::IdentityValue* Connection::identityValue(int group, int object, int index) const {
  for (const proto::IdentityValue& value : identity_) {
    if (value.group == group && value.object == object && value.index == index) return &value;
  }
  return nullptr;
}

int Connection::call(std::uint16_t kind, const proto::Bytes& payload, proto::Frame& reply) {
  if (int rc = send(kind, payload); rc != 0) return rc;
  if (int rc = receive(reply); rc != 0) return rc;
  // A reply has the kind of its request with the reply bit set; anything else means the two sides
  // are out of step.
  if (reply.kind != (kind | proto::kReplyBit)) {
    return fail(ZEP_ST_PROTOCOL, endpoint_.label() + " answered with an unexpected message");
  }
  return 0;
}

void Connection::bye() {
  proto::Bytes none;
  proto::Bytes frame = proto::encodeFrame(proto::kBye, none);
  // Leaving is best effort: a goodbye that cannot be sent within a second is dropped, and no error
  // is recorded.
  if (stream_->send(frame, 1000) != proto::IoStatus::ok) return;
  if (revision_ >= proto::kRevision2) return;
  // A card of revision 1 ends the session before it closes the connection:
  // waiting for that lets the next invocation log in at once under a
  // session limit.
  zep::lib::stats::count(zep::lib::stats::Counter::kRoundTrip);
  // Frames that still arrive are read and discarded; the loop ends when the card closes, stays
  // silent for a second or the stream fails.
  while (stream_->receive(1000).status == proto::IoStatus::ok) {
  }
}

}  // namespace zep::remote
