// QTF textures: raw 8-bit RGB or RGBA images behind a five-byte header
// (width and height as little-endian 16-bit, then an alpha byte), loaded as
// OpenGL 2D textures with nearest, linear or box-filtered mip-chain filtering.
#ifndef VYXTEXTURE_H
#define VYXTEXTURE_H

#include <GL/gl.h>

#include <cstdint>

// Filtering modes of vyxLoadTextures; any other value filters as nearest.
constexpr std::int32_t VYX_NEAREST = 0;     // one level, GL_NEAREST
constexpr std::int32_t VYX_LINEAR = 1;      // one level, GL_LINEAR
constexpr std::int32_t VYX_MIPMAPPING = 2;  // box-filtered mip chain, trilinear

// Loads `count` QTF files whose names lie back to back in `names`, each ended
// by a zero byte, into a new heap array of texture names stored through
// `textures` before any file is opened (none only when the array could not be
// had, or the count is negative). Returns 1 when every file loaded, 0 at the
// first failure; the array and the textures loaded so far stay with the
// caller either way, to be released with vyxFreeTextures.
std::int32_t vyxLoadTextures(const char* names, std::int16_t count, GLuint** textures,
                             std::int32_t mode);
// Deletes the `count` textures of the array and frees it.
void vyxFreeTextures(std::int16_t count, GLuint* textures);
// Uploads the mip chain of a width x height image (RGBA when alpha is
// nonzero, else RGB) into `texture`: one level per halving while both sides
// stay even, each box-filtered from the full image. Returns 1, or 0 when a
// level cannot be allocated (the levels uploaded so far stay, no filter set).
std::int32_t vyxBuildMipmaps(std::int32_t width, std::int32_t height, std::uint8_t alpha,
                             const std::uint8_t* pixels, GLuint texture);
// Box-filters a width x height image down to newWidth x newHeight: each new
// pixel is the truncated mean of a (width / newWidth) x (height / newHeight)
// block. Returns a new heap block (free it with vyxFree), or none when it
// cannot be allocated or a side is not in 1..old side.
std::uint8_t* vyxShrinkImage(std::int32_t width, std::int32_t height, std::int32_t newWidth,
                             std::int32_t newHeight, std::uint8_t alpha,
                             const std::uint8_t* pixels);

#endif
