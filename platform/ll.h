// The LL layer: the program's window, OpenGL context, input and clock.
#ifndef LL_H
#define LL_H

#include <cstdint>

// Millisecond clock. Readings are unsigned 32-bit and wrap after 2^32 ms;
// take differences of two readings in unsigned 32-bit arithmetic.
std::uint32_t llGetTime();
// Busy-waits until at least `minimum` ms have passed since the mark of the
// previous call, then records a fresh mark and returns it. The first call
// (or a mark of 0) only records.
std::uint32_t llLimitFrameRate(std::uint32_t minimum);

#endif
