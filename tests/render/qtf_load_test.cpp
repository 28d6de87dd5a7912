// QTF files read through named pipes and from files that report size 0 as
// from regular files, pipes that announce more than they send, and
// allocation failures over a whole batch.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loadertest.h"
#include "texturefiles.h"
#include "vyxmem.h"
#include "vyxtexture.h"
#include "worldfiles.h"

namespace {

// Loads one file by path into a one-texture batch: the result, and the array
// through *array.
std::int32_t loadPath(const std::string& path, std::int32_t mode, GLuint** array) {
  const std::string names = path + '\0';
  return vyxLoadTextures(names.c_str(), 1, array, mode);
}

// Fails the test where a loaded texture does not hold the image, or any of
// its levels differs from the same level of the texture loaded from a file.
void expectSameTexture(GLuint texture, GLuint fromFile, const TestImage& image) {
  EXPECT_EQ(readLevel(texture, 0, image.alpha), image.pixels);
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
  const TestImage images[] = {patterned(8, 4, 1), patterned(6, 2, 0), patterned(256, 128, 1),
                              patterned(256, 256, 0), patterned(1, 1, 0xFF)};
  for (const TestImage& image : images) {
    for (std::int32_t mode : {VYX_MIPMAPPING, VYX_LINEAR}) {
      SCOPED_TRACE(testing::Message() << image.width << " x " << image.height << " alpha "
                                      << int{image.alpha} << " mode " << mode);
      const Bytes bytes = qtfBytes(image);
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
  for (const TestImage& image : {patterned(8, 4, 1), patterned(256, 256, 0)}) {
    SCOPED_TRACE(testing::Message() << image.width << " x " << image.height);
    Bytes bytes = qtfBytes(image);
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
  // Width and height of an RGBA image: about 17 GB and 4 GB.
  const std::uint16_t announced[][2] = {{65535, 65535}, {65535, 16384}};
  for (const auto& sides : announced) {
    SCOPED_TRACE(testing::Message() << sides[0] << " x " << sides[1]);
    ByteWriter out;
    out.u16(sides[0]).u16(sides[1]).u8(1);
    out.bytes.resize(out.bytes.size() + 300000, 7);
    GLuint* array = nullptr;
    const long peakBefore = peakVirtualKb();
    EXPECT_EQ(loadThroughPipe(out.bytes, VYX_MIPMAPPING, &array), 0);
    // Threads that allocate for the first time in between (the pipe's
    // writer, the GL driver's workers) each reserve a 64 MB heap arena: well
    // under the 4 GB announced.
    EXPECT_LT(peakVirtualKb() - peakBefore, 1024 * 1024) << "a block far beyond what came";
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(openFileCount(), filesBefore);
    vyxFreeTextures(1, array);
  }
}

// Every prefix of a valid file is refused through a pipe as from a file.
TEST_F(QtfLoad, EveryPrefixFailsFromAPipeAndFromAFile) {
  const Bytes whole = qtfBytes(patterned(4, 4, 1));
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
  const TestImage rgba = patterned(8, 8, 1);
  const TestImage rgb = patterned(4, 2, 0);
  const std::string names = dir.write("rgba.qtf", qtfBytes(rgba)) + '\0' +
                            dir.write("rgb.qtf", qtfBytes(rgb)) + '\0';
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
        EXPECT_EQ(readLevel(array[0], 0, rgba.alpha), rgba.pixels);
      }
      vyxFreeTextures(2, array);
    }
  }
}

}  // namespace
