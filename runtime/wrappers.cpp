// Thin file and memory wrappers the handlers use, so the extension's own
// file handling can be followed through one set of names.
#include <cstdio>
#include <cstdlib>

#include "zep/zepctlxt_runtime.h"

extern "C" FILE *spadm_open(const char *path, const char *mode) { return std::fopen(path, mode); }

extern "C" int spadm_close(FILE *file) {
  if (file != nullptr) std::fclose(file);
  return 0;
}

extern "C" int spadm_read(FILE *file, void *buffer, int count) {
  if (count <= 0) return 0;
  return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), file));
}

extern "C" int spadm_write(FILE *file, const void *bytes, int count) {
  if (count <= 0) return 0;
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(count), file));
}

extern "C" void *spadm_malloc(int size) {
  if (size < 0) return nullptr;
  return std::malloc(static_cast<size_t>(size));
}

extern "C" void spadm_free(void *block) { std::free(block); }
