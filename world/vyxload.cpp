// The world module's public entries: loading a BINWLD world and releasing it.
#include "freeworld.h"
#include "vyxportal.h"
#include "vyxworld.h"

VYX_WORLD* vyxLoadWorld(const char* path) { return vyxLoadBinaryWorld(path); }

void vyxFreeWorld(VYX_WORLD* world) {
  vyxPortalForgetWorld(world);
  vyxDestroyWorld(world);
}
