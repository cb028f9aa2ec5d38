// SPDX-License-Identifier: Apache-2.0
#include "libzep/remote/transport.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "common/bounded_copy.h"
#include "common/safe_file.h"

#include "libzep/remote/connection.h"
#include "libzep/remote/errors.h"
#include "libzep/remote/known_hosts.h"
#include "libzep/remote/refusals.h"
#include "libzep/remote/settings.h"
#include "libzep/stats.h"
#include "proto/messages.h"
#include "proto/revision.h"

namespace zep::remote {
namespace {

using proto::Bytes;
using proto::Frame;

struct Session {
  bool configured = false;
  Endpoint endpoint;
  int transportKind = 0;
  bool hasCredentials = false;
  std::string user;
  std::string password;
  std::unique_ptr<Connection> connection;
  bool loggedIn = false;
  std::uint32_t privilege = 0;  // the login's mask, as the card gave it
  int offeredKind = 0;          // what the card answered on this connection; 0: not asked
  // The fingerprint of the certificate in the last "sslcert" put on this
  // connection: the card presents it once "sslcertdownload -t 1" installs it.
  std::string uploadedCertificate;
};

Session g_session;

// The session of a transport closed right after the card offered another
// kind than the configured one: the invocation reopens it with that kind at
// once, and then goes on over the same connection and login.
Session g_kept;

// The usual spelling of an IPv6 address ("0::1" is "::1"), so that every
// spelling of one card shares its pin; empty when `text` is not one.
std::string canonicalIpv6(const std::string& text) {
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &list) != 0) return {};
  char host[NI_MAXHOST] = "";
  const int rc = getnameinfo(list->ai_addr, list->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
  freeaddrinfo(list);
  return rc == 0 ? host : "";
}

// "host", "host:port", "[v6]" or "[v6]:port"; false for a port that is not
// 0 to 65535 or brackets around anything but an IPv6 address.
bool parseHost(const char* text, Endpoint& out, bool& hasPort) {
  std::string host = text;
  hasPort = false;
  std::size_t colon = host.find(':');
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string::npos) return false;
    const std::string literal = canonicalIpv6(host.substr(1, close - 1));
    if (literal.empty()) return false;
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    host = literal + rest;
    colon = rest.empty() ? std::string::npos : literal.size();
  }
  if (colon != std::string::npos) {
    std::string port = host.substr(colon + 1);
    host.resize(colon);
    char* end = nullptr;
    long number = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || number < 0 || number > 65535) return false;
    out.port = static_cast<int>(number);
    hasPort = true;
  }
  if (host.empty()) return false;
  out.host = host;
  return true;
}

void endSession(Session& session) {
  if (session.connection) session.connection->bye();
  session.connection.reset();
  session.loggedIn = false;
}

void dropConnection() { endSession(g_session); }

void forget(Session& session) {
  endSession(session);
  proto::wipe(session.password);
  proto::wipe(session.user);
  session = Session{};
}

// A kept session that no reopen took over ends as the invocation would
// have: goodbye to the card, then the invocation's counts.
void dropKept() {
  if (!g_kept.configured) return;
  forget(g_kept);
  zep::lib::stats::report();
}

// Registered when a session is first kept: OpenSSL has registered its own
// exit handler by then, so this one runs before OpenSSL is torn down.
void dropKeptAtExit() { dropKept(); }

bool takesOver(const Session& kept, const TransportParams& p, const Endpoint& endpoint) {
  const std::string_view user(p.userName, strnlen(p.userName, sizeof p.userName));
  const std::string_view password(p.password, strnlen(p.password, sizeof p.password));
  return kept.configured && kept.connection && kept.endpoint == endpoint && p.transportKind == kept.offeredKind &&
         kept.hasCredentials == (p.credentialKind == ZEP_CREDENTIAL_PASSWORD) && kept.user == user &&
         kept.password == password;
}

// A transport failure ends the connection, since what the card did with
// the request is then unknown; the next request connects again.
int lose(int rc) {
  g_session.connection.reset();
  g_session.loggedIn = false;
  return rc;
}

// A reply that breaks the protocol: what else the card sent, or will send,
// for the request is unknown, so the connection goes with it rather than
// leave a frame for the next request to take as its answer.
int broken(const std::string& why) { return lose(fail(ZEP_ST_PROTOCOL, why)); }

