// QTF files read through named pipes and from files that report size 0 as
// from regular files, pipes that announce more than they send, and
// allocation failures over a whole batch.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loadertest.h"
#include "vyxmem.h"
#include "vyxtexture.h"
#include "worldfiles.h"

namespace {

struct Image {
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t alpha;
};

std::size_t channelsOf(std::uint8_t alpha) { return alpha != 0 ? 4 : 3; }

// The pixel bytes of an image whose every byte differs from its neighbours.
Bytes pixelsOf(const Image& image) {
  Bytes pixels(static_cast<std::size_t>(image.width) * image.height * channelsOf(image.alpha));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<std::uint8_t>((i * 37 + 11) % 251);
  }
  return pixels;
}

Bytes fileOf(const Image& image) {
  ByteWriter out;
  out.u16(image.width).u16(image.height).u8(image.alpha);
  const Bytes pixels = pixelsOf(image);
  out.bytes.insert(out.bytes.end(), pixels.begin(), pixels.end());
  return out.bytes;
}

// A level's bytes, tightly packed, in the image's own layout.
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

// Loads one file by path into a one-texture batch: the result, and the array
// through *array.
std::int32_t loadPath(const std::string& path, std::int32_t mode, GLuint** array) {
  const std::string names = path + '\0';
  return vyxLoadTextures(names.c_str(), 1, array, mode);
}

// Fails the test where a loaded texture does not hold the image, or any of
// its levels differs from the same level of the texture loaded from a file.
void expectSameTexture(GLuint texture, GLuint fromFile, const Image& image) {
  EXPECT_EQ(readLevel(texture, 0, image.alpha), pixelsOf(image));
  for (int level = 0; level < 9; ++level) {
    EXPECT_EQ(readLevel(texture, level, image.alpha), readLevel(fromFile, level, image.alpha))
        << "level " << level;
  }
}

class QtfLoad : public LoaderGlTest {
 protected:
  std::int32_t loadThroughPipe(const Bytes& bytes, std::int32_t mode, GLuint** array) {
    return throughPipe(dir.path, bytes,
                       [&](const std::string& p) { return loadPath(p, mode, array); });
  }
};

// Every level of every texture is the same whether the file came from disk
// or through a pipe: small images, and pixel blocks larger than the
// reader's read-ahead (64 kB), which grows its block as the bytes arrive:
// 128 kB (twice the read-ahead) and a 256 x 256 RGB image of 192 kB, whose
// last growth step must stop at the block's size, short of twice the step
// before.
TEST_F(QtfLoad, NamedPipeLoadsExactlyAsAFile) {
  const Image images[] = {{8, 4, 1}, {6, 2, 0}, {256, 128, 1}, {256, 256, 0}, {1, 1, 0xFF}};
  for (const Image& image : images) {
    for (std::int32_t mode : {VYX_MIPMAPPING, VYX_LINEAR}) {
      SCOPED_TRACE(testing::Message() << image.width << " x " << image.height << " alpha "
                                      << int{image.alpha} << " mode " << mode);
      const Bytes bytes = fileOf(image);
      GLuint* fromFile = nullptr;
      GLuint* fromPipe = nullptr;
      ASSERT_EQ(loadPath(dir.write("image.qtf", bytes), mode, &fromFile), 1);
      ASSERT_EQ(loadThroughPipe(bytes, mode, &fromPipe), 1);
      expectSameTexture(fromPipe[0], fromFile[0], image);
      vyxFreeTextures(1, fromFile);
      vyxFreeTextures(1, fromPipe);
    }
  }
}

// A file that reports size 0 while it holds the bytes (files under /proc)
// is read to its end like a pipe: the texture is the one the same bytes
// give from an ordinary file, at every level, a block beyond the read-ahead
// included.
TEST_F(QtfLoad, FileReportingSizeZeroLoadsExactlyAsAFile) {
  for (const Image& image : {Image{8, 4, 1}, Image{256, 256, 0}}) {
    SCOPED_TRACE(testing::Message() << image.width << " x " << image.height);
    Bytes bytes = fileOf(image);
    bytes.push_back(0);  // the end of the child's last argument; a QTF file ends before it
    GLuint* fromFile = nullptr;
    GLuint* fromProc = nullptr;
    ASSERT_EQ(loadPath(dir.write("image.qtf", bytes), VYX_MIPMAPPING, &fromFile), 1);
    {
      ZeroSizeFile file(bytes);
      ASSERT_TRUE(file.reportsSizeZero());
      ASSERT_EQ(loadPath(file.path(), VYX_MIPMAPPING, &fromProc), 1);
    }
    expectSameTexture(fromProc[0], fromFile[0], image);
    vyxFreeTextures(1, fromFile);
    vyxFreeTextures(1, fromProc);
  }
}

