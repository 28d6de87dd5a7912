// TLST texture lists, loaded into a world in a real GL context from files
// and named pipes, allocation failures after the name block, and the world's
// texture names outliving the world.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loadertest.h"
#include "vyxmem.h"
#include "vyxtexture.h"
#include "vyxworld.h"
#include "worldfiles.h"

namespace {

using Colour = std::array<std::uint8_t, 4>;

const Colour RED{200, 10, 20, 255};
const Colour GREEN{5, 180, 30, 255};
const Colour BLUE{1, 2, 250, 128};

// A stand-in address for "the array the world held before": compared, never
// read.
GLuint* const EARLIER_ARRAY = reinterpret_cast<GLuint*>(alignof(GLuint) * 1000);

class TextureList : public LoaderGlTest {
 protected:
  VYX_WORLD world{};

  std::string texture(const std::string& name, const Colour& colour, std::uint8_t alpha = 0) {
    return dir.write(name, qtfBytes(2, 2, alpha, colour));
  }

  std::int32_t loadList(const Bytes& bytes) {
    return vyxLoadTextureList(dir.write("list.tlst", bytes).c_str(), &world);
  }

  void expectUnchanged(const char* what) {
    EXPECT_EQ(world.textureCount, 77) << what;
    EXPECT_EQ(world.textureIds, EARLIER_ARRAY) << what;
  }

  void markEarlierList() {
    world.textureCount = 77;
    world.textureIds = EARLIER_ARRAY;
  }

  // The first texel of level 0 of a texture (alpha 255 for an RGB one).
  static Colour firstTexel(GLuint name) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width > 0 ? width * width * 4 : 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return Colour{pixels[0], pixels[1], pixels[2], pixels[3]};
  }
};

TEST_F(TextureList, ThreeNamesLoadInOrderAsMipmappedTextures) {
  std::vector<std::string> names{texture("red.qtf", RED), texture("green.qtf", GREEN),
                                 texture("blue.qtf", BLUE, 1)};
  ASSERT_EQ(loadList(tlstBytes(names)), 1);
  ASSERT_EQ(world.textureCount, 3);
  ASSERT_NE(world.textureIds, nullptr);
  EXPECT_EQ(firstTexel(world.textureIds[0]), RED);
  EXPECT_EQ(firstTexel(world.textureIds[1]), GREEN);
  EXPECT_EQ(firstTexel(world.textureIds[2]), BLUE);
  glBindTexture(GL_TEXTURE_2D, world.textureIds[2]);
  GLint minFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
  vyxFreeTextures(world.textureCount, world.textureIds);
}

TEST_F(TextureList, BytesBehindTheNameBlockAreNotRead) {
  Bytes bytes = tlstBytes({texture("red.qtf", RED)});
  bytes.insert(bytes.end(), {'j', 'u', 'n', 'k'});
  ASSERT_EQ(loadList(bytes), 1);
  EXPECT_EQ(world.textureCount, 1);
  vyxFreeTextures(world.textureCount, world.textureIds);
}

TEST_F(TextureList, WrongMagicOrMissingFileOrShortHeaderLeavesTheWorldUnchanged) {
  Bytes good = tlstBytes({texture("red.qtf", RED)});
  markEarlierList();
  for (int i = 0; i < 4; ++i) {
    Bytes bad = good;
    bad[i] = static_cast<std::uint8_t>(bad[i] ^ 0x20);
    EXPECT_EQ(loadList(bad), 0) << "magic byte " << i;
    expectUnchanged("wrong magic");
  }
  EXPECT_EQ(vyxLoadTextureList((dir.path + "/none.tlst").c_str(), &world), 0);
  expectUnchanged("missing file");
  for (std::size_t length : {3u, 5u, 9u}) {
    EXPECT_EQ(loadList(Bytes(good.begin(), good.begin() + static_cast<long>(length))), 0);
    expectUnchanged("short header");
  }
}

