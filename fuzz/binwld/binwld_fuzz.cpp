// Loads every input as a BINWLD file and releases what loads. The loader
// reads from a path, so each input is written to a file in the current
// folder first.
#include <cstddef>
#include <cstdint>
#include "fuzzfile.h"
#include "vyxworld.h"

namespace {
const char* const INPUT_PATH = "binwld-fuzz-input.binwld";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!sbFuzzWriteFile(INPUT_PATH, data, size)) return 0;
  VYX_WORLD* world = vyxLoadWorld(INPUT_PATH);
  if (world != nullptr) vyxFreeWorld(world);
  return 0;
}
