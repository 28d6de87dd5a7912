// What the end-to-end tests look for in a picture of the program's window:
// the colour classes of the particle effects on a black background, and
// where each class shows. The programs, the X server and the pictures
// themselves come from the X11 test helpers.
#ifndef SBTEST_E2E_H
#define SBTEST_E2E_H

#include <string>

#include "x11.h"

// Colour classes of the particle effects on a black background.
enum SbColour {
  SB_BLACK,  // background, or too dim to tell
  SB_FIRE,   // red to yellow: red leads, blue far behind
  SB_BLUE,   // water: blue leads by far
  SB_GREY,   // neutral and dim: smoke, the soft edge of a snowflake
  SB_WHITE,  // neutral and bright: snow
  SB_OTHER,  // mixtures
  SB_COLOUR_COUNT
};
SbColour sbClassify(int r, int g, int b);
const char* sbColourName(SbColour c);

// Per class: how many pixels, their mean position and bounding box, over the
// rectangle [x0, x1) x [y0, y1) of the image (whole image by default).
struct SbColourStats {
  long count[SB_COLOUR_COUNT] = {};
  double meanX[SB_COLOUR_COUNT] = {};
  double meanY[SB_COLOUR_COUNT] = {};
  int minX[SB_COLOUR_COUNT] = {};
  int maxX[SB_COLOUR_COUNT] = {};
  int minY[SB_COLOUR_COUNT] = {};
  int maxY[SB_COLOUR_COUNT] = {};
  long neutral() const { return count[SB_GREY] + count[SB_WHITE]; }
};
SbColourStats sbStats(const SbImage& img, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1);
// One line per class that occurs: name, count, mean and box. For messages.
std::string sbDescribe(const SbColourStats& s);

#endif
