// QBF fonts in a real OpenGL context: what the lists draw, where they leave
// the raster position, and which files are refused.
#include <GL/gl.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "glcontext.h"
#include "qbfbuilder.h"
#include "vyxfont.h"
#include "vyxmem.h"
#include "worldfiles.h"

// Display lists compiled since the count was last reset. This program's own
// glNewList counts each call and hands it on to the driver's, so the lists
// are compiled by the real context as ever; the count shows how many records
// a load took even where their glyphs draw nothing (height 0).
namespace {
unsigned long listsCompiled = 0;
}

extern "C" void glNewList(GLuint list, GLenum mode) {
  using NewList = void (*)(GLuint, GLenum);
  static const NewList driver = reinterpret_cast<NewList>(dlsym(RTLD_NEXT, "glNewList"));
  ++listsCompiled;
  driver(list, mode);
}

namespace {

namespace fs = std::filesystem;

constexpr int VIEW_W = 640;
constexpr int VIEW_H = 480;

struct RASTER {
  float x;
  float y;
  bool valid;
};

RASTER rasterPosition() {
  GLfloat pos[4] = {0, 0, 0, 0};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
  GLint valid = GL_FALSE;
  glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  return {pos[0], pos[1], valid == GL_TRUE};
}

// The pixels of a window rectangle as text, top row first: '#' lit, '.' dark.
std::vector<std::string> readMask(int x, int y, int w, int h) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<std::string> rows;
  for (int row = h - 1; row >= 0; --row) {
    std::string line;
    for (int col = 0; col < w; ++col) line += rgba[(row * w + col) * 4] > 127 ? '#' : '.';
    rows.push_back(line);
  }
  return rows;
}

int litPixels() {
  int lit = 0;
  for (const std::string& row : readMask(0, 0, VIEW_W, VIEW_H)) {
    for (char c : row) lit += c == '#';
  }
  return lit;
}

// A white pen on black, one unit per pixel, origin at the lower-left corner.
class FontTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    vyxMemFailAt(0);
    std::string pattern = (fs::path(testing::TempDir()) / "qbfXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, VIEW_W, 0.0, VIEW_H, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  }

  void TearDown() override {
    vyxMemFailAt(0);
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
    GlTest::TearDown();
  }

  std::string write(const QbfBytes& bytes) {
    const std::string path = (fs::path(dir_) / ("font" + std::to_string(files_++) + ".qbf")).string();
    EXPECT_TRUE(qbfWrite(path, bytes));
    return path;
  }

  VYX_FONT* load(const QbfBytes& bytes, std::uint16_t spacing = 0) {
    return vyxLoadFont(write(bytes).c_str(), spacing);
  }

  // Draws one code's list at (x, y).
  static void drawCode(const VYX_FONT* font, int code, float x, float y) {
    glRasterPos2f(x, y);
    glCallList(font->listBase + static_cast<GLuint>(code));
  }

  std::string dir_;
  int files_ = 0;
};

