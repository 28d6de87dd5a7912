// What the rest of the world module tells the portal renderer.
#ifndef VYXPORTAL_H
#define VYXPORTAL_H

#include "vyxworld.h"

// The world is being released: the renderer drops what it worked out about
// it, so that a world loaded later at the same address is measured anew.
void vyxPortalForgetWorld(const VYX_WORLD* world);

#endif
