// The frame-rate bookkeeping of the frame loop and the "fps.log" lines.
#include "sparkbench.h"

float frameTime(std::uint32_t now, std::uint32_t* ltime, std::uint32_t* ftime,
                std::uint32_t* frame, std::FILE* fpsLog) {
  std::uint32_t tmpt = now - *ltime;
  *ltime = *ltime + tmpt;
  float secTime = static_cast<float>(static_cast<double>(tmpt) / 1000.0);
  *ftime = *ftime + tmpt;
  if (*ftime > 1000) {
    *ftime = *ftime - 1000;
    if (fpsLog) std::fprintf(fpsLog, "Fps: %d\n", static_cast<int>(*frame));
    *frame = 0;
  }
  *frame = *frame + 1;
  return secTime;
}
