#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vyxmem.h"
#include "vyxtexture.h"
#include "vyxworld.h"

namespace {

bool readBytes(std::FILE* file, void* to, std::size_t size) {
  return std::fread(to, 1, size, file) == size;
}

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
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  char magic[4];
  std::uint8_t header[6];
  if (!readBytes(file, magic, 4) || std::memcmp(magic, "TLST", 4) != 0 ||
      !readBytes(file, header, 6)) {
    std::fclose(file);
    return 0;
  }
  std::int16_t textureCount;
  std::uint16_t countBits = static_cast<std::uint16_t>(header[0] | (header[1] << 8));
  std::memcpy(&textureCount, &countBits, 2);
  std::uint32_t nameBlockLength =
      static_cast<std::uint32_t>(header[2]) | (static_cast<std::uint32_t>(header[3]) << 8) |
      (static_cast<std::uint32_t>(header[4]) << 16) | (static_cast<std::uint32_t>(header[5]) << 24);

  // A block longer than the rest of the file is refused before anything is
  // allocated for it.
  long at = std::ftell(file);
  long fileEnd = -1;
  if (at >= 0 && std::fseek(file, 0, SEEK_END) == 0) fileEnd = std::ftell(file);
  if (fileEnd < at || static_cast<unsigned long>(fileEnd - at) < nameBlockLength ||
      std::fseek(file, at, SEEK_SET) != 0) {
    std::fclose(file);
    return 0;
  }

  char* nameBlock = static_cast<char*>(vyxMalloc(nameBlockLength));
  if (nameBlock == nullptr) {
    std::fclose(file);
    return 0;
  }
  bool whole = readBytes(file, nameBlock, nameBlockLength);
  std::fclose(file);
  if (!whole || !namesFit(nameBlock, nameBlockLength, textureCount)) {
    vyxFree(nameBlock);
    return 0;
  }

  world->textureCount = textureCount;
  std::int32_t loaded =
      vyxLoadTextures(nameBlock, world->textureCount, &world->textureIds, VYX_MIPMAPPING);
  vyxFree(nameBlock);
  return loaded != 0 ? 1 : 0;
}