TEST_F(FontTest, HeaderOnlyFileGivesBlankGlyphsThatMoveByWidthAndSpacing) {
  VYX_FONT* font = load(qbfHeader(8, 8), 3);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->advance, 11);
  EXPECT_EQ(font->height, 8);
  ASSERT_NE(font->listBase, 0u);
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(glIsList(font->listBase + code));
    drawCode(font, code, 10.0f, 20.0f);
    const RASTER r = rasterPosition();
    EXPECT_TRUE(r.valid);
    EXPECT_FLOAT_EQ(r.x, 21.0f);
    EXPECT_FLOAT_EQ(r.y, 20.0f);
  }
  EXPECT_EQ(litPixels(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  vyxFreeFont(font);
}

// Rows run bottom to top; the first byte's top bit is the leftmost pixel.
TEST_F(FontTest, LaterRecordForACodeIsTheOneDrawn) {
  QbfBytes file = qbfHeader(8, 3);
  qbfAddRecord(&file, 65, {0xFF, 0xFF, 0xFF});
  qbfAddRecord(&file, 66, {0xFF, 0xFF, 0xFF});
  qbfAddRecord(&file, 65, {0x80, 0x01, 0x3C});
  VYX_FONT* font = load(file);
  ASSERT_NE(font, nullptr);
  vyxPrint("A", 100.0f, 100.0f, font);
  const std::vector<std::string> expected = {
      "..........",
      "...####...",
      "........#.",
      ".#........",
      ".........."};
  EXPECT_EQ(readMask(99, 99, 10, 5), expected);
  vyxFreeFont(font);
}

struct COUNT_CASE {
  std::uint16_t width;
  std::uint16_t height;
  std::size_t fileSize;
  int records;
};

// Codes 1..n get lit glyphs; whatever follows the last whole record looks
// like one more record for code n + 1, which must stay blank.
TEST_F(FontTest, RecordCountComesFromTheFileSize) {
  const COUNT_CASE cases[] = {
      {8, 8, 39, 3},    // records of 9 bytes, 5 bytes left over
      {8, 1, 15, 4},    // records of 2 bytes, none left over
      {15, 10, 40, 3},  // records of 11 bytes, no byte left over
      {20, 2, 22, 3},   // records of 5 bytes, 0 left over
  };
  for (const COUNT_CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.fileSize << " bytes");
    const std::size_t glyphSize = qbfGlyphSize(c.width, c.height);
    QbfBytes file = qbfHeader(c.width, c.height);
    for (int code = 1; file.size() < c.fileSize; ++code) {
      qbfAddRecord(&file, static_cast<std::uint8_t>(code), QbfBytes(glyphSize, 0xFF));
    }
    file.resize(c.fileSize);
    VYX_FONT* font = load(file);
    ASSERT_NE(font, nullptr);
    for (int code = 1; code <= c.records + 1; ++code) {
      SCOPED_TRACE(code);
      glClear(GL_COLOR_BUFFER_BIT);
      drawCode(font, code, 50.0f, 50.0f);
      EXPECT_EQ(litPixels() > 0, code <= c.records);
      EXPECT_FLOAT_EQ(rasterPosition().x, 50.0f + c.width);
    }
    vyxFreeFont(font);
  }
}

// Height 0 gives glyphs of no bytes: records of one code byte each, and
// (file size - 7) / 1 of them, held in 16 bits. Each record compiles its
// code's list, then every code no record named gets a blank one; a load
// that took more or fewer records than the formula gives compiles another
// number of lists.
TEST_F(FontTest, HeightZeroFontTakesTheRecordCountOfTheFormula) {
  struct {
    std::size_t records;  // code bytes behind the header
    unsigned long counted;  // records the formula gives (modulo 65536)
    unsigned long codes;   // distinct codes among them
  } const cases[] = {
      {0, 0, 0},
      {3, 3, 3},
      {300, 300, 256},
      {65536 + 5, 5, 5},  // the count wraps in 16 bits: five records are read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records << " one-byte records");
    QbfBytes file = qbfHeader(8, 0);
    for (std::size_t i = 0; i < c.records; ++i) file.push_back(static_cast<std::uint8_t>(i));
    listsCompiled = 0;
    VYX_FONT* font = load(file, 1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(listsCompiled, c.counted + (256 - c.codes));
    EXPECT_EQ(font->height, 0);
    EXPECT_EQ(font->advance, 9);
    vyxPrint("\x01\x02", 10.0f, 10.0f, font);
    EXPECT_FLOAT_EQ(rasterPosition().x, 28.0f);
    EXPECT_EQ(litPixels(), 0);
    vyxFreeFont(font);
  }
}

TEST_F(FontTest, SpacingWidensTheAdvanceOfEveryCharacter) {
  QbfBytes file = qbfHeader(8, 8);
  qbfAddRecord(&file, 'A', QbfBytes(8, 0xFF));
  qbfAddRecord(&file, 'B', QbfBytes(8, 0xFF));
  VYX_FONT* font = load(file, 2);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->advance, 10);
  vyxPrint("AB", 50.0f, 60.0f, font);
  const RASTER r = rasterPosition();
  EXPECT_FLOAT_EQ(r.x, 70.0f);
  EXPECT_FLOAT_EQ(r.y, 60.0f);
  const std::string row = "." "########" ".." "########" ".";
  EXPECT_EQ(readMask(49, 60, 20, 1), std::vector<std::string>{row});
  EXPECT_EQ(readMask(49, 67, 20, 1), std::vector<std::string>{row});
  EXPECT_EQ(litPixels(), 2 * 64);
  vyxFreeFont(font);
}

