// The scripted platform stand-in, for tests.
#include "host.h"
#include "scripted.h"

namespace llhost {

namespace {
std::uint32_t clockNow = 0;
std::uint32_t clockStep = 0;
unsigned long clockReadCount = 0;
}  // namespace

std::uint32_t timeGetTime() {
  ++clockReadCount;
  std::uint32_t now = clockNow;
  clockNow += clockStep;
  return now;
}

namespace script {

void setClock(std::uint32_t now, std::uint32_t step) {
  clockNow = now;
  clockStep = step;
  clockReadCount = 0;
}

unsigned long clockReads() { return clockReadCount; }

}  // namespace script
}  // namespace llhost
