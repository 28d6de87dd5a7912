// The GL half of texturefiles.h, apart so that a test of plain images does
// not pull GL in.
#include "texturefiles.h"

#include <cstddef>

Bytes readLevel(GLuint texture, int level, std::uint8_t alpha) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint w = 0;
  GLint h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
  Bytes out(static_cast<std::size_t>(w) * h * channelsOf(alpha));
  if (out.empty()) return out;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, alpha != 0 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, out.data());
  return out;
}
