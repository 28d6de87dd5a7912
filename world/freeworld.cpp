// World release: the destroy routine of every world record, behind vyxFreeWorld.
#include "freeworld.h"

#include "vyxmem.h"

// Every list is released element by element, in index order, and then the
// list block itself. The count says how many elements the list holds; a list
// of no elements normally has no block, and when it has one (a record that
// the reader gave up on before its first element) that block is released
// too.

void vyxDestroyWorld(VYX_WORLD* world) {
  for (int i = 0; i < world->meshCount; ++i) vyxDestroyMesh(world->meshes[i]);
  vyxFree(world->meshes);
  for (int i = 0; i < world->sectorCount; ++i) vyxDestroySector(world->sectors[i]);
  vyxFree(world->sectors);
  vyxFree(world);
}

void vyxDestroySector(VYX_SECTOR* sector) {
  for (int i = 0; i < sector->polygonCount; ++i) vyxDestroyPolygon(sector->polygons[i]);
  vyxFree(sector->polygons);
  for (int i = 0; i < sector->objectCount; ++i) vyxDestroyObject(sector->objects[i]);
  vyxFree(sector->objects);
  for (int i = 0; i < sector->portalCount; ++i) vyxDestroyPortal(sector->portals[i]);
  vyxFree(sector->portals);
  vyxFree(sector);
}

void vyxDestroyMesh(VYX_MESH* mesh) {
  for (int i = 0; i < mesh->polygonCount; ++i) vyxDestroyPolygon(mesh->polygons[i]);
  vyxFree(mesh->polygons);
  vyxFree(mesh);
}

void vyxDestroyPolygon(VYX_POLYGON* polygon) {
  for (int i = 0; i < polygon->vertexCount; ++i) vyxDestroyVertex(polygon->vertices[i]);
  vyxFree(polygon->vertices);
  vyxFree(polygon);
}

void vyxDestroyPortal(VYX_PORTAL* portal) {
  for (int i = 0; i < portal->pointCount; ++i) vyxFree(portal->points[i]);
  vyxFree(portal->points);
  vyxFree(portal);
}

void vyxDestroyObject(VYX_OBJECT* object) { vyxFree(object); }

void vyxDestroyVertex(VYX_VERTEX* vertex) { vyxFree(vertex); }
