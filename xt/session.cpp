// SPDX-License-Identifier: Apache-2.0
// One invocation: global options, credentials, transport, platform detection,
// debug log and dispatch, with the same end steps on every path.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/guarded.h"
#include "runtime/report.h"
#include "xt/credentials.h"
#include "xt/session_state.h"
#include "xt/session_steps.h"
#include "zep/zepctl_global_options.h"
#include "zep/zepctlxt.h"

namespace {

constexpr const char *kOptions = zep::kGlobalOptionLetters.data();

void resetGlobals() {
  g_tp_tout = 10;
  g_verbo = 3;
  g_log = 0;
  g_fp = nullptr;
  g_bRemote = 0;
  std::snprintf(g_logfile, sizeof g_logfile, "%s", "zepctl.log");
}

void initParams(TransportParams &p) {
  std::memset(&p, 0, sizeof p);
  p.controllerType = SPADM_CONTROLLER_TYPE;
  p.transportKind = ZEP_TRANSPORT_LOCAL;
  p.credentialKind = ZEP_CREDENTIAL_NONE;
  p.port = -1;
  std::snprintf(p.userName, sizeof p.userName, "%s", "zepctluser");
}

void error(const char *text) { spadm_msg(SPADM_MSG_ERR, text); }

// Builds an option error in msg with "zepctl" as its %s and prints it.
[[nodiscard]] int optionError(zep::runtime::HeadedForm form) {
  return zep::runtime::reportHeadedIn(msg, sizeof msg, form, "zepctl");
}

struct Options {
  bool u = false, p = false, i = false, r = false;
};

// Where the address of an -r argument ends: at the first ':', except that a
// bracketed IPv6 address ("[::1]" or "[::1]:5876") is taken whole with its
// brackets, so that its own colons are not read as the port's.
const char *addressEnd(const char *arg) {
  if (arg[0] == '[') {
    const char *close = std::strchr(arg, ']');
    if (close != nullptr && (close[1] == '\0' || close[1] == ':')) return close + 1;
  }
  const char *colon = std::strchr(arg, ':');
  return colon != nullptr ? colon : arg + std::strlen(arg);
}

// Reads "address[:port]" into the parameters; returns 0 or an error's 255.
[[nodiscard]] int parseRemote(const char *arg, TransportParams &p) {
  static_assert(sizeof p.address == SPADM_ADDRESS_MAX + 1);
  g_bRemote = 1;
  if (std::strlen(arg) > SPADM_ADDRESS_MAX) return optionError("%s:ERROR: -r argument too long\n");
  const char *end = addressEnd(arg);
  const char *colon = *end == ':' ? end : nullptr;
  size_t hostLength = static_cast<size_t>(end - arg);
  std::memset(p.address, 0, sizeof p.address);
  std::memcpy(p.address, arg, hostLength);
  // The last -r counts whole: without a port it names none, whatever an
  // earlier one said.
  p.port = -1;
  if (colon == nullptr) return 0;
  const char *portText = colon + 1;
  if (*portText == '\0') return optionError("%s:ERROR: -r port number invalid\n");
  long port = std::strtol(portText, nullptr, 10);
  if (port < 0 || port > 65535) return optionError("%s:ERROR: -r port number invalid\n");
  p.port = static_cast<int32_t>(port);
  return 0;
}

// Scans the global options; returns 0 to go on, else the invocation's result.
[[nodiscard]] int scanOptions(int argc, char **argv, TransportParams &p, Options &seen) {
  optind = 1;
  zep::xt::resetScannerPosition();
  for (;;) {
    int c = k3getopt(argc, argv, kOptions);
    if (c == -1) return 0;
    switch (c) {
      case 'v':
        if (check_msg_level(optarg, &g_verbo) != 0) return optionError("%s:ERROR: -v opt argument.\n");
        break;
      case 'l':
        if (check_msg_level(optarg, &g_log) != 0) {
          return optionError("%s:ERROR: Invalid argument.Valid logging levels are from 1 to 7 \n");
        }
        break;
      case 'L':
        if (optind >= argc) return optionError("%s:ERROR: missing filename\n");
        if (std::strlen(optarg) >= sizeof g_logfile) {
          return optionError("%s:ERROR: -L argument too long\n");
        }
        std::snprintf(g_logfile, sizeof g_logfile, "%s", optarg);
        break;
      case 't': {
        unsigned int value = 0;
        if (std::sscanf(optarg, "%x", &value) != 1) return optionError("%s:ERROR: -t opt argument.\n");
        g_tp_tout = static_cast<int>(value);
        break;
      }
      case 'i': seen.i = true; break;
      case 'u':
        if (std::strlen(optarg) > 255) return optionError("%s:ERROR: -u argument too long\n");
        std::snprintf(p.userName, sizeof p.userName, "%s", optarg);
        seen.u = true;
        break;
      case 'p':
        if (std::strlen(optarg) > 255) return optionError("%s:ERROR: -p argument too long\n");
        std::snprintf(p.password, sizeof p.password, "%s", optarg);
        // Once copied, the password leaves the argument vector, so the process
        // listing no longer shows it.
        explicit_bzero(optarg, std::strlen(optarg));
        seen.p = true;
        break;
      case 'r':
        seen.r = true;
        if (int rc = parseRemote(optarg, p); rc != 0) return rc;
        break;
      case 'S':
        p.flagS = 1;
        zep::xt::giveBackArgument();
        break;
      case 'd': break;
      case 'b': return SPADM_FAILURE;
      default:  // '?': the scanner has reported it
        return SPADM_FAILURE;
    }
  }
}

// Checks which credential options go together; 0 to go on.
[[nodiscard]] int checkCredentials(const Options &seen, TransportParams &p) {
  if (!seen.r) {
    if (spadm_checkprivileges() == 0) {
      error(
          "ERROR: Insufficient privilege level - You do not have\n"
          "the required privileges to run this application locally\n");
      return SPADM_FAILURE;
    }
    if (seen.u || seen.p || seen.i) {
      error("ERROR: -u, -p, -i opts without -r opts\n");
      return SPADM_FAILURE;
    }
    return 0;
  }
  if (seen.p && seen.i) {
    error("ERROR: only one of the two is allowed, -p | -i\n");
    return SPADM_FAILURE;
  }
  if (seen.u && seen.i) {
    error("ERROR: -u requires either -p or -i to be specified\n");
    return SPADM_FAILURE;
  }
  if (!seen.i && !(seen.u && seen.p)) {
    error("ERROR: -r option requires -u and either -p or -i to be specified\n");
    return SPADM_FAILURE;
  }
  p.transportKind = ZEP_TRANSPORT_REMOTE;
  p.credentialKind = ZEP_CREDENTIAL_PASSWORD;
  if (!seen.i) return 0;

  std::fputs("username: ", stdout);
  std::fflush(stdout);
  zep::xt::readUserName(p.userName, sizeof p.userName);
  std::fputs("password: ", stdout);
  std::fflush(stdout);
  if (getPasswordFromUser(p.password) != 0) {
    error("ERROR: Getting password. \n");
    return SPADM_FAILURE;
  }
  return 0;
}

// Prints msg after the library had the chance to put its own text there.
void printLibraryText(int status, const char *fallback) {
  std::snprintf(msg, sizeof msg, "%s", fallback);
  if (pLibzep->errorText != nullptr) pLibzep->errorText(status, msg, sizeof msg);
  msg[sizeof msg - 1] = '\0';
}

// Asks the remote controller for its transport kind and applies it.
[[nodiscard]] int negotiateRemote(TransportParams &p) {
  g_spadmTransportType = 0;
  int status = pLibzep->getTransportType(p.address, &g_spadmTransportType);
  if (status != 0) {
    printLibraryText(status, "ERROR: Failed to determine transport type supported by remote ZEP\n");
    error(msg);
    error("\n");
    return SPADM_FAILURE;
  }
  if (g_spadmTransportType == ZEP_TRANSPORT_REMOTE_NEW) {
    p.transportKind = ZEP_TRANSPORT_REMOTE_NEW;
    int rc = setTransport(&p);
    if (rc != 0) {
      printLibraryText(rc, "ERROR: Failed to initialize transport");
      if (msg[0] != '\0') {
        error(msg);
        error("\n");
      } else {
        error("ERROR: Failed to initialize transport\n");
      }
      return SPADM_FAILURE;
    }
    return 0;
  }
  if (std::strcmp(p.userName, "root") != 0 && std::strcmp(p.userName, "zepctluser") != 0) {
    error("ERROR: User authentication failed\n");
    return SPADM_FAILURE;
  }
  return 0;
}

char *generalHelpWords[] = {const_cast<char *>("help"), nullptr};

[[nodiscard]] int generalHelp() {
  spadm_cmd_help(0, generalHelpWords);
  return 0;
}

// The invocation from the library's interface to the dispatch: options and
// credentials, the transport, the remote login, help, platform detection and
// the log; the caller then stops the log, closes the transport and settles
// the exit status.
[[nodiscard]] int runInvocation(int argc, char **argv, TransportParams &p) {
  initParams(p);
  if (pLibzep == nullptr) pLibzep = libzepGetInterface(LIBZEP_INTERFACE_MAGIC);
  if (pLibzep == nullptr) {
    error("ERROR: Failed to initialize LIBZEP library interface\n");
    return SPADM_FAILURE;
  }
  Options seen;
  if (int rc = scanOptions(argc, argv, p, seen); rc != 0) return rc;
  if (int rc = checkCredentials(seen, p); rc != 0) return rc;

  if (int rc = setTransport(&p); rc != 0) {
    std::snprintf(msg, sizeof msg, "ERROR: loading transport libary (RC=%d)\n", rc);
    error(msg);
    return rc;
  }
  card_type = 0;
  if (seen.r) {
    if (int rc = negotiateRemote(p); rc != 0) return rc;
  }

  // A vector without even the program's name (argc 0) has no words either.
  const int words = argc > optind ? argc - optind : 0;
  const bool firstIsHelp = argc > 1 && strcasecmp(argv[1], "help") == 0;
  if (words == 0) return generalHelp();
  if (words >= 2 && firstIsHelp) {
    spadm_cmd_help(words, argv + optind);
    return 0;
  }

  switch (zep::xt::detectPlatform(words == 1 && argc > 1 && std::strcmp(argv[1], "help") == 0)) {
    case zep::xt::DetectResult::ShowHelp: return generalHelp();
    case zep::xt::DetectResult::Failed: return SPADM_FAILURE;
    case zep::xt::DetectResult::Done: break;
  }
  if (spadm_start_log() != 0) return SPADM_FAILURE;
  return spadm_dispatch(words, argv + optind);
}

}  // namespace

extern "C" int spadm_main(int argc, char **argv) {
  resetGlobals();
  int result = 0;
  if (argc >= 2 && strcasecmp(argv[1], "version") == 0) {
    result = spadm_cmd_version(argc, argv + 1);
  } else {
    TransportParams params;
    result = zep::runtime::guarded([&] { return runInvocation(argc, argv, params); });
    // The password has one path: read, used, wiped.
    explicit_bzero(params.password, sizeof params.password);
  }

  spadm_stop_log();
  spadm_tp_close();
  if (result < 0) {
    if (g_verbo & SPADM_MSG_NOTE) {
      char note[80];
      std::snprintf(note, sizeof note, "%s:NOTE: converting negative return of 0x%x to 1.\n", "zepctl",
                    static_cast<unsigned int>(result));
      spadm_msg(SPADM_MSG_NOTE, note);
    }
    result = 1;
  }
  return result;
}
