// SPDX-License-Identifier: Apache-2.0
// libssl and libcrypto come with the controller library's TLS module, which
// is loaded only when something needs it: a local invocation that makes no
// certificate starts without them. The module is found beside libzep4, or
// through LD_LIBRARY_PATH as the libraries are, never in the working
// directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/remote/remote_fixture.h"
#include "files_fixture.h"

namespace {

namespace fs = std::filesystem;
using filestest::runWithin;
using zeptest::Result;

constexpr const char* kPassword = "Tls5-root-secret";
const std::string kModule = "libzep4-tls.so.6";

// The folder the module was loaded from, as the loader's log says; empty
// when it was not loaded.
std::string loadedFrom(const Result& r) {
  const std::string mark = "calling init: ";
  for (std::size_t at = 0; (at = r.err.find(mark, at)) != std::string::npos; at += mark.size()) {
    const std::size_t end = r.err.find('\n', at);
    const fs::path file = r.err.substr(at + mark.size(), end - at - mark.size());
    if (file.filename() == kModule) return fs::canonical(file.parent_path()).string();
  }
  return {};
}

TEST(TlsModule, LoadedOnlyForARemoteCardOrACertificate) {
  zeptest::Card card("korva3");
  zeptest::setUser(card, "root", kPassword, "0x1ff");
  zeptest::Zepd server(card);
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool tls;
  } cases[] = {
      {"local getsysinfo", {"getsysinfo"}, false},
      {"local getconfig", {"getconfig", "-g", "cfgLanNetworking"}, false},
      {"local CSR", {"sslcsrgen", "-g"}, true},
      {"remote getsysinfo", {"-r", server.address(), "-u", "root", "-p", kPassword, "getsysinfo"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = card.env();
    env.insert(env.end(), {"LD_DEBUG=libs", "ZEP_INSECURE=1"});
    Result r = runWithin("zepctl", c.args, env);
    EXPECT_EQ(r.status, 0) << r.out << r.err.substr(0, 2000);
    for (const char* library : {"libssl.so.3", "libcrypto.so.3", "libzep4-tls.so.6"}) {
      EXPECT_EQ(r.err.find(library) != std::string::npos, c.tls) << library;
    }
    if (c.tls) {
      // Beside libzep4, through its RUNPATH.
      EXPECT_EQ(loadedFrom(r), fs::canonical(ZEP_TEST_LIB_DIR).string());
    }
  }
}

TEST(TlsModule, FoundBesideTheLibraryOrThroughTheLibraryPathOnly) {
  zeptest::Card card("korva3");
  zeptest::setUser(card, "root", kPassword, "0x1ff");
  zeptest::Zepd server(card);
  zeptest::TempDir planted, replaced;
  zeptest::writeFile(planted.file(kModule), "planted by someone else\n");
  fs::copy_file(std::string(ZEP_TEST_LIB_DIR) + "/" + kModule, replaced.file(kModule));
  const struct {
    const char* name;
    std::string cwd;
    std::string libraryPath;
    std::string loadedFrom;
  } cases[] = {
      {"planted in the working directory", planted.path(), "", fs::canonical(ZEP_TEST_LIB_DIR).string()},
      {"replaced through LD_LIBRARY_PATH", planted.path(), replaced.path(), fs::canonical(replaced.path()).string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = card.env();
    env.insert(env.end(), {"LD_DEBUG=libs", "ZEP_INSECURE=1"});
    if (!c.libraryPath.empty()) {
      // Ahead of any path the test runs under (a sanitizer build has one).
      const char* already = std::getenv("LD_LIBRARY_PATH");
      env.push_back("LD_LIBRARY_PATH=" + c.libraryPath +
                    (already != nullptr && *already != '\0' ? std::string(":") + already : ""));
    }
    Result r = runWithin("zepctl", {"-r", server.address(), "-u", "root", "-p", kPassword, "getsysinfo"}, env, c.cwd);
    EXPECT_EQ(r.status, 0) << r.out << r.err.substr(0, 2000);
    EXPECT_EQ(loadedFrom(r), c.loadedFrom);
    EXPECT_EQ(r.err.find("trying file=" + planted.path()), std::string::npos);
    EXPECT_EQ(r.err.find("trying file=./"), std::string::npos);
  }
}

}  // namespace
