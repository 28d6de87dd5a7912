/*
 * Tests the texture loader through a live GL context: mip chains and their box-filtered levels,
 * the format picked by the alpha byte, the filters picked by the mode, batches read from a names
 * block, and what stays loaded when a file is short or missing or an allocation is made to fail.
 * It also tests vyxShrinkImage on its own and checks the particle texture built into the run
 * folder. The TextureTest fixture gives each test a fresh temporary folder, writes QTF files into
 * it through write, and removes them in TearDown. Each test compares levels read back with
 * readLevel against the source pixels or plainBoxShrink, and the allocation count from vyxMemCount
 * against the allocations it expects.
 */
#include "glcontext.h"
#include "texturefiles.h"
#include "vyx.h"
#include "vyxmem.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Binds the texture, so it changes GL_TEXTURE_BINDING_2D; callers that check the loader's binding
// read it first. A level past the end of the chain reports width 0, which the tests use to tell a
// missing level; the -1 start only survives if the query writes nothing.
GLint levelParameter(GLuint texture, int level, GLenum name) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint value = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
  return value;
}

// Binds the texture as levelParameter does, then reads a whole-texture parameter such as a filter.
GLint textureParameter(GLuint texture, GLenum name) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint value = -1;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

// Each test starts with allocation-failure injection off and its own empty folder. Anything
// written through write is deleted afterwards.
class TextureTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // mkdtemp fills in the Xs in place, so the pattern must be a writable array and not a string
    // literal.
    char pattern[] = "/tmp/sbtexXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // vyxMemFailAt(0) turns injection off. The tests then read vyxMemCount as the allocations made
    // since that call, so the count starts at zero here.
    vyxMemFailAt(0);
  }
  void TearDown() override {
    // Disarms any failure a test left armed, so that the file removal and later tests allocate
    // normally.
    vyxMemFailAt(0);
    // Only files that were opened are listed. A name written twice is listed twice, and the second
    // remove simply fails. rmdir only succeeds once the folder is empty.
    for (const std::string& path : files_) std::remove(path.c_str());
    rmdir(dir_.c_str());
    GlTest::TearDown();
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // When the file cannot be opened, the path is still returned so that the test goes on to a load
  // that fails, while EXPECT_NE records the error. An empty Bytes gives an empty file, which the
  // short-file cases need.
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string p = path(name);
    std::FILE* file = std::fopen(p.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return p;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    files_.push_back(p);
    return p;
  }
  std::string write(const std::string& name, const TestImage& image) {
    return write(name, qtfBytes(image));
  }

  // A names block: every name followed by its zero byte.
  static std::string block(const std::vector<std::string>& names) {
    std::string b;
    for (const std::string& n : names) {
      b += n;
      b.push_back('\0');
    }
    return b;
  }

  // Loads one file; returns the array (freed by the test through release).
  GLuint* loadOne(const std::string& file, std::int32_t mode, std::int32_t* result) {
    GLuint* array = nullptr;
    const std::string names = block({file});
    *result = vyxLoadTextures(names.c_str(), 1, &array, mode);
    return array;
  }

 private:
  std::string dir_;
  std::vector<std::string> files_;
};

// ---- Mip chains ---------------------------------------------------------------