int sessionCall(std::uint16_t kind, const Bytes& payload, Frame& reply) {
  // Only object reads leave the card as the login found it: anything else
  // (a command, a write, a file) may change what the copy holds.
  if (kind != proto::kObjectGet && kind != proto::kLogin) g_session.connection->forgetIdentity();
  int rc = g_session.connection->call(kind, payload, reply);
  return rc != 0 ? lose(rc) : 0;
}

int ensureConnected() {
  if (!g_session.configured) return fail(ZEP_ST_NOT_CONFIGURED, "no remote controller configured");
  if (g_session.connection) return 0;
  Settings settings;
  if (int rc = settingsFromEnvironment(settings); rc != 0) return rc;
  return Connection::open(g_session.endpoint, settings, g_session.connection);
}

int login() {
  if (!g_session.hasCredentials) {
    return fail(ZEP_ST_AUTH, "no user name and password given for " + g_session.endpoint.label());
  }
  proto::LoginRequest request{g_session.transportKind, g_session.user, g_session.password};
  Bytes payload = proto::encode(request);
  proto::wipe(request.password);
  Frame reply;
  zep::lib::stats::count(zep::lib::stats::Counter::kLogin);
  int rc = sessionCall(proto::kLogin, payload, reply);
  proto::wipe(payload);
  if (rc != 0) return rc;
  Connection& connection = *g_session.connection;
  std::optional<proto::LoginReplyV2> answer;
  if (connection.revision() >= proto::kRevision2) {
    answer = proto::decode<proto::LoginReplyV2>(reply.payload);
  } else if (auto old = proto::decode<proto::LoginReply>(reply.payload)) {
    answer = proto::LoginReplyV2{old->status, old->privilege, std::move(old->text), {}};
  }
  if (!answer) return broken(g_session.endpoint.label() + " sent a bad login reply");
  if (answer->status != 0) {
    dropConnection();
    return fail(answer->status, answer->text);
  }
  connection.keepIdentity(std::move(answer->identity));
  g_session.loggedIn = true;
  g_session.privilege = answer->privilege;
  return 0;
}

// For the words of a refusal for want of privilege, which errorText gives
// for its status until the next request.
Login currentLogin() { return {g_session.user, g_session.privilege}; }

int ensureSession() {
  if (int rc = ensureConnected(); rc != 0) return rc;
  return g_session.loggedIn ? 0 : login();
}

int askKind(Connection& connection, int* kind) { return connection.transportKind(*kind); }

template <class Reply>
int request(std::uint16_t kind, const Bytes& payload, Reply& out) {
  if (int rc = ensureSession(); rc != 0) return rc;
  Frame reply;
  if (int rc = sessionCall(kind, payload, reply); rc != 0) return rc;
  auto answer = proto::decode<Reply>(reply.payload);
  if (!answer) return broken(g_session.endpoint.label() + " sent a malformed reply");
  out = std::move(*answer);
  return 0;
}

int hostParam(proto::HostParamOp op, int type, std::int32_t a, std::int32_t b, const char* text) {
  proto::StatusReply reply;
  proto::HostParamRequest call{op, type, a, b, text != nullptr ? text : ""};
  if (int rc = request(proto::kHostParam, proto::encode(call), reply); rc != 0) return rc;
  if (reply.status == ZEP_ST_DENIED) return fail(ZEP_ST_DENIED, hostParamRefusal(currentLogin()));
  return reply.status;
}

// Whether `line` has the card install the server certificate just put:
// "sslcertdownload" with no type, or type 1 (read as the card reads it).
bool installsServerCertificate(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  if (!(words >> word) || word != "sslcertdownload") return false;
  std::string type = "1";
  while (words >> word) {
    if (word == "-t") {
      if (!(words >> type)) return false;
    } else if (word.compare(0, 2, "-t") == 0) {
      type = word.substr(2);
    }
  }
  return std::strtol(type.c_str(), nullptr, 0) == 1;
}

