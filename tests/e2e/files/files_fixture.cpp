// SPDX-License-Identifier: Apache-2.0
#include "files_fixture.h"

#include <stdexcept>

namespace filestest {

Result runWithin(const std::string &program, const std::vector<std::string> &args, const std::vector<std::string> &env,
                 const std::string &cwd, bool asNobody) {
  // setpriv comes after timeout and execs the program in its own place, so timeout keeps root's
  // rights and its SIGKILL reaches the program itself.
  std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "20"};
  if (asNobody) {
    const std::string id = std::to_string(zeptest::kNobody);
    argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
  }
  argv.push_back(zeptest::binPath(program));
  argv.insert(argv.end(), args.begin(), args.end());
  zeptest::RunOptions options;
  options.env = env;
  options.cwd = cwd;
  return zeptest::run(argv, options);
}

SharedFolder::SharedFolder() {
  // Both paths are already set here: dir is declared before them, and their default initializers
  // run before this body.
  if (!zeptest::makeSharedFolder(shared)) throw std::runtime_error("cannot make " + shared);
  zeptest::writeFile(victim, kVictimText);
}

}  // namespace filestest
