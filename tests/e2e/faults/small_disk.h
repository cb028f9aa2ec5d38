// SPDX-License-Identifier: Apache-2.0
// A tmpfs of a given size mounted on a fresh directory for a test, and a
// way to fill what is left of it. Needs mounting to be allowed (root).
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "support/process.h"

namespace faulttest {

class SmallDisk {
 public:
  explicit SmallDisk(const std::string &size) {
    const std::string options = "size=" + size + ",mode=0700";
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk &) = delete;
  SmallDisk &operator=(const SmallDisk &) = delete;

  bool mounted() const { return mounted_; }
  const std::string &why() const { return why_; }
  std::string file(const std::string &name) const { return dir_.file(name); }

  // Fills what is left of the disk with one file.
  void fill() const {
    std::ofstream out(file("filler"), std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), block.size())) {
    }
    out.clear();
    while (out.put('x') && out.flush()) {
    }
  }

 private:
  zeptest::TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace faulttest
