// QBF bitmap fonts: one one-bit-per-pixel bitmap per 8-bit character code,
// compiled into 256 OpenGL display lists, and text printed through them.
// Loading and release live in vyxfont.cpp, printing in vyxprint.cpp.
//
// A glyph of a QBF file holds height rows of (width / 16 + 1) bytes each,
// the bottom row first. In a row the most significant bit of the first byte
// is the leftmost pixel; a set bit draws a pixel in the current raster
// colour, a clear bit leaves the pixel as it is. Pixels of a glyph beyond
// the 8 * (width / 16 + 1) bits that its rows hold stay blank.
#ifndef VYXFONT_H
#define VYXFONT_H

#include <cstdint>

struct VYX_FONT {
  std::uint16_t advance;   // width + spacing: pixels each character moves the raster position
  std::uint16_t height;    // glyph height in pixel rows
  std::uint32_t listBase;  // first of 256 display lists; list listBase + c draws code c
};

// Loads the QBF file at `path` into 256 display lists of the current OpenGL
// context. Every glyph is drawn with its lower-left corner at the raster
// position, which then moves width + spacing pixels to the right; a code the
// file lacks gets a blank glyph that only moves. Returns none when the file
// cannot be opened, is not a QBF file, is shorter than its 7-byte header,
// has glyphs of more than 65535 bytes, when memory runs out, or when the
// context gives no 256 consecutive display lists. The caller's pixel
// unpacking state is left as it was.
VYX_FONT* vyxLoadFont(const char* path, std::uint16_t spacing);

// Draws the zero-ended `text`, one glyph per byte (codes 0..255), starting at
// the raster position (x, y), carried through the current matrices. The list
// base in force before the call is restored.
void vyxPrint(const char* text, float x, float y, VYX_FONT* font);

// Deletes the font's 256 display lists and frees the record. `font` must not
// be none; its context must be current.
void vyxFreeFont(VYX_FONT* font);

#endif
