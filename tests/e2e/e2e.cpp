// The colour classes of the particle effects and where each shows in a picture.
#include "e2e.h"

#include <algorithm>
#include <cstdio>

// Tests run in order and the first match wins, so a neutral pixel never reaches the hue tests.
// Neutral means a channel spread of at most 10 + hi/8: for 90,92,88 the spread 4 is within 21, and
// 92 is under 150, so grey. Blue needs blue of 40 or more, over red by more than 30. Fire needs
// red leading green and blue below half of red, as in 190,110,0.
SbColour sbClassify(int r, int g, int b) {
  int hi = std::max(r, std::max(g, b));
  int lo = std::min(r, std::min(g, b));
  if (hi < 12) return SB_BLACK;
  if (hi - lo <= 10 + hi / 8) return hi >= 150 ? SB_WHITE : SB_GREY;
  if (b >= 40 && b > r + 30 && b >= g) return SB_BLUE;
  if (r >= 40 && r >= g && 2 * b < r && r - b > 25) return SB_FIRE;
  return SB_OTHER;
}

const char* sbColourName(SbColour c) {
  switch (c) {
    case SB_BLACK: return "black";
    case SB_FIRE: return "fire";
    case SB_BLUE: return "blue";
    case SB_GREY: return "grey";
    case SB_WHITE: return "white";
    case SB_OTHER: return "other";
    default: return "?";
  }
}

// A negative x1 or y1 stands for the full width or height. All bounds are then clipped to the
// image, so an empty or inverted rectangle counts nothing.
SbColourStats sbStats(const SbImage& img, int x0, int y0, int x1, int y1) {
  SbColourStats s;
  if (x1 < 0) x1 = img.width;
  if (y1 < 0) y1 = img.height;
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(img.width, x1);
  y1 = std::min(img.height, y1);
  double sx[SB_COLOUR_COUNT] = {}, sy[SB_COLOUR_COUNT] = {};
  for (int c = 0; c < SB_COLOUR_COUNT; ++c) {
    // These starting values let a class's first pixel set its box. A class with no pixels keeps
    // min 1<<30, max -1 and mean 0.
    s.minX[c] = s.minY[c] = 1 << 30;
    s.maxX[c] = s.maxY[c] = -1;
  }
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = img.at(x, y);
      SbColour c = sbClassify(p[0], p[1], p[2]);
      ++s.count[c];
      sx[c] += x;
      sy[c] += y;
      s.minX[c] = std::min(s.minX[c], x);
      s.maxX[c] = std::max(s.maxX[c], x);
      s.minY[c] = std::min(s.minY[c], y);
      s.maxY[c] = std::max(s.maxY[c], y);
    }
  }
  for (int c = 0; c < SB_COLOUR_COUNT; ++c) {
    if (s.count[c]) {
      s.meanX[c] = sx[c] / s.count[c];
      s.meanY[c] = sy[c] / s.count[c];
    }
  }
  return s;
}

std::string sbDescribe(const SbColourStats& s) {
  std::string out;
  char line[160];
  for (int c = 0; c < SB_COLOUR_COUNT; ++c) {
    if (!s.count[c]) continue;
    std::snprintf(line, sizeof line, "  %-5s %7ld px  mean (%.0f, %.0f)  box x %d..%d y %d..%d\n",
                  sbColourName(static_cast<SbColour>(c)), s.count[c], s.meanX[c], s.meanY[c],
                  s.minX[c], s.maxX[c], s.minY[c], s.maxY[c]);
    out += line;
  }
  return out;
}
