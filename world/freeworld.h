// The destroy family behind vyxFreeWorld: each routine releases what its
// record owns, element by element and then the list, and then the record.
// Shared meshes (named by objects) and portal targets are not followed: they
// are released once, through the world's own lists. Texture names are never
// released here.
#ifndef FREEWORLD_H
#define FREEWORLD_H

#include "vyxworld.h"

void vyxDestroyWorld(VYX_WORLD* world);
void vyxDestroySector(VYX_SECTOR* sector);
void vyxDestroyMesh(VYX_MESH* mesh);
void vyxDestroyPolygon(VYX_POLYGON* polygon);
void vyxDestroyPortal(VYX_PORTAL* portal);
void vyxDestroyObject(VYX_OBJECT* object);
void vyxDestroyVertex(VYX_VERTEX* vertex);

#endif