TEST_F(TextureTest, MipChainRunsWhileBothSidesStayEven) {
  // levels is the expected chain length: halving goes on while both sides are even.
  struct Case {
    int width, height, levels;
  };
  // For example, 256 x 64 halves six times down to 4 x 1, giving 7 levels. 64 x 48 reaches 4 x 3
  // at level 4 and stops there with 5 levels. 8 x 2 goes to 4 x 1 and stops with 2 levels. 3 x 5
  // keeps only level 0.
  const Case cases[] = {{256, 256, 9}, {256, 64, 7}, {64, 48, 5}, {3, 5, 1}, {1, 1, 1}, {8, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const TestImage image = patterned(c.width, c.height, 0);
    std::int32_t result = 0;
    GLuint* array = loadOne(write("chain.qtf", image), VYX_MIPMAPPING, &result);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(result, 1);
    for (int j = 0; j < c.levels; ++j) {
      EXPECT_EQ(levelParameter(array[0], j, GL_TEXTURE_WIDTH), c.width >> j) << "level " << j;
      EXPECT_EQ(levelParameter(array[0], j, GL_TEXTURE_HEIGHT), c.height >> j) << "level " << j;
      // Each level is compared with the full image shrunk straight to that size, not with the
      // level above it.
      EXPECT_EQ(readLevel(array[0], j, 0), plainBoxShrink(image, c.width >> j, c.height >> j))
          << "level " << j;
    }
    // The first level past the chain must not exist.
    EXPECT_EQ(levelParameter(array[0], c.levels, GL_TEXTURE_WIDTH), 0);
    vyxFreeTextures(1, array);
  }
}

TEST_F(TextureTest, BoxFilterTruncates) {
  // Red 255, 255, 255, 254 sum to 1019; 1019 / 4 is 254, not a rounded 255.
  TestImage image{2, 2, 0, {255, 1, 2, 255, 1, 2, 255, 1, 2, 254, 2, 3}};
  std::int32_t result = 0;
  GLuint* array = loadOne(write("trunc.qtf", image), VYX_MIPMAPPING, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readLevel(array[0], 0, 0), image.pixels);
  // Green (1 + 1 + 1 + 2) / 4 truncates to 1, and blue (2 + 2 + 2 + 3) / 4 truncates to 2.
  EXPECT_EQ(readLevel(array[0], 1, 0), (Bytes{254, 1, 2}));
  vyxFreeTextures(1, array);
}

TEST_F(TextureTest, EveryLevelComesFromTheFullImage) {
  // Quarters with red sums 7, 3, 3, 3: level 1 is 1, 0, 0, 0 and level 2 is
  // 16 / 16 = 1, where filtering level 1 again would give 0.
  const std::uint8_t red[16] = {4, 1, 3, 0,  //
                                1, 1, 0, 0,  //
                                0, 0, 1, 1,  //
                                3, 0, 0, 1};
  TestImage image{4, 4, 1, {}};
  // Every texel is opaque, with only red varying, so the alpha channel cannot mask a wrong red.
  for (std::uint8_t r : red) image.pixels.insert(image.pixels.end(), {r, 0, 0, 255});
  std::int32_t result = 0;
  GLuint* array = loadOne(write("quarters.qtf", image), VYX_MIPMAPPING, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readLevel(array[0], 1, 1),
            (Bytes{1, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
  EXPECT_EQ(readLevel(array[0], 2, 1), (Bytes{1, 0, 0, 255}));
  vyxFreeTextures(1, array);
}

TEST_F(TextureTest, RgbRowsAreTakenTightlyPacked) {
  // Under the default unpack alignment of 4, the 6-byte rows of a 2 x 2 RGB
  // level would be read from the wrong offsets.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const TestImage image = patterned(4, 4, 0);
  std::int32_t result = 0;
  GLuint* array = loadOne(write("rgb.qtf", image), VYX_MIPMAPPING, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readLevel(array[0], 1, 0), plainBoxShrink(image, 2, 2));
  vyxFreeTextures(1, array);

  const TestImage small = patterned(2, 2, 0);
  // Level 0 of a 2 x 2 RGB image also has 6-byte rows, so the unmipmapped path is checked too.
  array = loadOne(write("rgb2.qtf", small), VYX_LINEAR, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readLevel(array[0], 0, 0), small.pixels);
  vyxFreeTextures(1, array);

  // The caller's alignment is left as it was.
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4);
}

// ---- Formats and filters -------------------------------------------------------

TEST_F(TextureTest, AlphaByteChoosesRgbaOrRgb) {
  // Any nonzero alpha byte, not just 1, must select RGBA.
  for (std::uint8_t alpha : {std::uint8_t{1}, std::uint8_t{0xFF}, std::uint8_t{0}}) {
    SCOPED_TRACE(testing::Message() << "alpha byte " << int(alpha));
    const TestImage image = patterned(2, 2, alpha);
    std::int32_t result = 0;
    GLuint* array = loadOne(write("fmt.qtf", image), VYX_NEAREST, &result);
    EXPECT_EQ(result, 1);
    const GLint format = levelParameter(array[0], 0, GL_TEXTURE_INTERNAL_FORMAT);
    if (alpha != 0) {
      // Drivers may report the internal format as the legacy component count (4 or 3) or as an
      // enum, so all three are accepted. The alpha size check is what actually tells the two
      // apart.
      EXPECT_TRUE(format == 4 || format == GL_RGBA || format == GL_RGBA8) << format;
      EXPECT_GT(levelParameter(array[0], 0, GL_TEXTURE_ALPHA_SIZE), 0);
    } else {
      EXPECT_TRUE(format == 3 || format == GL_RGB || format == GL_RGB8) << format;
      EXPECT_EQ(levelParameter(array[0], 0, GL_TEXTURE_ALPHA_SIZE), 0);
    }
    EXPECT_EQ(readLevel(array[0], 0, alpha), image.pixels);
    vyxFreeTextures(1, array);
  }
}

TEST_F(TextureTest, ModeChoosesTheFilters) {
  struct Case {
    std::int32_t mode;
    GLint mag, min;
    bool chain;
  };
  const Case cases[] = {{VYX_NEAREST, GL_NEAREST, GL_NEAREST, false},
                        {VYX_LINEAR, GL_LINEAR, GL_LINEAR, false},
                        {VYX_MIPMAPPING, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true},
                        {7, GL_NEAREST, GL_NEAREST, false},
                        {-1, GL_NEAREST, GL_NEAREST, false}};
  const std::string file = write("mode.qtf", patterned(4, 4, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    std::int32_t result = 0;
    GLuint* array = loadOne(file, c.mode, &result);
    EXPECT_EQ(result, 1);
    // The texture loaded last stays bound.
    GLint bound = 0;
    // Read before textureParameter, which rebinds array[0] itself.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), array[0]);
    EXPECT_EQ(textureParameter(array[0], GL_TEXTURE_MAG_FILTER), c.mag);
    EXPECT_EQ(textureParameter(array[0], GL_TEXTURE_MIN_FILTER), c.min);
    // The 4 x 4 image has a 2-wide level 1 only when a chain is built.
    EXPECT_EQ(levelParameter(array[0], 1, GL_TEXTURE_WIDTH), c.chain ? 2 : 0);
    vyxFreeTextures(1, array);
  }
}

// ---- Batches ------------------------------------------------------------------

TEST_F(TextureTest, NamesBlockLoadsInOrder) {
  const TestImage first = patterned(2, 2, 0);
  TestImage second = patterned(4, 2, 1);
  // The files are written before block runs, so each name is the full path in the temporary
  // folder.
  const std::string names = block({write("first.qtf", first), write("second.qtf", second)});
  GLuint* array = nullptr;
  EXPECT_EQ(vyxLoadTextures(names.c_str(), 2, &array, VYX_LINEAR), 1);
  ASSERT_NE(array, nullptr);
  EXPECT_NE(array[0], array[1]);
  EXPECT_EQ(readLevel(array[0], 0, 0), first.pixels);
  EXPECT_EQ(readLevel(array[1], 0, 1), second.pixels);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // The binding is left on the texture loaded last, here the second one.
  EXPECT_EQ(static_cast<GLuint>(bound), array[1]);
  vyxFreeTextures(2, array);

  // With count 1 only the first name is visited.
  const std::string withMissing = block({path("first.qtf"), path("missing.qtf")});
  EXPECT_EQ(vyxLoadTextures(withMissing.c_str(), 1, &array, VYX_LINEAR), 1);
  EXPECT_EQ(readLevel(array[0], 0, 0), first.pixels);
  vyxFreeTextures(1, array);
}

TEST_F(TextureTest, CountZeroOpensNothingAndSucceeds) {
  const std::string names = block({path("missing.qtf")});
  GLuint* array = nullptr;
  // A count of 0 succeeds and still hands back an array, which is freed with the same count.
  EXPECT_EQ(vyxLoadTextures(names.c_str(), 0, &array, VYX_MIPMAPPING), 1);
  ASSERT_NE(array, nullptr);
  vyxFreeTextures(0, array);
}

TEST_F(TextureTest, NegativeCountFailsWithNoArray) {
  const std::string names = block({write("ok.qtf", patterned(2, 2, 0))});
  GLuint dummy = 0;
  // Pointing array at a local first shows that the loader really writes null, rather than leaving
  // the pointer untouched.
  GLuint* array = &dummy;
  EXPECT_EQ(vyxLoadTextures(names.c_str(), -1, &array, VYX_NEAREST), 0);
  EXPECT_EQ(array, nullptr);
  // A negative count is refused before anything is allocated.
  EXPECT_EQ(vyxMemCount(), 0u);
}

TEST_F(TextureTest, MissingFileFailsButTheArrayIsTheCallers) {
  const TestImage first = patterned(2, 2, 0);
  const std::string good = write("good.qtf", first);
  // Missing first file: the array is still handed over.
  GLuint* array = nullptr;
  std::string names = block({path("missing.qtf"), good});
  // The batch stops at the first failing name, so the good second file is never loaded, yet the
  // caller still owns the array.
  EXPECT_EQ(vyxLoadTextures(names.c_str(), 2, &array, VYX_NEAREST), 0);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(levelParameter(array[1], 0, GL_TEXTURE_WIDTH), 0);  // never visited
  vyxFreeTextures(2, array);

  // Missing second file: the first texture keeps its image.
  array = nullptr;
  names = block({good, path("missing.qtf")});
  EXPECT_EQ(vyxLoadTextures(names.c_str(), 2, &array, VYX_MIPMAPPING), 0);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(readLevel(array[0], 0, 0), first.pixels);
  EXPECT_EQ(levelParameter(array[1], 0, GL_TEXTURE_WIDTH), 0);
  vyxFreeTextures(2, array);
}

TEST_F(TextureTest, BytesBehindThePixelBlockAreIgnored) {
  const TestImage image = patterned(2, 4, 1);
  Bytes bytes = qtfBytes(image);
  // Seven extra bytes after the pixels must neither fail the load nor shift the texels.
  bytes.insert(bytes.end(), {9, 9, 9, 9, 9, 9, 9});
  std::int32_t result = 0;
  GLuint* array = loadOne(write("trailing.qtf", bytes), VYX_NEAREST, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readLevel(array[0], 0, 1), image.pixels);
  vyxFreeTextures(1, array);
}

TEST_F(TextureTest, ShortFilesFailAndEarlierTexturesStay) {
  const TestImage first = patterned(2, 2, 0);
  const std::string good = write("good.qtf", first);
  const Bytes full = qtfBytes(patterned(4, 4, 1));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The cases cover an empty file, a cut-off header, a header with no pixels, pixels one byte
  // short, a header announcing far more than the file holds, and zero width or zero height.
  const Case cases[] = {
      {"empty file", {}},
      {"one byte", Bytes(full.begin(), full.begin() + 1)},
      {"four header bytes", Bytes(full.begin(), full.begin() + 4)},
      {"header only", Bytes(full.begin(), full.begin() + 5)},
      {"one pixel byte short", Bytes(full.begin(), full.end() - 1)},
      // 65535 x 65535 RGBA announces about 17 GB in a file of 9 bytes.
      {"huge header", {0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 2, 3, 4}},
      {"zero width", {0, 0, 2, 0, 0}},
      {"zero height", {2, 0, 0, 0, 1, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The good file sits on both sides of the bad one. The first must keep its image, and the
    // third must never be visited.
    const std::string names = block({good, write("short.qtf", c.bytes), good});
    for (std::int32_t mode : {VYX_NEAREST, VYX_MIPMAPPING}) {
      GLuint* array = nullptr;
      // Restarts the allocation count for each load, so that the count below covers this load
      // alone.
      vyxMemFailAt(0);
      EXPECT_EQ(vyxLoadTextures(names.c_str(), 3, &array, mode), 0);
      ASSERT_NE(array, nullptr);
      EXPECT_EQ(readLevel(array[0], 0, 0), first.pixels);
      EXPECT_EQ(levelParameter(array[1], 0, GL_TEXTURE_WIDTH), 0);
      EXPECT_EQ(levelParameter(array[2], 0, GL_TEXTURE_WIDTH), 0);
      // No pixel block is allocated for the short file: the array, then the
      // first file's block and (for a chain) its two levels.
      EXPECT_EQ(vyxMemCount(), mode == VYX_MIPMAPPING ? 4u : 2u);
      vyxFreeTextures(3, array);
    }
  }
}

// ---- Allocation failures ---------------------------------------------------------

TEST_F(TextureTest, ArrayAllocationFailureLeavesNoArray) {
  const std::string names = block({write("ok.qtf", patterned(2, 2, 0))});
  GLuint dummy = 0;
  GLuint* array = &dummy;
  vyxMemFailAt(1);
  EXPECT_EQ(vyxLoadTextures(names.c_str(), 1, &array, VYX_NEAREST), 0);
  EXPECT_EQ(array, nullptr);
  // The one failed attempt is counted, and nothing after it is tried.
  EXPECT_EQ(vyxMemCount(), 1u);
}

TEST_F(TextureTest, PixelBlockAllocationFailureKeepsEarlierTextures) {
  const TestImage first = patterned(2, 2, 0);
  const std::string names =
      block({write("one.qtf", first), write("two.qtf", patterned(2, 2, 1))});
  GLuint* array = nullptr;
  vyxMemFailAt(3);  // array, first block, second block
  EXPECT_EQ(vyxLoadTextures(names.c_str(), 2, &array, VYX_LINEAR), 0);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(readLevel(array[0], 0, 0), first.pixels);
  EXPECT_EQ(levelParameter(array[1], 0, GL_TEXTURE_WIDTH), 0);
  vyxFreeTextures(2, array);
}

// The failure hits level 1 of a 4 x 4 chain after level 0 has been uploaded.
TEST_F(TextureTest, LevelAllocationFailureKeepsUploadedLevelsAndSetsNoFilter) {
  const TestImage image = patterned(4, 4, 1);
  std::int32_t result = 1;
  vyxMemFailAt(4);  // array, pixel block, level 0, level 1
  GLuint* array = loadOne(write("chain.qtf", image), VYX_MIPMAPPING, &result);
  EXPECT_EQ(result, 0);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(readLevel(array[0], 0, 1), image.pixels);
  EXPECT_EQ(levelParameter(array[0], 1, GL_TEXTURE_WIDTH), 0);
  // GL_NEAREST_MIPMAP_LINEAR is the GL default min filter, so the loader set no filter on this
  // texture.
  EXPECT_EQ(textureParameter(array[0], GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
  vyxFreeTextures(1, array);
}

TEST_F(TextureTest, FreeTexturesDeletesEveryName) {
  const std::string file = write("a.qtf", patterned(2, 2, 0));
  // Loading the same file twice must still give two distinct texture names, both of which are
  // deleted.
  const std::string names = block({file, file});
  GLuint* array = nullptr;
  ASSERT_EQ(vyxLoadTextures(names.c_str(), 2, &array, VYX_NEAREST), 1);
  const GLuint a = array[0], b = array[1];
  EXPECT_TRUE(glIsTexture(a));
  EXPECT_TRUE(glIsTexture(b));
  vyxFreeTextures(2, array);
  EXPECT_FALSE(glIsTexture(a));
  EXPECT_FALSE(glIsTexture(b));
}

// ---- Box filter ---------------------------------------------------------------

TEST(ShrinkImage, LeavesTheColumnsAndRowsThatDoNotDivideUnread) {
  // 5 x 4 RGB to 2 x 1: blocks of 2 x 4; column 4 is never read.
  TestImage image{5, 4, 0, Bytes(5 * 4 * 3, 10)};
  // Column 4 is set to 250, so reading it would pull any block average well above 10.
  for (int y = 0; y < 4; ++y)
    for (int c = 0; c < 3; ++c) image.pixels[(y * 5 + 4) * 3 + c] = 250;
  image.pixels[(3 * 5 + 3) * 3] = 17;  // red of one texel of the second block
  vyxMemFailAt(0);
  std::uint8_t* out = vyxShrinkImage(5, 4, 2, 1, 0, image.pixels.data());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{10, 10, 10, 10, 10, 10}));  // (70 + 17) / 8 = 10
  vyxFree(out);

  // 2 x 5 RGBA to 1 x 2: blocks of 2 x 2; row 4 is never read.
  TestImage tall{2, 5, 1, Bytes(2 * 5 * 4, 8)};
  // Row 4, the last one, begins at byte 4 * 2 * 4 = 32 and holds 8 bytes; reading it would raise
  // the average above 8.
  for (int i = 0; i < 8; ++i) tall.pixels[4 * 2 * 4 + i] = 255;
  out = vyxShrinkImage(2, 5, 1, 2, 1, tall.pixels.data());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Bytes(out, out + 8), Bytes(8, 8));
  vyxFree(out);
}

TEST(ShrinkImage, SumsLargeBlocksWithoutOverflow) {
  // A 3000 x 3000 block of 255s sums to about 2.3e9, past the range of a
  // signed 32-bit integer (any block of more than 8421504 texels does, such
  // as the last level of a 4096 x 4096 chain).
  const int side = 3000;
  Bytes pixels(static_cast<std::size_t>(side) * side * 3, 255);
  // Red sums to 255 * (9000000 - 1), and dividing by 9000000 truncates that to 254.
  pixels[0] = 0;  // one texel short of full red: still truncates to 254
  vyxMemFailAt(0);
  std::uint8_t* out = vyxShrinkImage(side, side, 1, 1, 0, pixels.data());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 254);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], 255);
  vyxFree(out);
}

TEST(ShrinkImage, RefusesSidesItCannotShrinkTo) {
  const Bytes pixels(4 * 4 * 4, 1);
  vyxMemFailAt(0);
  // The target sides tried are a width of 0, a height of 0, a width of 8 (beyond 4) and a height
  // of 5 (beyond 4). Each is refused without allocating.
  EXPECT_EQ(vyxShrinkImage(4, 4, 0, 1, 1, pixels.data()), nullptr);
  EXPECT_EQ(vyxShrinkImage(4, 4, 2, 0, 1, pixels.data()), nullptr);
  EXPECT_EQ(vyxShrinkImage(4, 4, 8, 2, 1, pixels.data()), nullptr);
  EXPECT_EQ(vyxShrinkImage(4, 4, 2, 5, 1, pixels.data()), nullptr);
  EXPECT_EQ(vyxMemCount(), 0u);
  vyxMemFailAt(1);
  // With valid sides, a failed output allocation also gives null.
  EXPECT_EQ(vyxShrinkImage(4, 4, 2, 2, 1, pixels.data()), nullptr);
  vyxMemFailAt(0);
}

// ---- The particle texture -----------------------------------------------------------

TEST_F(TextureTest, ParticleTextureIsASoftDiscInAlphaOverBlack) {
  GLuint* array = nullptr;
  // A bare name, so the file is looked up in the working folder and not in the fixture's temporary
  // one.
  const char names[] = "particle.qtf";
  ASSERT_EQ(vyxLoadTextures(names, 1, &array, VYX_MIPMAPPING), 1)
      << "particle.qtf must be built into the folder the tests run in";
  const GLint size = levelParameter(array[0], 0, GL_TEXTURE_WIDTH);
  EXPECT_EQ(levelParameter(array[0], 0, GL_TEXTURE_HEIGHT), size);
  ASSERT_GE(size, 32);
  // For a positive size, size & (size - 1) is zero only when size is a power of two.
  ASSERT_EQ(size & (size - 1), 0) << "a power of two";
  int levels = 0;
  while (levelParameter(array[0], levels, GL_TEXTURE_WIDTH) > 0) ++levels;
  // A chain of n levels halves n - 1 times, so it reaches 1 x 1 exactly when 1 << (n - 1) equals
  // size.
  EXPECT_EQ(1 << (levels - 1), size) << "the chain runs down to 1 x 1";
  EXPECT_EQ(textureParameter(array[0], GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);

  const Bytes texels = readLevel(array[0], 0, 1);
  ASSERT_EQ(texels.size(), static_cast<std::size_t>(size) * size * 4);
  // Each texel has four bytes, and alpha is the last of them.
  auto alphaAt = [&](int x, int y) { return int(texels[(y * size + x) * 4 + 3]); };
  for (std::size_t i = 0; i < texels.size(); i += 4) {
    ASSERT_EQ(texels[i] | texels[i + 1] | texels[i + 2], 0) << "RGB is black";
  }
  const int h = size / 2;
  // The corners and the middle of the left edge are fully opaque black; the centre is almost
  // transparent.
  EXPECT_EQ(alphaAt(0, 0), 255);
  EXPECT_EQ(alphaAt(size - 1, size - 1), 255);
  EXPECT_EQ(alphaAt(0, h), 255);
  EXPECT_LE(alphaAt(h, h), 4) << "the centre shows the particle's own colour";
  // Alpha rises smoothly from the centre outwards and is the same in every
  // direction.
  for (int x = h; x + 1 < size; ++x) {
    EXPECT_LE(alphaAt(x, h), alphaAt(x + 1, h));
    EXPECT_LE(alphaAt(x + 1, h) - alphaAt(x, h), 40) << "no hard edge at " << x;
  }
  // Mirroring in x together with the diagonal y = x forces the same alpha in all eight symmetric
  // directions.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      ASSERT_EQ(alphaAt(x, y), alphaAt(size - 1 - x, y));
      ASSERT_EQ(alphaAt(x, y), alphaAt(y, x));
    }
  vyxFreeTextures(1, array);
}

}  // namespace