TEST_F(FontTest, EmptyStringOnlySetsTheRasterPosition) {
  QbfBytes file = qbfHeader(8, 8);
  for (int code = 0; code < 256; ++code) {
    qbfAddRecord(&file, static_cast<std::uint8_t>(code), QbfBytes(8, 0xFF));
  }
  VYX_FONT* font = load(file);
  ASSERT_NE(font, nullptr);
  glRasterPos2f(300.0f, 300.0f);
  vyxPrint("", 30.0f, 40.0f, font);
  const RASTER r = rasterPosition();
  EXPECT_FLOAT_EQ(r.x, 30.0f);
  EXPECT_FLOAT_EQ(r.y, 40.0f);
  EXPECT_EQ(litPixels(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  vyxFreeFont(font);
}

// Codes 128..255 call the lists above the base, not below it: each byte
// moves the pen, and code 200 draws its own glyph.
TEST_F(FontTest, HighBytesCallTheListsAboveTheBase) {
  QbfBytes file = qbfHeader(2, 1);
  qbfAddRecord(&file, 200, {0xC0});
  VYX_FONT* font = load(file, 1);
  ASSERT_NE(font, nullptr);
  std::string text;
  for (int code = 128; code < 256; ++code) text += static_cast<char>(code);
  vyxPrint(text.c_str(), 10.0f, 10.0f, font);
  EXPECT_FLOAT_EQ(rasterPosition().x, 10.0f + 128 * 3);
  const int x200 = 10 + (200 - 128) * 3;
  EXPECT_EQ(readMask(x200 - 1, 10, 4, 1), std::vector<std::string>{".##."});
  EXPECT_EQ(litPixels(), 2);
  vyxFreeFont(font);
}

TEST_F(FontTest, PrintRestoresTheListBase) {
  QbfBytes file = qbfHeader(8, 8);
  qbfAddRecord(&file, 'A', QbfBytes(8, 0xFF));
  VYX_FONT* font = load(file);
  ASSERT_NE(font, nullptr);
  glListBase(77);
  vyxPrint("AA", 10.0f, 10.0f, font);
  GLint base = -1;
  glGetIntegerv(GL_LIST_BASE, &base);
  EXPECT_EQ(base, 77);
  EXPECT_EQ(litPixels(), 2 * 64);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  vyxFreeFont(font);
}

struct REFUSED_CASE {
  const char* what;
  QbfBytes bytes;
};

TEST_F(FontTest, FilesThatAreNoFontAreRefusedAndClosed) {
  const REFUSED_CASE cases[] = {
      {"third magic byte differs", qbfHeader(8, 8, "QBX")},
      {"lower-case magic", qbfHeader(8, 8, "qbf")},
      {"first magic byte differs", qbfHeader(8, 8, "XBF")},
      {"empty file", {}},
      {"1 byte", {'Q'}},
      {"2 bytes", {'Q', 'B'}},
      {"magic only", {'Q', 'B', 'F'}},
      {"header cut in height", {'Q', 'B', 'F', 8, 0, 8}},
      {"glyph of 65536 bytes", qbfHeader(0xFFFF, 16)},
      {"glyph of 131070 bytes", qbfHeader(16, 0xFFFF)},
      {"glyph of 4294901760 bytes", qbfHeader(0xFFFF, 0xFFFF)},
  };
  const int filesBefore = openFileCount();
  for (const REFUSED_CASE& c : cases) {
    SCOPED_TRACE(c.what);
    QbfBytes bytes = c.bytes;
    const std::string path = write(bytes);
    vyxMemFailAt(0);
    EXPECT_EQ(vyxLoadFont(path.c_str(), 0), nullptr);
    EXPECT_EQ(vyxMemCount(), 0u);
    EXPECT_EQ(openFileCount(), filesBefore);
  }
  EXPECT_EQ(vyxLoadFont((dir_ + "/missing.qbf").c_str(), 0), nullptr);
  // Not one display list was reserved on the way.
  EXPECT_EQ(glGenLists(1), 1u);
}

// The record count is the file's size, which a pipe cannot tell: a font
// served through one is refused before anything is allocated or reserved.
TEST_F(FontTest, PipeHoldsNoFontSinceItCannotTellItsSize) {
  QbfBytes file = qbfHeader(8, 8);
  qbfAddRecord(&file, 'A', QbfBytes(8, 0xFF));
  const int filesBefore = openFileCount();
  vyxMemFailAt(0);
  EXPECT_EQ(throughPipe(dir_, file, [](const std::string& p) { return vyxLoadFont(p.c_str(), 0); }),
            nullptr);
  EXPECT_EQ(vyxMemCount(), 0u);
  EXPECT_EQ(openFileCount(), filesBefore);
  EXPECT_EQ(glGenLists(1), 1u);
}

// A glyph of exactly 65535 bytes is still a font.
TEST_F(FontTest, LargestGlyphSizeLoads) {
  QbfBytes file = qbfHeader(0, 0xFFFF);
  file.push_back(0);  // less than one record
  VYX_FONT* font = load(file, 4);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->advance, 4);
  EXPECT_EQ(font->height, 0xFFFF);
  vyxPrint("ab", 5.0f, 5.0f, font);
  EXPECT_FLOAT_EQ(rasterPosition().x, 13.0f);
  EXPECT_EQ(litPixels(), 0);
  vyxFreeFont(font);
}

struct LAYOUT_CASE {
  std::uint16_t width;
  std::uint16_t height;
  QbfBytes glyph;
  std::vector<std::string> expected;  // the glyph plus 2 dark columns and a dark row around it
};

// Each file row holds width / 16 + 1 bytes. Pixels the row's bits do not
// reach stay dark: no bits are taken from the next row or beyond the glyph.
TEST_F(FontTest, GlyphRowsMapToPixels) {
  const LAYOUT_CASE cases[] = {
      {4, 2, {0xFF, 0x9F}, {"........", ".#..#...", ".####...", "........"}},
      {8, 2, {0x81, 0x7E}, {"............", "..######....", ".#......#...", "............"}},
      {12, 2, {0xFF, 0x81},
       {"................", ".#......#.......", ".########.......", "................"}},
      {16, 2, {0x80, 0x01, 0xF0, 0x0F},
       {"....................", ".####........####...", ".#..............#...",
        "...................."}},
      {20, 2, {0xFF, 0x01, 0x80, 0x80},
       {"........................", ".#.......#..............",
        ".########.......#.......", "........................"}},
  };
  for (const LAYOUT_CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width);
    ASSERT_EQ(c.glyph.size(), qbfGlyphSize(c.width, c.height));
    QbfBytes file = qbfHeader(c.width, c.height);
    qbfAddRecord(&file, 'x', c.glyph);
    qbfAddRecord(&file, 'y', QbfBytes(c.glyph.size(), 0xFF));  // the record after it
    VYX_FONT* font = load(file);
    ASSERT_NE(font, nullptr);
    glClear(GL_COLOR_BUFFER_BIT);
    vyxPrint("x", 200.0f, 200.0f, font);
    EXPECT_EQ(readMask(199, 199, c.width + 4, c.height + 2), c.expected);
    vyxFreeFont(font);
  }
}

