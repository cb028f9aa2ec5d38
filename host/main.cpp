// SPDX-License-Identifier: Apache-2.0
// zepctl: loads the tool's extension and runs one invocation through it.
#include <dlfcn.h>
#include <strings.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "host_usage.h"
#include "json/run.h"
#include "password_source.h"
#include "zep/zepctlxt.h"

namespace {

constexpr const char *kExtension = "libzepctlxt4.so.6";

int fail(const char *what, const char *detail) {
  std::fprintf(stderr, "zepctl: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  return 127;
}

// An exit status has 8 bits: results outside 0-255 must never read as success.
int exitStatus(int result) { return (result >= 0 && result <= 255) ? result : SPADM_FAILURE; }

// The local card is root's: the extension refuses anyone else, in its own
// fixed words on standard output. This says what to do instead.
void hintForLocalUse(int argc, char **argv, const zep::host::CredentialOptions &seen, int status) {
  const bool version = argc >= 2 && strcasecmp(argv[1], "version") == 0;
  if (status != SPADM_FAILURE || seen.remote || version || geteuid() == 0) return;
  std::fputs("zepctl: the local card needs root: run zepctl as root, or reach a card over the network with -r\n",
             stderr);
}

// Standard output is the tool's contract: a lost write must not exit 0.
int flushed(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "zepctl: error writing standard output: %s\n", std::strerror(errno));
    if (status == 0) status = 1;
  }
  return status;
}

// The extension's refusal of -r without a password names -p and -i only.
void passwordHint() {
  std::fputs(
      "zepctl: with -r and -u, the password may also come from the private file named by "
      "ZEPCTL_PASSWORD_FILE, or from ZEPCTL_PASSWORD\n",
      stderr);
}

}  // namespace

int main(int argc, char **argv) {
  // Any invocation may hold a password: from -p, the environment, a password
  // file or a prompt, read here or by the extension. A process that is not
  // dumpable leaves no core dump, and its memory can be read through /proc
  // or ptrace by root only.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const zep::host::HostAnswer answer = zep::host::hostAnswerFor(argc, argv);
  if (answer == zep::host::HostAnswer::Help) {
    zep::host::printUsage();
    return flushed(0);
  }
  if (answer == zep::host::HostAnswer::Version) zep::host::printHostVersion();

  void *handle = dlopen(kExtension, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fail("cannot load the extension", dlerror());

  using GetInterface = const ZepctlxtInterface *(*)(int);
  auto getInterface = reinterpret_cast<GetInterface>(dlsym(handle, "zepctlxtGetInterface"));
  if (getInterface == nullptr) return fail("the extension has no interface entry", kExtension);

  const ZepctlxtInterface *xt = getInterface(ZEPCTLXT_INTERFACE_MAGIC);
  if (xt == nullptr || xt->version != ZEPCTLXT_INTERFACE_VERSION ||
      xt->size != static_cast<int32_t>(sizeof(ZepctlxtInterface)) || xt->pfnExecute == nullptr) {
    return fail("the extension's interface does not match this host", kExtension);
  }

  if (answer == zep::host::HostAnswer::Version) {
    // The extension's own version, through its version shortcut: no option
    // is read and no card is reached.
    static char version[] = "version";
    char *words[] = {argv[0], version, nullptr};
    return flushed(exitStatus(xt->pfnExecute(2, words)));
  }

  // A remote login named with -u and no password on the command line may take
  // it from the environment or a private file; it reaches the extension as a
  // -p option added in memory only.
  std::vector<char *> args(argv, argv + argc);
  const bool json = zep::json::takeJsonOption(args);  // the host's own option: docs/json.md
  std::string password;
  zep::host::CredentialOptions seen = zep::host::scanCredentialOptions(static_cast<int>(args.size()), args.data());
  if (seen.remote && seen.user && !seen.password && !seen.typed) {
    std::string error;
    if (!zep::host::passwordFromEnvironment(password, error)) {
      std::fprintf(stderr, "zepctl: %s\n", error.c_str());
      return SPADM_FAILURE;
    }
    if (!password.empty()) {
      static char option[] = "-p";
      args.insert(args.begin() + 1, {option, password.data()});
    }
  }
  args.push_back(nullptr);

  int status = json ? zep::json::runJson(xt->pfnExecute, args)
                    : exitStatus(xt->pfnExecute(static_cast<int>(args.size()) - 1, args.data()));
  if (!password.empty()) explicit_bzero(password.data(), password.size());
  hintForLocalUse(argc, argv, seen, status);
  status = flushed(status);
  if (status == SPADM_FAILURE && seen.remote && !seen.password && !seen.typed && password.empty()) passwordHint();
  return status;
}