// The user has just installed, over a connection whose card was verified
// by its pin, the certificate the card presents from now on: it becomes the
// pin, so the next invocation does not take it for an impostor.
void pinInstalledCertificate() {
  Session& session = g_session;
  if (session.uploadedCertificate.empty() || !session.connection || !session.connection->verifiedByPin()) return;
  const std::string label = session.endpoint.label();
  const std::string& file = session.connection->knownHosts();
  if (replacePin(file, label, session.uploadedCertificate)) {
    std::fprintf(stderr, "NOTE: the certificate installed on %s (%s) is now its pin in %s\n", label.c_str(),
                 session.uploadedCertificate.c_str(), file.c_str());
  } else {
    std::fprintf(stderr, "WARNING: the certificate installed on %s (%s) could not be pinned in %s\n", label.c_str(),
                 session.uploadedCertificate.c_str(), file.c_str());
  }
  session.uploadedCertificate.clear();
}

}  // namespace

bool configured() { return g_session.configured; }

int configure(const TransportParams* p) {
  if (p == nullptr) return fail(ZEP_ST_BAD_ARGUMENT, "no transport parameters");
  forget(g_session);
  clearError();
  Endpoint endpoint;
  bool hasPort = false;
  std::string address(p->address, strnlen(p->address, sizeof p->address));
  if (!parseHost(address.c_str(), endpoint, hasPort)) {
    return fail(ZEP_ST_BAD_ARGUMENT, "invalid remote controller address \"" + address + "\"");
  }
  if (!hasPort) endpoint.port = p->port >= 0 && p->port <= 65535 ? p->port : proto::kDefaultPort;
  if (takesOver(g_kept, *p, endpoint)) {
    g_session.connection = std::move(g_kept.connection);
    g_session.loggedIn = g_kept.loggedIn;
    g_session.privilege = g_kept.privilege;
    g_session.offeredKind = g_kept.offeredKind;
    forget(g_kept);
  } else {
    dropKept();
  }
  g_session.configured = true;
  g_session.endpoint = endpoint;
  g_session.transportKind = p->transportKind;
  g_session.hasCredentials = p->credentialKind == ZEP_CREDENTIAL_PASSWORD;
  g_session.user.assign(p->userName, strnlen(p->userName, sizeof p->userName));
  g_session.password.assign(p->password, strnlen(p->password, sizeof p->password));
  return 0;
}

int open() { return g_session.configured ? 0 : fail(ZEP_ST_NOT_CONFIGURED, "no remote controller configured"); }

int close() {
  dropKept();
  forget(g_session);
  clearError();
  return 0;
}

bool closeForReopen() {
  const bool keep =
      g_session.connection && g_session.offeredKind != 0 && g_session.offeredKind != g_session.transportKind;
  if (!keep) {
    close();
    return false;
  }
  dropKept();
  static const bool registered = std::atexit(dropKeptAtExit) == 0;
  (void)registered;
  g_kept = std::move(g_session);
  g_session = Session{};
  clearError();
  return true;
}

int getTransportType(const char* host, int* kind) {
  if (host == nullptr || kind == nullptr) return fail(ZEP_ST_BAD_ARGUMENT, "no remote controller address");
  Endpoint endpoint;
  bool hasPort = false;
  if (!parseHost(host, endpoint, hasPort)) {
    return fail(ZEP_ST_BAD_ARGUMENT, std::string("invalid remote controller address \"") + host + "\"");
  }
  const bool ours = g_session.configured && endpoint.host == g_session.endpoint.host &&
                    (!hasPort || endpoint.port == g_session.endpoint.port);
  if (!ours) {
    // The host's question before any invocation: a connection of its own,
    // no login.
    std::unique_ptr<Connection> connection;
    Settings settings;
    if (int rc = settingsFromEnvironment(settings); rc != 0) return rc;
    if (int rc = Connection::open(endpoint, settings, connection); rc != 0) return rc;
    int rc = askKind(*connection, kind);
    connection->bye();
    return rc;
  }
  if (int rc = ensureConnected(); rc != 0) return rc;
  // Logging in here lets a refused login be told apart in the invocation's
  // own message rather than as a failed first request. In revision 2 the
  // login goes out first, and the card's hello comes back with its reply.
  const bool loginFirst = g_session.connection->revision() >= proto::kRevision2;
  if (loginFirst && !g_session.loggedIn && g_session.hasCredentials) {
    if (int rc = login(); rc != 0) return rc;
  }
  if (int rc = askKind(*g_session.connection, kind); rc != 0) return lose(rc);
  g_session.offeredKind = *kind;
  return g_session.loggedIn || !g_session.hasCredentials ? 0 : login();
}

