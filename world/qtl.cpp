// TLST texture lists: the name block read from the file, then its textures loaded into a world.
#include <cstdint>
#include <cstring>

#include "vyxmem.h"
#include "vyxread.h"
#include "vyxtexture.h"
#include "vyxworld.h"

namespace {

// Whether the block holds count names, each ended by a zero byte, within
// its length. The texture loader walks the names by their ending zeros, so
// a block that does not is never handed to it.
bool namesFit(const char* block, std::uint32_t length, std::int16_t count) {
  std::uint32_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (at >= length) return false;
    const void* end = std::memchr(block + at, 0, length - at);
    if (end == nullptr) return false;
    at = static_cast<std::uint32_t>(static_cast<const char*>(end) - block) + 1;
  }
  return true;
}

}  // namespace

std::int32_t vyxLoadTextureList(const char* path, VYX_WORLD* world) {
  VYX_READER file;
  if (!vyxReadOpen(&file, path)) return 0;
  // Magic (4 bytes), textureCount (signed 16-bit), nameBlockLength (32-bit).
  const std::uint8_t* header = vyxReadSpan(&file, 10);
  if (header == nullptr || std::memcmp(header, "TLST", 4) != 0) {
    vyxReadClose(&file);
    return 0;
  }
  const std::int16_t textureCount = vyxI16At(header + 4);
  const std::uint32_t nameBlockLength = vyxU32At(header + 6);

  // A block longer than the rest of a file of known length is refused
  // before anything is allocated for it; from a pipe the block grows only
  // as its bytes arrive.
  char* nameBlock = static_cast<char*>(vyxReadBlock(&file, nameBlockLength));
  vyxReadClose(&file);
  if (nameBlock == nullptr) return 0;
  if (!namesFit(nameBlock, nameBlockLength, textureCount)) {
    vyxFree(nameBlock);
    return 0;
  }

  world->textureCount = textureCount;
  std::int32_t loaded =
      vyxLoadTextures(nameBlock, world->textureCount, &world->textureIds, VYX_MIPMAPPING);
  vyxFree(nameBlock);
  return loaded != 0 ? 1 : 0;
}
