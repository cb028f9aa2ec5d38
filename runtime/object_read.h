// SPDX-License-Identifier: Apache-2.0
// One object read from the card through the library's objectIdGet, the way
// every handler reads one: the value ended in the buffer's last byte
// whatever the library left there, and ZEP_ST_NOT_OPEN without a library.
#pragma once

#include <cstddef>

namespace zep::runtime {

// Reads into `buf` of `size` bytes; the library's status. *fwStatus is 0
// unless the library sets it.
int readObject(int groupId, int objectId, int index, char *buf, int size, int *fwStatus);

// A value with a buffer of its own, as large as the caller's reply needs.
template <std::size_t N>
struct ObjectValue {
  int status = 0;
  int fwStatus = 0;
  char value[N] = {};  // all NUL
  bool ok() const { return status == 0 && fwStatus == 0; }
};

template <std::size_t N>
ObjectValue<N> readObject(int groupId, int objectId, int index = 0) {
  ObjectValue<N> read;
  read.status = readObject(groupId, objectId, index, read.value, static_cast<int>(N), &read.fwStatus);
  return read;
}

}  // namespace zep::runtime
