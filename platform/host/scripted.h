// Test controls of the scripted platform stand-in (host_scripted.cpp).
#ifndef LLHOST_SCRIPTED_H
#define LLHOST_SCRIPTED_H

#include <cstdint>

namespace llhost {
namespace script {

// The clock reads `now` and then moves on by `step` after every reading.
void setClock(std::uint32_t now, std::uint32_t step = 0);
// How many times the clock has been read since the last setClock.
unsigned long clockReads();

}  // namespace script
}  // namespace llhost

#endif
