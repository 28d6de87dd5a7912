// The platform stand-in over SDL2, for the real program.
#include "host.h"

#include <SDL.h>

namespace llhost {

std::uint32_t timeGetTime() { return static_cast<std::uint32_t>(SDL_GetTicks()); }

}  // namespace llhost
