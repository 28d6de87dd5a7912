// The platform operations that the LL layer calls, named after the services
// it was first written against. They live in a namespace of our own so they
// never meet a real platform header. Two implementations exist, chosen when
// a program is linked: host_sdl.cpp (SDL2, for real runs) and
// host_scripted.cpp (tests: recorded calls, injected failures, a clock that
// the test moves).
#ifndef LLHOST_HOST_H
#define LLHOST_HOST_H

#include <cstdint>

namespace llhost {

// Millisecond clock: an unsigned 32-bit count that wraps after 2^32 ms.
std::uint32_t timeGetTime();

}  // namespace llhost

#endif
