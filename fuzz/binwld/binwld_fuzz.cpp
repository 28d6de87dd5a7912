// Loads every input as a BINWLD file and releases what loads. The loader
// reads from a path, so each input is written to a file in the current
// folder first.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vyxworld.h"

namespace {
const char* const INPUT_PATH = "binwld-fuzz-input.binwld";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(INPUT_PATH, "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  VYX_WORLD* world = vyxLoadWorld(INPUT_PATH);
  if (world != nullptr) vyxFreeWorld(world);
  return 0;
}