// A pipe cannot tell its length, so the announced size is taken on trust;
// the pixel block grows only with the bytes that arrive, and the load fails
// when the pipe closes early, with no allocation near the announced size.
TEST_F(QtfLoad, PipeAnnouncingAHugeImageAndClosingEarlyFailsWithZero) {
  const Image announced[] = {{65535, 65535, 1}, {65535, 16384, 1}};  // about 17 GB and 4 GB
  for (const Image& image : announced) {
    SCOPED_TRACE(testing::Message() << image.width << " x " << image.height);
    ByteWriter out;
    out.u16(image.width).u16(image.height).u8(image.alpha);
    out.bytes.resize(out.bytes.size() + 300000, 7);
    GLuint* array = nullptr;
    const long peakBefore = peakVirtualKb();
    EXPECT_EQ(loadThroughPipe(out.bytes, VYX_MIPMAPPING, &array), 0);
    EXPECT_LT(peakVirtualKb() - peakBefore, 256 * 1024) << "a block far beyond what came";
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(openFileCount(), filesBefore);
    vyxFreeTextures(1, array);
  }
}

// Every prefix of a valid file is refused through a pipe as from a file.
TEST_F(QtfLoad, EveryPrefixFailsFromAPipeAndFromAFile) {
  const Image image{4, 4, 1};
  const Bytes whole = fileOf(image);
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(testing::Message() << "prefix of " << length << " bytes");
    const Bytes prefix(whole.begin(), whole.begin() + static_cast<long>(length));
    const std::int32_t expected = length == whole.size() ? 1 : 0;
    GLuint* fromFile = nullptr;
    GLuint* fromPipe = nullptr;
    EXPECT_EQ(loadPath(dir.write("prefix.qtf", prefix), VYX_NEAREST, &fromFile), expected);
    EXPECT_EQ(loadThroughPipe(prefix, VYX_NEAREST, &fromPipe), expected);
    vyxFreeTextures(1, fromFile);
    vyxFreeTextures(1, fromPipe);
  }
}

// Every allocation of a batch of a mip-mapped RGBA and an RGB file made to
// fail, once and from then on: 0; the array is none only when it was the
// array that failed; the file before the failing one keeps its image; no
// file stays open; nothing leaks.
TEST_F(QtfLoad, EveryAllocationOfABatchFailsWithZero) {
  const Image rgba{8, 8, 1};
  const Image rgb{4, 2, 0};
  const std::string names = dir.write("rgba.qtf", fileOf(rgba)) + '\0' +
                            dir.write("rgb.qtf", fileOf(rgb)) + '\0';
  GLuint* array = nullptr;
  ASSERT_EQ(vyxLoadTextures(names.c_str(), 2, &array, VYX_MIPMAPPING), 1);
  const unsigned long total = vyxMemCount();
  vyxFreeTextures(2, array);
  // The array; the RGBA block and its four levels; the RGB block and two.
  ASSERT_EQ(total, 1ul + 5 + 3);
  for (bool sticky : {false, true}) {
    for (unsigned long n = 1; n <= total; ++n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << (sticky ? " on" : " once"));
      array = nullptr;
      vyxMemFailAt(n, sticky);
      EXPECT_EQ(vyxLoadTextures(names.c_str(), 2, &array, VYX_MIPMAPPING), 0);
      vyxMemFailAt(0);
      EXPECT_EQ(openFileCount(), filesBefore);
      if (n == 1) {
        EXPECT_EQ(array, nullptr);
        continue;
      }
      ASSERT_NE(array, nullptr);
      if (n > 6) {
        EXPECT_EQ(readLevel(array[0], 0, rgba.alpha), pixelsOf(rgba));
      }
      vyxFreeTextures(2, array);
    }
  }
}

}  // namespace
