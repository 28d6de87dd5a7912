// The box filter's output against a plain sum of every block, for the levels
// of mip chains and for shrinks whose sides do not divide, RGB and RGBA, on
// random images and on images near full brightness (which overflow any sum
// kept too narrow).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "texturefiles.h"
#include "vyx.h"
#include "vyxmem.h"

namespace {

// An image of random bytes (`bright` false), or of bytes of 255 with one in
// about eight lowered by one: every sum near its largest, and the means
// still depend on each byte.
TestImage makeImage(int width, int height, std::uint8_t alpha, std::uint64_t seed, bool bright) {
  TestImage image{width, height, alpha, {}};
  Bytes& bytes = image.pixels;
  const std::size_t size = static_cast<std::size_t>(width) * height * channelsOf(alpha);
  bytes.resize(size);
  std::uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; i += 8) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) {
      const std::uint8_t b = static_cast<std::uint8_t>(s >> (8 * k));
      bytes[i + k] = bright ? static_cast<std::uint8_t>(255 - ((b & 7) == 0)) : b;
    }
  }
  return image;
}

// Shrinks with vyxShrinkImage and compares every byte with the plain sums;
// the message names the shape and the first byte that differs.
void expectSameAsPlain(const TestImage& image, int nw, int nh, const std::string& what) {
  const int w = image.width;
  const int h = image.height;
  const std::uint8_t alpha = image.alpha;
  const std::size_t channels = static_cast<std::size_t>(channelsOf(alpha));
  std::uint8_t* got = vyxShrinkImage(w, h, nw, nh, alpha, image.pixels.data());
  ASSERT_NE(got, nullptr) << what;
  const Bytes want = plainBoxShrink(image, nw, nh);
  std::size_t first = want.size();
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) {
      first = i;
      break;
    }
  }
  if (first < want.size()) {
    ADD_FAILURE() << what << " " << w << "x" << h << " -> " << nw << "x" << nh
                  << (alpha ? " RGBA" : " RGB") << ": byte " << first << " (pixel "
                  << first / channels << ", channel " << first % channels << ") is "
                  << int{got[first]} << ", plain sum gives " << int{want[first]};
  }
  vyxFree(got);
}

struct Chain {
  int width;
  int height;
  std::uint8_t alpha;
  bool random;  // random bytes; near-full ones too
  bool bright;
};

// Every level a mip chain makes: one per halving while both sides stay
// even, each from the full image.
TEST(MipKernels, EveryLevelOfAChainMatchesThePlainSums) {
  const Chain chains[] = {
      // The largest chains with one image each, to keep the run short.
      {4096, 4096, 1, true, false}, {4096, 4096, 0, false, true}, {1024, 256, 1, true, true},
      {256, 256, 0, true, true},    {256, 64, 1, true, true},     {64, 48, 1, true, true},
      {96, 40, 0, true, true},      {24, 8, 1, true, true},       {2, 2, 1, true, true},
      {3, 5, 1, true, true},
  };
  vyxMemFailAt(0);
  for (const Chain& chain : chains) {
    for (bool bright : {false, true}) {
      if (!(bright ? chain.bright : chain.random)) continue;
      const TestImage image = makeImage(chain.width, chain.height, chain.alpha,
                                        static_cast<std::uint64_t>(chain.width) + bright, bright);
      const std::uint32_t sides = static_cast<std::uint32_t>(chain.width | chain.height);
      for (int j = 0; j == 0 || (sides & (1u << (j - 1))) == 0; ++j)
        expectSameAsPlain(image, chain.width >> j, chain.height >> j,
                          bright ? "bright chain" : "random chain");
    }
  }
}

struct Shrink {
  int width;
  int height;
  int newWidth;
  int newHeight;
  const char* what;
};

// Shrinks whose sides leave columns and rows over, blocks that are no power
// of two or not square, rows of new pixels that do not fill the kernels'
// groups of four, and block heights up to and past what 16-bit lanes hold.
TEST(MipKernels, OddAndUnevenShrinksMatchThePlainSums) {
  const Shrink shrinks[] = {
      {4095, 4097, 1, 1, "one block of nearly the whole image"},
      {4097, 4095, 3, 2, "wide blocks with columns and rows over"},
      {1001, 999, 7, 5, "blocks of 143 x 199"},
      {4096, 64, 1365, 21, "blocks of 3 x 3"},
      {33, 17, 16, 8, "2 x 2 with a column and a row over"},
      {18, 2, 9, 1, "2 x 2, nine to a row"},
      {38, 5, 19, 1, "2 x 5"},
      {36, 4, 9, 1, "4 x 4, nine to a row"},
      {44, 12, 11, 4, "4 x 3"},
      {40, 256, 20, 2, "2 x 128"},
      {40, 258, 20, 2, "2 x 129"},
      {20, 600, 10, 2, "2 x 300"},
      {64, 128, 16, 2, "4 x 64"},
      {64, 130, 16, 2, "4 x 65"},
      {4100, 130, 1025, 1, "4 x 130"},
      {3, 1024, 1, 2, "3 x 512"},
      {1, 4096, 1, 1, "a column of 4096"},
      {4096, 1, 1, 1, "a row of 4096"},
      {1024, 2, 1, 1, "a block row of 256 runs of four pixels"},
      {1026, 2, 1, 1, "256 runs and two pixels"},
      {2051, 2, 1, 1, "512 runs and three pixels"},
      {4096, 3, 2048, 1, "2 x 3"},
      {17, 9, 17, 9, "one pixel per block"},
      {17, 9, 17, 3, "1 x 3"},
  };
  vyxMemFailAt(0);
  int seed = 0;
  for (const Shrink& s : shrinks) {
    for (std::uint8_t alpha : {std::uint8_t{0}, std::uint8_t{1}}) {
      for (bool bright : {false, true}) {
        const TestImage image =
            makeImage(s.width, s.height, alpha, static_cast<std::uint64_t>(++seed), bright);
        expectSameAsPlain(image, s.newWidth, s.newHeight, s.what);
      }
    }
  }
}

// The sums are kept exactly: a block of 4105 x 4105 bytes of 255 but one
// is 254 after truncation, which any sum that wrapped at 32 bits would miss.
TEST(MipKernels, LargestBlocksTruncateTheExactSum) {
  const int side = 4105;
  vyxMemFailAt(0);
  for (std::uint8_t alpha : {std::uint8_t{0}, std::uint8_t{1}}) {
    const std::size_t channels = alpha ? 4 : 3;
    Bytes image(static_cast<std::size_t>(side) * side * channels, 255);
    image[channels * 7 + 1] = 0;  // one green byte short of full
    std::uint8_t* out = vyxShrinkImage(side, side, 1, 1, alpha, image.data());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 254);
    EXPECT_EQ(out[2], 255);
    if (alpha) {
      EXPECT_EQ(out[3], 255);
    }
    vyxFree(out);
  }
}

}  // namespace
