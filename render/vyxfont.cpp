// Loading and releasing QBF bitmap fonts.
#include <GL/gl.h>

#include <cstring>

#include "vyxfont.h"
#include "vyxmem.h"
#include "vyxread.h"

namespace {

constexpr std::uint64_t QBF_HEADER_SIZE = 7;  // magic (3), width (2), height (2)
constexpr GLsizei FONT_LIST_COUNT = 256;
constexpr unsigned long MAX_GLYPH_SIZE = 0xFFFF;  // a glyph size is a 16-bit count

// The pixel unpacking state that glBitmap reads its bits with.
struct PIXEL_UNPACK {
  GLint swapBytes;
  GLint lsbFirst;
  GLint rowLength;
  GLint skipRows;
  GLint skipPixels;
  GLint alignment;
};

void saveUnpack(PIXEL_UNPACK* state) {
  glGetIntegerv(GL_UNPACK_SWAP_BYTES, &state->swapBytes);
  glGetIntegerv(GL_UNPACK_LSB_FIRST, &state->lsbFirst);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &state->rowLength);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &state->skipRows);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &state->skipPixels);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &state->alignment);
}

void setUnpack(const PIXEL_UNPACK* state) {
  glPixelStorei(GL_UNPACK_SWAP_BYTES, state->swapBytes);
  glPixelStorei(GL_UNPACK_LSB_FIRST, state->lsbFirst);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, state->rowLength);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, state->skipRows);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, state->skipPixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, state->alignment);
}

// Tightly packed rows, most significant bit first: glBitmap then reads
// exactly height rows of (width + 7) / 8 bytes from the start of the bitmap.
constexpr PIXEL_UNPACK BITMAP_UNPACK = {GL_FALSE, GL_FALSE, 0, 0, 0, 1};

// Sizes of one glyph: as stored in the file, and as handed to glBitmap.
struct GLYPH_LAYOUT {
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t spacing;
  std::uint32_t fileRowBytes;    // width / 16 + 1
  std::uint32_t glyphSize;       // height * fileRowBytes, at most 65535
  std::uint32_t bitmapRowBytes;  // (width + 7) / 8
  std::uint32_t wideSize;        // size of the widened copy; 0 when the file rows suffice
};

// Compiles the list of one code. `glyph` holds glyphSize bytes; `wide`
// has room for wideSize bytes. When a file row holds fewer bytes than a
// bitmap row needs, the rows are copied into `wide` and padded with zero
// bytes, so glBitmap never reads beyond the glyph's bytes.
void compileGlyph(std::uint32_t listBase, std::uint8_t code, const GLYPH_LAYOUT* layout,
                  const std::uint8_t* glyph, std::uint8_t* wide) {
  const std::uint8_t* bits = glyph;
  if (layout->wideSize != 0) {
    std::memset(wide, 0, layout->wideSize);
    for (std::uint32_t row = 0; row < layout->height; ++row) {
      std::memcpy(wide + row * layout->bitmapRowBytes, glyph + row * layout->fileRowBytes,
                  layout->fileRowBytes);
    }
    bits = wide;
  }
  const GLfloat move = static_cast<GLfloat>(static_cast<std::uint32_t>(layout->width) +
                                            static_cast<std::uint32_t>(layout->spacing));
  glNewList(listBase + code, GL_COMPILE);
  glBitmap(layout->width, layout->height, 0.0f, 0.0f, move, 0.0f, bits);
  glEndList();
}

}  // namespace

VYX_FONT* vyxLoadFont(const char* path, std::uint16_t spacing) {
  VYX_READER file;
  if (!vyxReadOpen(&file, path)) return nullptr;

  // The header: "QBF", then the glyph width and height.
  const std::uint8_t* header = vyxReadSpan(&file, 7);
  if (header == nullptr || std::memcmp(header, "QBF", 3) != 0) {
    vyxReadClose(&file);
    return nullptr;
  }
  GLYPH_LAYOUT layout = {};
  layout.spacing = spacing;
  layout.width = vyxU16At(header + 3);
  layout.height = vyxU16At(header + 5);
  layout.fileRowBytes = static_cast<std::uint32_t>(layout.width / 16 + 1);
  const unsigned long glyphSize =
      static_cast<unsigned long>(layout.fileRowBytes) * layout.height;
  if (glyphSize > MAX_GLYPH_SIZE) {
    vyxReadClose(&file);
    return nullptr;
  }
  layout.glyphSize = static_cast<std::uint32_t>(glyphSize);
  layout.bitmapRowBytes = (static_cast<std::uint32_t>(layout.width) + 7) / 8;
  if (layout.bitmapRowBytes > layout.fileRowBytes) {
    layout.wideSize = layout.bitmapRowBytes * layout.height;
  }

  // The record count is the file's size by definition, so a source that
  // cannot tell its length (a pipe) holds no font.
  std::uint64_t fileSize = 0;
  if (!vyxReadLength(&file, &fileSize) || fileSize < QBF_HEADER_SIZE) {
    vyxReadClose(&file);
    return nullptr;
  }
  const std::uint16_t recordCount =
      static_cast<std::uint16_t>((fileSize - QBF_HEADER_SIZE) / (glyphSize + 1));

  VYX_FONT* font = static_cast<VYX_FONT*>(vyxCalloc(1, sizeof(VYX_FONT)));
  if (font == nullptr) {
    vyxReadClose(&file);
    return nullptr;
  }
  font->listBase = glGenLists(FONT_LIST_COUNT);
  if (font->listBase == 0) {
    vyxFree(font);
    vyxReadClose(&file);
    return nullptr;
  }

  bool defined[FONT_LIST_COUNT] = {};

  // One block: the glyph as read from the file, then the widened copy that
  // glBitmap reads when a file row is too short for a bitmap row.
  const std::size_t bufferSize = static_cast<std::size_t>(layout.glyphSize) + layout.wideSize;
  std::uint8_t* buffer = static_cast<std::uint8_t*>(vyxMalloc(bufferSize > 0 ? bufferSize : 1));
  if (buffer == nullptr) {
    glDeleteLists(font->listBase, FONT_LIST_COUNT);
    vyxFree(font);
    vyxReadClose(&file);
    return nullptr;
  }
  std::uint8_t* glyph = buffer;
  std::uint8_t* wide = buffer + layout.glyphSize;

  PIXEL_UNPACK callerUnpack;
  saveUnpack(&callerUnpack);
  setUnpack(&BITMAP_UNPACK);

  for (std::uint16_t record = 0; record < recordCount; ++record) {
    std::uint8_t code = 0;
    // Every counted record lies in the file as it was measured; a read that
    // comes up short means it shrank meanwhile, and nothing more is taken.
    if (!vyxReadU8(&file, &code) || !vyxReadBytes(&file, glyph, layout.glyphSize)) break;
    defined[code] = true;
    compileGlyph(font->listBase, code, &layout, glyph, wide);
  }

  std::memset(buffer, 0, bufferSize);  // the blank glyph
  for (int code = 0; code < FONT_LIST_COUNT; ++code) {
    if (!defined[code]) {
      compileGlyph(font->listBase, static_cast<std::uint8_t>(code), &layout, glyph, wide);
    }
  }

  setUnpack(&callerUnpack);

  font->advance = static_cast<std::uint16_t>(layout.width + spacing);
  font->height = layout.height;

  vyxFree(buffer);
  vyxReadClose(&file);
  return font;
}

void vyxFreeFont(VYX_FONT* font) {
  glDeleteLists(font->listBase, FONT_LIST_COUNT);
  vyxFree(font);
}
