#include "vyxtexture.h"

#include "vyxmem.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr long kHeaderBytes = 5;

struct QTF_HEADER {
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t alpha;
};

std::size_t channelsOf(std::uint8_t alpha) { return alpha != 0 ? 4 : 3; }
GLenum formatOf(std::uint8_t alpha) { return alpha != 0 ? GL_RGBA : GL_RGB; }

// Pixel blocks are tightly packed rows; GL must not pad them to 4 bytes. The
// caller's alignment is put back afterwards, since bitmap text and other
// uploads rely on their own.
GLint beginPackedUpload() {
  GLint previous = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return previous;
}

void endPackedUpload(GLint previous) { glPixelStorei(GL_UNPACK_ALIGNMENT, previous); }

// Reads the five header bytes; false when the file ends before them.
bool readHeader(std::FILE* file, QTF_HEADER* header) {
  std::uint8_t bytes[kHeaderBytes];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
  header->width = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  header->height = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
  header->alpha = bytes[4];
  return true;
}

// True when the file holds at least `size` bytes behind its header. Checked
// before the pixel block is allocated, so a header announcing gigabytes that
// the file does not have costs nothing.
bool holdsPixelBytes(std::FILE* file, std::uint64_t size) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < kHeaderBytes || std::fseek(file, kHeaderBytes, SEEK_SET) != 0) return false;
  return static_cast<std::uint64_t>(end - kHeaderBytes) >= size;
}

void uploadSingleLevel(const QTF_HEADER& header, const std::uint8_t* pixels, GLuint texture,
                       GLint filter) {
  glBindTexture(GL_TEXTURE_2D, texture);
  const GLint alignment = beginPackedUpload();
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(channelsOf(header.alpha)), header.width,
               header.height, 0, formatOf(header.alpha), GL_UNSIGNED_BYTE, pixels);
  endPackedUpload(alignment);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// Loads one QTF file into `texture`; 1 on success, 0 on any failure.
std::int32_t loadOne(const char* name, GLuint texture, std::int32_t mode) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return 0;
  QTF_HEADER header;
  // An image with a zero side has nothing to show and no mip level count.
  if (!readHeader(file, &header) || header.width == 0 || header.height == 0) {
    std::fclose(file);
    return 0;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(header.width) * header.height *
                             channelsOf(header.alpha);
  if (!holdsPixelBytes(file, size)) {
    std::fclose(file);
    return 0;
  }
  auto* pixels = static_cast<std::uint8_t*>(vyxMalloc(static_cast<std::size_t>(size)));
  if (pixels == nullptr) {
    std::fclose(file);
    return 0;
  }
  if (std::fread(pixels, 1, static_cast<std::size_t>(size), file) != size) {
    std::fclose(file);
    vyxFree(pixels);
    return 0;
  }
  std::int32_t result = 1;
  if (mode == VYX_MIPMAPPING) {
    result = vyxBuildMipmaps(header.width, header.height, header.alpha, pixels, texture);
  } else {
    uploadSingleLevel(header, pixels, texture, mode == VYX_LINEAR ? GL_LINEAR : GL_NEAREST);
  }
  vyxFree(pixels);
  std::fclose(file);
  return result;
}

}  // namespace

std::int32_t vyxLoadTextures(const char* names, std::int16_t count, GLuint** textures,
                             std::int32_t mode) {
  if (count < 0) {
    *textures = nullptr;
    return 0;
  }
  // At least one element, so an empty batch still hands back an array that
  // vyxFreeTextures can release.
  const std::size_t elements = count > 0 ? static_cast<std::size_t>(count) : 1;
  auto* array = static_cast<GLuint*>(vyxMalloc(elements * sizeof(GLuint)));
  *textures = array;
  if (array == nullptr) return 0;
  array[0] = 0;
  glGenTextures(count, array);
  const char* name = names;
  for (std::int16_t i = 0; i < count; ++i) {
    if (loadOne(name, array[i], mode) == 0) return 0;
    // The next name begins right behind this one's zero byte; nothing past
    // the last name is ever read.
    if (i + 1 < count) name += std::strlen(name) + 1;
  }
  return 1;
}

void vyxFreeTextures(std::int16_t count, GLuint* textures) {
  if (count > 0) glDeleteTextures(count, textures);
  vyxFree(textures);
}

std::int32_t vyxBuildMipmaps(std::int32_t width, std::int32_t height, std::uint8_t alpha,
                             const std::uint8_t* pixels, GLuint texture) {
  if (width < 1 || height < 1) return 0;
  // Both sides halve exactly while both are even: the chain ends at the
  // lowest bit set in either side.
  const std::uint32_t sides = static_cast<std::uint32_t>(width) | static_cast<std::uint32_t>(height);
  std::int32_t levels = 1;
  while ((sides & (1u << (levels - 1))) == 0) ++levels;

  glBindTexture(GL_TEXTURE_2D, texture);
  const GLint channels = static_cast<GLint>(channelsOf(alpha));
  for (std::int32_t j = 0; j < levels; ++j) {
    // Every level comes from the full image, never from the level above.
    std::uint8_t* level = vyxShrinkImage(width, height, width >> j, height >> j, alpha, pixels);
    if (level == nullptr) return 0;
    const GLint alignment = beginPackedUpload();
    glTexImage2D(GL_TEXTURE_2D, j, channels, width >> j, height >> j, 0, formatOf(alpha),
                 GL_UNSIGNED_BYTE, level);
    endPackedUpload(alignment);
    vyxFree(level);
  }
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  static_cast<GLfloat>(GL_LINEAR_MIPMAP_LINEAR));
  return 1;
}