int sendRecCmd(int type, const char* command, char* reply, int replySize, int* fwCode) {
  if (command == nullptr) return fail(ZEP_ST_BAD_ARGUMENT, "no command line");
  clearError(ZEP_FW_DENIED);
  proto::CommandReply answer;
  proto::CommandRequest call{type, replySize, command};
  if (int rc = request(proto::kCommand, proto::encode(call), answer); rc != 0) return rc;
  zep::common::boundedCopy(answer.reply, reply, replySize);
  if (fwCode != nullptr) *fwCode = answer.fwCode;
  // Callers that report the code through errorText (config's setoid) get
  // the card's own words for it.
  if (answer.status == 0 && answer.fwCode == ZEP_FW_DENIED) {
    if (const std::string why = commandRefusal(answer.reply); !why.empty()) fail(ZEP_FW_DENIED, why);
  }
  if (answer.status == 0 && answer.fwCode == 0 && installsServerCertificate(command)) pinInstalledCertificate();
  return answer.status;
}

int objectIdGet(int type, int groupId, int objectId, int index, char* buf, int bufSize, int* fwStatus) {
  proto::ObjectGetReply answer;
  if (int rc = ensureSession(); rc != 0) return rc;
  // An identity value from this connection's login: the card's answer at
  // that moment, which no request since can have changed.
  if (const proto::IdentityValue* kept = g_session.connection->identityValue(groupId, objectId, index)) {
    zep::lib::stats::count(zep::lib::stats::Counter::kCachedRead);
    zep::common::boundedCopy(kept->value, buf, bufSize);
    if (fwStatus != nullptr) *fwStatus = kept->fwStatus;
    return kept->status;
  }
  proto::ObjectGetRequest call{type, groupId, objectId, index, bufSize};
  if (int rc = request(proto::kObjectGet, proto::encode(call), answer); rc != 0) return rc;
  zep::common::boundedCopy(answer.value, buf, bufSize);
  if (fwStatus != nullptr) *fwStatus = answer.fwStatus;
  return answer.status;
}

int objectIdSet(int type, int groupId, int objectId, int index, const char* value, int* fwStatus) {
  proto::ObjectSetReply answer;
  proto::ObjectSetRequest call{type, groupId, objectId, index, value != nullptr ? value : ""};
  Bytes payload = proto::encode(call);
  proto::wipe(call.value);  // a password digest travels this way
  clearError(ZEP_FW_DENIED);
  int rc = request(proto::kObjectSet, payload, answer);
  proto::wipe(payload);
  if (rc != 0) return rc;
  if (fwStatus != nullptr) *fwStatus = answer.fwStatus;
  if (answer.status == 0 && answer.fwStatus == ZEP_FW_DENIED) {
    fail(ZEP_FW_DENIED, objectSetRefusal(currentLogin(), groupId, objectId, index));
  }
  return answer.status;
}

int setTimeOnCard(int type, std::int32_t utcTime, std::int32_t offset) {
  return hostParam(proto::kSetTime, type, utcTime, offset, nullptr);
}
int setHostnameOnCard(int type, const char* name) { return hostParam(proto::kSetHostname, type, 0, 0, name); }
int setOsNameOnCard(int type, const char* name) { return hostParam(proto::kSetOsName, type, 0, 0, name); }
int setOsTypeOnCard(int type, std::uint32_t osType) {
  return hostParam(proto::kSetOsType, type, static_cast<std::int32_t>(osType), 0, nullptr);
}

