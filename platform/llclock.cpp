// The millisecond clock and the frame limiter of the LL layer.
#include "ll.h"

#include "host/host.h"

namespace {
std::uint32_t llLastFrame = 0;
}

std::uint32_t llGetTime() { return llhost::timeGetTime(); }

std::uint32_t llLimitFrameRate(std::uint32_t minimum) {
  if (llLastFrame != 0) {
    while (static_cast<std::uint32_t>(llGetTime() - llLastFrame) < minimum) {
    }
  }
  llLastFrame = llGetTime();
  return llLastFrame;
}