TEST_F(TextureList, MissingSecondTextureGivesZeroWithTheCountAndTheArray) {
  std::vector<std::string> names{texture("red.qtf", RED), dir.path + "/missing.qtf",
                                 texture("blue.qtf", BLUE)};
  EXPECT_EQ(loadList(tlstBytes(names)), 0);
  EXPECT_EQ(world.textureCount, 3);
  ASSERT_NE(world.textureIds, nullptr);
  EXPECT_EQ(firstTexel(world.textureIds[0]), RED);
  vyxFreeTextures(world.textureCount, world.textureIds);
}

TEST_F(TextureList, NameBlocksThatDoNotHoldTheirNamesAreRefused) {
  std::string red = texture("red.qtf", RED);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::string redBlock = red + '\0';
  const Case cases[] = {
      {"two names announced, one given",
       ByteWriter().raw("TLST").i16(2).u32(static_cast<std::uint32_t>(redBlock.size()))
           .raw(redBlock).bytes},
      {"last name not ended within the block",
       ByteWriter().raw("TLST").i16(1).u32(static_cast<std::uint32_t>(red.size()))
           .raw(red).u8(0).bytes},
      {"empty block, one name", ByteWriter().raw("TLST").i16(1).u32(0).bytes},
      {"file ends inside the block",
       ByteWriter().raw("TLST").i16(1).u32(static_cast<std::uint32_t>(redBlock.size() + 1))
           .raw(redBlock).bytes},
      {"block length far beyond the file",
       ByteWriter().raw("TLST").i16(1).u32(0xFFFFFFFFu).raw(redBlock).bytes},
  };
  for (const Case& c : cases) {
    markEarlierList();
    EXPECT_EQ(loadList(c.bytes), 0) << c.what;
    expectUnchanged(c.what);
  }
  // A block longer than the file is refused before anything is allocated.
  vyxMemFailAt(0);
  EXPECT_EQ(loadList(cases[4].bytes), 0);
  EXPECT_EQ(vyxMemCount(), 0ul);
}

TEST_F(TextureList, NameBlockThatCannotBeAllocatedLeavesTheWorldUnchanged) {
  Bytes bytes = tlstBytes({texture("red.qtf", RED)});
  markEarlierList();
  vyxMemFailAt(1);
  EXPECT_EQ(loadList(bytes), 0);
  expectUnchanged("no name block");
}

TEST_F(TextureList, NegativeCountGivesZeroAndNoArray) {
  std::string redBlock = texture("red.qtf", RED) + '\0';
  markEarlierList();
  Bytes bytes = ByteWriter().raw("TLST").i16(-2).u32(static_cast<std::uint32_t>(redBlock.size()))
                    .raw(redBlock).bytes;
  EXPECT_EQ(loadList(bytes), 0);
  EXPECT_EQ(world.textureCount, -2);
  EXPECT_EQ(world.textureIds, nullptr);
}

// The world release leaves the texture names alone: the array stays
// allocated and its textures alive until the owner frees them.
TEST_F(TextureList, TextureNamesOutliveTheWorld) {
  WWorld w;
  w.sectors = {WSector{{-1, -1, -1}, {1, 1, 1}, {}, {squarePolygon(1, 0, 0, 1, 1, 0, 0)}, {}}};
  VYX_WORLD* loaded = vyxLoadWorld(dir.write("w.binwld", binwldBytes(w)).c_str());
  ASSERT_NE(loaded, nullptr);
  std::string list = dir.write("list.tlst", tlstBytes({texture("red.qtf", RED),
                                                        texture("green.qtf", GREEN)}));
  ASSERT_EQ(vyxLoadTextureList(list.c_str(), loaded), 1);
  std::int16_t count = loaded->textureCount;
  GLuint* names = loaded->textureIds;
  vyxFreeWorld(loaded);
  ASSERT_EQ(count, 2);
  for (int i = 0; i < count; ++i) EXPECT_EQ(glIsTexture(names[i]), GL_TRUE) << i;
  EXPECT_EQ(firstTexel(names[1]), GREEN);
  vyxFreeTextures(count, names);
}