// Width 65535 rows hold 4096 bytes: pixels 0..32767. The pen is moved far
// left first so the end of those bits and the dark rest lie on screen.
TEST_F(FontTest, WidestGlyphEndsWhereItsRowBytesEnd) {
  QbfBytes glyph(4096, 0x00);
  glyph.front() = 0x80;
  glyph.back() = 0x03;
  QbfBytes file = qbfHeader(0xFFFF, 1);
  qbfAddRecord(&file, 'x', glyph);
  VYX_FONT* font = load(file);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->advance, 0xFFFF);
  glRasterPos2f(100.0f, 10.0f);
  glBitmap(0, 0, 0.0f, 0.0f, -32700.0f, 0.0f, nullptr);
  glCallList(font->listBase + 'x');
  EXPECT_TRUE(rasterPosition().valid);
  EXPECT_FLOAT_EQ(rasterPosition().x, 100.0f - 32700.0f + 65535.0f);
  // Pixel 32766 lands on x = 166.
  EXPECT_EQ(readMask(160, 10, 12, 1), std::vector<std::string>{"......##...."});
  EXPECT_EQ(litPixels(), 2);
  vyxFreeFont(font);
}

// The caller's unpacking state neither changes how glyphs are read nor is
// changed by the load.
TEST_F(FontTest, CallerPixelUnpackStateIsIgnoredAndKept) {
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  QbfBytes file = qbfHeader(16, 2);
  qbfAddRecord(&file, 'x', {0x80, 0x01, 0xC0, 0x03});
  VYX_FONT* font = load(file);
  ASSERT_NE(font, nullptr);
  vyxPrint("x", 200.0f, 200.0f, font);
  const std::vector<std::string> expected = {"##............##", "#..............#"};
  EXPECT_EQ(readMask(200, 200, 16, 2), expected);
  const GLenum names[] = {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
                          GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};
  const GLint values[] = {GL_TRUE, GL_TRUE, 5, 1, 3, 8};
  for (int i = 0; i < 6; ++i) {
    GLint value = -1;
    glGetIntegerv(names[i], &value);
    EXPECT_EQ(value, values[i]) << "unpack state " << i;
  }
  vyxFreeFont(font);
}

