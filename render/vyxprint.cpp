// Printing text with a QBF font's display lists.
#include <GL/gl.h>

#include <cstring>

#include "vyxfont.h"

void vyxPrint(const char* text, float x, float y, VYX_FONT* font) {
  glRasterPos2f(x, y);
  glPushAttrib(GL_LIST_BIT);
  glListBase(font->listBase);
  // Unsigned bytes: codes 128..255 call lists listBase + 128..255.
  glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
  glPopAttrib();
}
