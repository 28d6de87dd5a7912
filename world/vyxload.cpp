#include "freeworld.h"
#include "vyxworld.h"

VYX_WORLD* vyxLoadWorld(const char* path) { return vyxLoadBinaryWorld(path); }

void vyxFreeWorld(VYX_WORLD* world) { vyxDestroyWorld(world); }
