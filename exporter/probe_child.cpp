// SPDX-License-Identifier: Apache-2.0
#include "exporter/probe_child.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "exporter/card_link.h"
#include "exporter/collectors.h"
#include "exporter/probe_request.h"
#include "exporter/secret_file.h"
#include "zep/libzep.h"

namespace zep::exporter {
namespace {

// The controller type every caller of the library passes.
constexpr int kControllerType = 3;
// A firmware reply is at most 4 KiB; room to spare.
constexpr int kReplyCapacity = 16384;

// Serves one probe in a process of its own: reads the request from standard input, opens the
// library's connection, runs the collectors through a LibzepLink and prints the metrics. The order
// matters: a remote card needs tpConfigure before tpOpen, and tpClose comes after the last
// command. LibzepLink remembers the first library error, and if there was one no metrics are
// printed. fail() writes the "error: " line that the parent looks for in standard error.
class LibzepLink : public CardLink {
 public:
  explicit LibzepLink(LibzepInterface *lib) : lib_(lib) {}

  std::optional<std::string> command(const std::string &text) override {
    std::vector<char> reply(kReplyCapacity, '\0');
    int fwCode = 0;
    const int status = lib_->sendRecCmd(kControllerType, text.c_str(), reply.data(), kReplyCapacity, &fwCode);
    // A nonzero status means the library call failed: failed() records it and alive() is false
    // from then on. A nonzero fwCode costs only this one reply, and the link still counts as
    // alive.
    if (status != 0) return failed(status);
    if (fwCode != 0) return std::nullopt;
    // Ends the text inside the buffer even if the reply filled it, since the string is built up to
    // the first zero byte.
    reply.back() = '\0';
    return std::string(reply.data());
  }

  std::optional<std::string> object(int group, int object) override {
    char value[256] = "";
    int fwStatus = 0;
    const int status = lib_->objectIdGet(kControllerType, group, object, 0, value, sizeof value, &fwStatus);
    if (status != 0) return failed(status);
    if (fwStatus != 0) return std::nullopt;
    value[sizeof value - 1] = '\0';
    return std::string(value);
  }

  bool alive() const override { return status_ == 0; }
  int status() const { return status_; }

 private:
  std::optional<std::string> failed(int status) {
    // A later error does not replace the first, which is the one probeChildMain() reports.
    if (status_ == 0) status_ = status;
    return std::nullopt;
  }
  LibzepInterface *lib_;
  int status_ = 0;
};

int fail(const std::string &reason) {
  std::fprintf(stderr, "error: %s\n", reason.c_str());
  return 1;
}

// Falls back to the number, such as "status 7", when the library has no errorText or it leaves the
// text empty.
std::string libraryText(LibzepInterface *lib, int status) {
  char text[512] = "";
  if (lib->errorText != nullptr) lib->errorText(status, text, sizeof text);
  text[sizeof text - 1] = '\0';
  return text[0] != '\0' ? std::string(text) : "status " + std::to_string(status);
}

int configureRemote(LibzepInterface *lib, const ProbeRequest &request) {
  Secret password;
  std::string error;
  if (!readSecretFile(request.passwordFile, password, error)) return fail(error);
  // Starts zeroed, and the length check below refuses a value that would fill its whole field, so
  // each copied string keeps a terminating zero.
  TransportParams p{};
  p.controllerType = kControllerType;
  p.transportKind = ZEP_TRANSPORT_REMOTE_NEW;
  p.credentialKind = ZEP_CREDENTIAL_PASSWORD;
  p.port = request.port;
  if (request.host.size() >= sizeof p.address || request.user.size() >= sizeof p.userName ||
      password.text().size() >= sizeof p.password) {
    return fail("target, user or password too long");
  }
  std::memcpy(p.address, request.host.data(), request.host.size());
  std::memcpy(p.userName, request.user.data(), request.user.size());
  std::memcpy(p.password, password.text().data(), password.text().size());
  const int rc = lib->tpConfigure(&p);
  // Wipes the password whether or not tpConfigure succeeded. A plain memset here could be
  // optimised away, as p is not read again.
  explicit_bzero(p.password, sizeof p.password);
  return rc == 0 ? 0 : fail(libraryText(lib, rc));
}

}  // namespace

int probeChildMain() {
  // Reads to the end of input, so the child waits here until the parent closes its end of the
  // pipe.
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  const auto request = decodeRequest(input);
  if (!request) return fail("malformed probe request");
  LibzepInterface *lib = libzepGetInterface(LIBZEP_INTERFACE_MAGIC);
  if (lib == nullptr) return fail("cannot initialise the controller library");
  if (request->transport == TransportKind::remote) {
    if (int rc = configureRemote(lib, *request); rc != 0) return rc;
  }
  if (int rc = lib->tpOpen(); rc != 0) return fail(libraryText(lib, rc));
  LibzepLink link(lib);
  // These views point into request->collectors, so request must outlive the run.
  std::vector<std::string_view> names(request->collectors.begin(), request->collectors.end());
  Exposition out;
  runCollectors(link, names, out);
  const int status = link.status();
  const std::string reason = status != 0 ? libraryText(lib, status) : "";
  lib->tpClose();
  // Metrics gathered before the link failed are dropped, so a partial set does not pass for a full
  // answer.
  if (status != 0) return fail(reason);
  const std::string text = out.text();
  std::fwrite(text.data(), 1, text.size(), stdout);
  // fwrite may only have filled the stdio buffer; a write error that shows up at the flush still
  // becomes exit code 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace zep::exporter
