// SPDX-License-Identifier: Apache-2.0
// Writes the documents drawn from the subcommand table:
//   zepctl_docgen <version> <man page path> <bash completion path>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/docgen/documents.h"

namespace {

bool write(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) std::cerr << "zepctl_docgen: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: zepctl_docgen <version> <man page> <bash completion>\n";
    return 2;
  }
  const bool ok = write(argv[2], zep::docgen::manPage(argv[1])) && write(argv[3], zep::docgen::bashCompletion());
  return ok ? 0 : 1;
}