bool anyListBelow(GLuint limit) {
  for (GLuint name = 1; name < limit; ++name) {
    if (glIsList(name)) return true;
  }
  return false;
}

TEST_F(FontTest, OutOfMemoryLeavesNothingBehind) {
  QbfBytes file = qbfHeader(8, 8);
  qbfAddRecord(&file, 'A', QbfBytes(8, 0xFF));
  const std::string path = write(file);
  const int filesBefore = openFileCount();
  for (unsigned long failing = 1; failing <= 2; ++failing) {
    SCOPED_TRACE(failing == 1 ? "record" : "glyph buffer");
    vyxMemFailAt(failing);
    EXPECT_EQ(vyxLoadFont(path.c_str(), 0), nullptr);
    EXPECT_EQ(vyxMemCount(), failing);
    EXPECT_EQ(openFileCount(), filesBefore);
    EXPECT_FALSE(anyListBelow(1024));
  }
  vyxMemFailAt(0);
  VYX_FONT* font = vyxLoadFont(path.c_str(), 0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(vyxMemCount(), 2u);
  vyxFreeFont(font);
}

// Between glBegin and glEnd the context hands out no display lists.
TEST_F(FontTest, NoDisplayListsMeansNoFont) {
  QbfBytes file = qbfHeader(8, 8);
  qbfAddRecord(&file, 'A', QbfBytes(8, 0xFF));
  const std::string path = write(file);
  const int filesBefore = openFileCount();
  glBegin(GL_POINTS);
  VYX_FONT* font = vyxLoadFont(path.c_str(), 0);
  glEnd();
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(vyxMemCount(), 1u);  // the record, given back (LeakSanitizer watches)
  EXPECT_EQ(openFileCount(), filesBefore);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_FALSE(anyListBelow(1024));
}

TEST_F(FontTest, FreeDeletesAllLists) {
  VYX_FONT* font = load(qbfHeader(8, 8));
  ASSERT_NE(font, nullptr);
  const GLuint base = font->listBase;
  EXPECT_TRUE(glIsList(base) && glIsList(base + 255));
  vyxFreeFont(font);
  EXPECT_FALSE(anyListBelow(base + 256 + 16));
}

}  // namespace
