// Loads every input as a TLST file into a world, in a headless GL context.
//
// The lists name texture files; three small QTF files are written into the
// current folder at start ("tlst-a.qtf" RGB, "tlst-b.qtf" RGBA, "tlst-c.qtf"
// cut short), and every '/' of an input becomes '_', so that a fuzzed name
// can only ever open a file of the current folder (never a device or pipe
// elsewhere that could block a read).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzzfile.h"
#include "glcontext.h"
#include "vyxtexture.h"
#include "vyxworld.h"

namespace {

const char* const INPUT_PATH = "tlst-fuzz-input.tlst";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (!sbGlCreate(16, 16)) return 1;
  sbFuzzWriteFile("tlst-a.qtf", {2, 0, 2, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9});
  sbFuzzWriteFile("tlst-b.qtf", {1, 0, 1, 0, 1, 10, 20, 30, 40});
  sbFuzzWriteFile("tlst-c.qtf", {4, 0, 4, 0, 0, 1, 2, 3});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  for (std::uint8_t& b : bytes) {
    if (b == '/') b = '_';
  }
  sbFuzzWriteFile(INPUT_PATH, bytes);
  VYX_WORLD world{};
  vyxLoadTextureList(INPUT_PATH, &world);
  if (world.textureIds != nullptr) vyxFreeTextures(world.textureCount, world.textureIds);
  return 0;
}
