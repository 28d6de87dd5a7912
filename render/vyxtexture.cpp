// QTF textures: the batch loader and the mip chain (its box filter is in vyxmip.cpp).
#include "vyxtexture.h"

#include "vyxmem.h"
#include "vyxread.h"

#include <cstring>

namespace {

constexpr std::size_t kHeaderBytes = 5;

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
bool readHeader(VYX_READER* file, QTF_HEADER* header) {
  const std::uint8_t* bytes = vyxReadSpan(file, kHeaderBytes);
  if (bytes == nullptr) return false;
  header->width = vyxU16At(bytes);
  header->height = vyxU16At(bytes + 2);
  header->alpha = bytes[4];
  return true;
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
  VYX_READER file;
  if (!vyxReadOpen(&file, name)) return 0;
  QTF_HEADER header;
  // An image with a zero side has nothing to show and no mip level count.
  if (!readHeader(&file, &header) || header.width == 0 || header.height == 0) {
    vyxReadClose(&file);
    return 0;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(header.width) * header.height *
                             channelsOf(header.alpha);
  // The whole pixel block in one read. A file known to be too short costs
  // no allocation; a pipe that announces gigabytes costs only what it sends.
  auto* pixels = static_cast<std::uint8_t*>(vyxReadBlock(&file, static_cast<std::size_t>(size)));
  if (pixels == nullptr) {
    vyxReadClose(&file);
    return 0;
  }
  std::int32_t result = 1;
  if (mode == VYX_MIPMAPPING) {
    result = vyxBuildMipmaps(header.width, header.height, header.alpha, pixels, texture);
  } else {
    uploadSingleLevel(header, pixels, texture, mode == VYX_LINEAR ? GL_LINEAR : GL_NEAREST);
  }
  vyxFree(pixels);
  vyxReadClose(&file);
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