int getFile(int type, const char* localPath, const char* controllerFile) {
  if (localPath == nullptr || controllerFile == nullptr) return fail(ZEP_ST_BAD_ARGUMENT, "no file name");
  if (int rc = ensureSession(); rc != 0) return rc;
  Connection& connection = *g_session.connection;
  connection.forgetIdentity();
  if (int rc = connection.send(proto::kFileGet, proto::encode(proto::FileRequest{type, controllerFile, 0})); rc != 0) {
    return lose(rc);
  }
  // The card answers first, as the local card does: the local file is
  // looked at only once the card sends the file. The download goes to a
  // temporary file that replaces the local file when all of it has come;
  // any failure leaves the old file.
  std::optional<zep::common::Replacement> out;
  bool written = true;
  auto write = [&](std::string_view bytes) {
    if (!out && written) {
      if (auto begun = zep::common::Replacement::begin(localPath)) out.emplace(std::move(*begun));
      written = out.has_value();
    }
    written = written && out->write(bytes);
  };
  const std::string cannotWrite = std::string("cannot write ") + localPath;
  for (;;) {
    Frame frame;
    if (int rc = connection.receive(frame); rc != 0) return lose(rc);
    if (frame.kind == proto::kFileData) {
      auto chunk = proto::decode<proto::FileData>(frame.payload);
      if (!chunk) return broken("bad file data from " + connection.endpoint().label());
      // A failed write still takes the rest of the transfer off the connection.
      write(std::string_view(reinterpret_cast<const char*>(chunk->data.data()), chunk->data.size()));
      continue;
    }
    auto end = proto::decode<proto::StatusReply>(frame.payload);
    if (frame.kind != proto::kFileEnd || !end) {
      return broken("bad file transfer from " + connection.endpoint().label());
    }
    if (end->status == ZEP_ST_DENIED) return fail(ZEP_ST_DENIED, fileRefusal(currentLogin(), controllerFile, false));
    if (end->status != 0) return end->status;
    write({});  // an empty file is a file too
    if (!written || !out->commit()) return fail(ZEP_ST_IO, cannotWrite);
    return 0;
  }
}

int putFile(int type, const char* localPath, const char* controllerFile) {
  if (localPath == nullptr || controllerFile == nullptr) return fail(ZEP_ST_BAD_ARGUMENT, "no file name");
  // A regular file only: a FIFO or a device would block or never end.
  zep::common::Fd in(zep::common::openForReading(localPath));
  struct stat st {};
  if (!in.ok() || fstat(in.get(), &st) != 0) return fail(ZEP_ST_IO, std::string("cannot read ") + localPath);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > 0xffffffffu) return fail(ZEP_ST_TOO_LARGE, std::string(localPath) + " is too large to send");
  if (int rc = ensureSession(); rc != 0) return rc;
  Connection& connection = *g_session.connection;
  connection.forgetIdentity();
  proto::FileRequest head{type, controllerFile, static_cast<std::uint32_t>(size)};
  if (int rc = connection.send(proto::kFilePut, proto::encode(head)); rc != 0) return lose(rc);
  // A put the card refuses at its header is answered at once; the data
  // then stops, and the end frame closes the transfer for the card.
  connection.expectEarlyReply(proto::kFileEnd | proto::kReplyBit);
  proto::FileData chunk;
  chunk.data.resize(proto::kFileChunk);
  // A certificate is kept to learn its fingerprint (the card takes at most
  // 1 MiB under that name).
  const bool certificate = std::string_view(controllerFile) == "sslcert" && size <= (1u << 20);
  std::string sent;
  while (!connection.hasEarlyReply()) {
    const ssize_t n = read(in.get(), chunk.data.data(), proto::kFileChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (certificate && sent.size() + static_cast<std::size_t>(n) <= (1u << 20))
      sent.append(reinterpret_cast<const char*>(chunk.data.data()), static_cast<std::size_t>(n));
    proto::FileData piece{Bytes(chunk.data.begin(), chunk.data.begin() + n)};
    if (int rc = connection.send(proto::kFileData, proto::encode(piece)); rc != 0) return lose(rc);
  }
  Frame reply;
  if (int rc = connection.call(proto::kFileEnd, proto::encode(proto::StatusReply{0}), reply); rc != 0) return lose(rc);
  auto end = proto::decode<proto::StatusReply>(reply.payload);
  if (!end) return broken("bad file transfer reply from " + connection.endpoint().label());
  if (end->status == ZEP_ST_DENIED) return fail(ZEP_ST_DENIED, fileRefusal(currentLogin(), controllerFile, true));
  if (certificate && end->status == 0) g_session.uploadedCertificate = fingerprintOfData(sent);
  return end->status;
}

}  // namespace zep::remote
