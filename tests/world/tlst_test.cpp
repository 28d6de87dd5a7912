// TLST texture lists, loaded into a world in a real GL context, and the
// world's texture names outliving the world.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "glcontext.h"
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

class TextureList : public GlTest {
 protected:
  ScratchDir dir;
  VYX_WORLD world{};
  int filesBefore = 0;

  void SetUp() override {
    GlTest::SetUp();
    vyxMemFailAt(0);
    filesBefore = openFileCount();
  }
  void TearDown() override {
    vyxMemFailAt(0);
    EXPECT_EQ(openFileCount(), filesBefore) << "a file was left open";
    GlTest::TearDown();
  }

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

}  // namespace
