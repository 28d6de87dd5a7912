// Feeds arbitrary bytes to the QBF font loader in a headless OpenGL context,
// prints a short text with every font that loads, and frees it.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzfile.h"
#include "glcontext.h"
#include "vyxfont.h"

namespace {

// The driver spends time in proportion to a glyph's pixel area on each of
// the 256 bitmaps it compiles: a font of 16 x 32767 glyphs takes seconds to
// load. Fonts that announce a larger area (and glyphs small enough to be
// loaded at all) are skipped so the loader runs many times a second; the
// largest sizes are covered by the unit tests.
constexpr std::uint32_t MAX_GLYPH_AREA = 64 * 64;

std::string fontPath;

void removeFontFile() { std::remove(fontPath.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!sbGlCreate()) std::abort();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 640.0, 0.0, 480.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1.0f, 1.0f, 1.0f);
  const char* tmp = std::getenv("TMPDIR");
  fontPath = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qbf-fuzz-" +
             std::to_string(static_cast<long>(getpid())) + ".qbf";
  std::atexit(removeFontFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 7) {
    const std::uint32_t width = data[3] | (data[4] << 8);
    const std::uint32_t height = data[5] | (data[6] << 8);
    const std::uint32_t glyphSize = height * (width / 16 + 1);
    if (glyphSize <= 0xFFFF && width * height > MAX_GLYPH_AREA) return -1;  // kept out of the corpus
  }
  if (!sbFuzzWriteFile(fontPath.c_str(), data, size)) std::abort();
  VYX_FONT* font = vyxLoadFont(fontPath.c_str(), 1);
  if (font != nullptr) {
    glClear(GL_COLOR_BUFFER_BIT);
    vyxPrint("Az \x01\x7f\x80\xff", 8.0f, 8.0f, font);
    glFinish();
    vyxFreeFont(font);
  }
  return 0;
}