// The same list served through a named pipe: same count, same textures.
// An empty list loads from a pipe as from a file.
TEST_F(TextureList, NamedPipeLoadsExactlyAsAFile) {
  const Bytes list = tlstBytes({texture("red.qtf", RED), texture("green.qtf", GREEN),
                                texture("blue.qtf", BLUE, 1)});
  ASSERT_EQ(loadList(list), 1);
  VYX_WORLD fromPipe{};
  ASSERT_EQ(throughPipe(dir.path, list,
                        [&](const std::string& p) { return vyxLoadTextureList(p.c_str(), &fromPipe); }),
            1);
  ASSERT_EQ(fromPipe.textureCount, world.textureCount);
  ASSERT_NE(fromPipe.textureIds, nullptr);
  for (int i = 0; i < world.textureCount; ++i) {
    EXPECT_EQ(firstTexel(fromPipe.textureIds[i]), firstTexel(world.textureIds[i])) << i;
  }
  vyxFreeTextures(world.textureCount, world.textureIds);
  vyxFreeTextures(fromPipe.textureCount, fromPipe.textureIds);

  VYX_WORLD empty{};
  EXPECT_EQ(throughPipe(dir.path, tlstBytes({}),
                        [&](const std::string& p) { return vyxLoadTextureList(p.c_str(), &empty); }),
            1);
  EXPECT_EQ(empty.textureCount, 0);
  ASSERT_NE(empty.textureIds, nullptr);
  vyxFreeTextures(empty.textureCount, empty.textureIds);
}

// A pipe cannot say how long it is, so a name block of 4 GB is taken on
// trust; the block grows only with the bytes that really come, and the
// list is refused when the pipe closes early.
TEST_F(TextureList, PipeThatAnnouncesMoreThanItSendsCostsOnlyWhatItSent) {
  std::string redBlock = texture("red.qtf", RED) + '\0';
  const Bytes bytes = ByteWriter().raw("TLST").i16(1).u32(0xFFFFFFFFu).raw(redBlock)
                          .raw(std::string(200000, 'x')).bytes;
  markEarlierList();
  const long peakBefore = peakVirtualKb();
  EXPECT_EQ(throughPipe(dir.path, bytes,
                        [&](const std::string& p) { return vyxLoadTextureList(p.c_str(), &world); }),
            0);
  expectUnchanged("block longer than the pipe");
  // Threads that allocate for the first time in between (the pipe's
  // writer, the GL driver's workers) each reserve a 64 MB heap arena: well
  // under the 4 GB the pipe announced.
  EXPECT_LT(peakVirtualKb() - peakBefore, 1024 * 1024) << "a block far beyond what came";
}

// Every allocation after the name block made to fail, once and from then
// on: the result is 0, the count is the file's, the array is none only when
// it was the array that failed, the textures before the failing file keep
// their images, nothing leaks and no file stays open.
TEST_F(TextureList, EveryAllocationAfterTheNameBlockGivesZero) {
  const Colour colours[] = {RED, GREEN, BLUE};
  const std::string list =
      dir.write("list.tlst", tlstBytes({texture("red.qtf", RED), texture("green.qtf", GREEN),
                                        texture("blue.qtf", BLUE, 1)}));
  ASSERT_EQ(vyxLoadTextureList(list.c_str(), &world), 1);
  const unsigned long total = vyxMemCount();
  vyxFreeTextures(world.textureCount, world.textureIds);
  // The name block, the array, then per 2 x 2 file its block and two levels.
  ASSERT_EQ(total, 2ul + 3 * 3);
  for (bool sticky : {false, true}) {
    for (unsigned long n = 2; n <= total; ++n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << (sticky ? " on" : " once"));
      world = VYX_WORLD{};
      vyxMemFailAt(n, sticky);
      EXPECT_EQ(vyxLoadTextureList(list.c_str(), &world), 0);
      vyxMemFailAt(0);
      EXPECT_EQ(world.textureCount, 3);
      EXPECT_EQ(openFileCount(), filesBefore);
      if (n == 2) {
        EXPECT_EQ(world.textureIds, nullptr);
        continue;
      }
      ASSERT_NE(world.textureIds, nullptr);
      const unsigned long failingFile = (n - 3) / 3;
      for (unsigned long i = 0; i < failingFile; ++i) {
        EXPECT_EQ(firstTexel(world.textureIds[i]), colours[i]) << i;
      }
      vyxFreeTextures(world.textureCount, world.textureIds);
    }
  }
}

}  // namespace
