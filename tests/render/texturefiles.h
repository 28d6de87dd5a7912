// Test images and their QTF files: patterned pixels, the file's bytes, the
// plain box filter a shrunk image or mip level must match, and a texture
// level read back from GL.
#ifndef SBTEST_TEXTUREFILES_H
#define SBTEST_TEXTUREFILES_H

#include <GL/gl.h>

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// An image as a QTF file holds it: RGBA when alpha is nonzero, else RGB,
// rows from the top, tightly packed.
struct TestImage {
  int width;
  int height;
  std::uint8_t alpha;
  Bytes pixels;
};

// Bytes per pixel: 4 when alpha is nonzero, else 3.
int channelsOf(std::uint8_t alpha);

// The whole QTF file: width and height (16-bit little-endian), the alpha
// byte, the pixels.
Bytes qtfBytes(const TestImage& image);

// An image whose every byte differs from its neighbours, so that a level
// read at a wrong offset shows.
TestImage patterned(int width, int height, std::uint8_t alpha);

// The box filter written out plainly: each pixel of the newWidth x
// newHeight result is, per channel, the sum of its (width / newWidth) x
// (height / newHeight) block of the image added up byte by byte, divided by
// the block's pixel count and truncated. Columns and rows beyond the last
// whole block are left out.
Bytes plainBoxShrink(const TestImage& image, int newWidth, int newHeight);

// A level of a 2D texture, tightly packed, in the layout of an image with
// the given alpha byte; empty where the level has no pixels. Binds the
// texture.
Bytes readLevel(GLuint texture, int level, std::uint8_t alpha);

#endif
