// The loaders read files by name, so every fuzz target writes its input (and
// any fixed companions) to a scratch file first.
#ifndef SBFUZZ_FUZZFILE_H
#define SBFUZZ_FUZZFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Writes `size` bytes to `path`, replacing the file; true when all of them
// reached it.
inline bool sbFuzzWriteFile(const char* path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

inline bool sbFuzzWriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  return sbFuzzWriteFile(path, bytes.data(), bytes.size());
}

#endif
