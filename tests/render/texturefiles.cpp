/*
 * Builds the tests' inputs and expected results. qtfBytes writes a five-byte header, holding width
 * and height as low-then-high byte pairs and then the alpha byte, followed by the pixels as given.
 * patterned fills an image with a fixed byte pattern, with three or four channels per texel
 * depending on the alpha byte. plainBoxShrink computes the box-filtered reference level that
 * loaded levels are checked against.
 */
#include "texturefiles.h"

#include <cstddef>

int channelsOf(std::uint8_t alpha) { return alpha != 0 ? 4 : 3; }

Bytes qtfBytes(const TestImage& image) {
  Bytes bytes(5 + image.pixels.size());
  bytes[0] = static_cast<std::uint8_t>(image.width & 0xFF);
  // Only the low 16 bits of each side are stored, so sides above 65535 would wrap.
  bytes[1] = static_cast<std::uint8_t>(image.width >> 8);
  bytes[2] = static_cast<std::uint8_t>(image.height & 0xFF);
  bytes[3] = static_cast<std::uint8_t>(image.height >> 8);
  bytes[4] = image.alpha;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) bytes[5 + i] = image.pixels[i];
  return bytes;
}

TestImage patterned(int width, int height, std::uint8_t alpha) {
  TestImage image{width, height, alpha, {}};
  const std::size_t size = static_cast<std::size_t>(width) * height * channelsOf(alpha);
  image.pixels.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    image.pixels[i] = static_cast<std::uint8_t>((i * 37 + 11) % 251);
  }
  return image;
}

Bytes plainBoxShrink(const TestImage& image, int newWidth, int newHeight) {
  const std::size_t ch = static_cast<std::size_t>(channelsOf(image.alpha));
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t nw = static_cast<std::size_t>(newWidth);
  const std::size_t nh = static_cast<std::size_t>(newHeight);
  // Integer division sets the block size. For 5 to 2 that is 2, and the leftover column is never
  // read.
  const std::size_t bw = w / nw;
  const std::size_t bh = static_cast<std::size_t>(image.height) / nh;
  Bytes out(nw * nh * ch);
  for (std::size_t y = 0; y < nh; ++y)
    for (std::size_t x = 0; x < nw; ++x)
      for (std::size_t c = 0; c < ch; ++c) {
        // A 64-bit sum cannot overflow even for very large blocks, and the division below
        // truncates rather than rounds.
        std::uint64_t sum = 0;
        for (std::size_t by = 0; by < bh; ++by)
          for (std::size_t bx = 0; bx < bw; ++bx)
            sum += image.pixels[((y * bh + by) * w + x * bw + bx) * ch + c];
        out[(y * nw + x) * ch + c] = static_cast<std::uint8_t>(sum / (bw * bh));
      }
  return out;
}
