// Worlds: sectors joined by portals plus a table of meshes, loaded from BINWLD
// files, textured from TLST lists, released record by record and drawn by the
// portal renderer.
#ifndef VYXWORLD_H
#define VYXWORLD_H

#include <GL/gl.h>

#include <cstdint>

#include "vyxcamera.h"

struct VYX_SECTOR;
struct VYX_MESH;
struct VYX_OBJECT;
struct VYX_POLYGON;
struct VYX_VERTEX;
struct VYX_PORTAL;

// Every record is a heap block of its own; every list is a heap array of
// pointers to records, with its signed 16-bit length beside it. A list of
// zero entries holds no block at all (its pointer is null).

struct VYX_WORLD {
  std::int16_t sectorCount;
  VYX_SECTOR** sectors;  // a sector's place here is the index portals name
  std::int16_t meshCount;
  VYX_MESH** meshes;  // indexed by an object's meshIndex
  // Filled by vyxLoadTextureList; 0 and null until a list is loaded. Not
  // released with the world: vyxFreeTextures(textureCount, textureIds).
  std::int16_t textureCount;
  GLuint* textureIds;
};

struct VYX_SECTOR {
  std::int16_t objectCount;
  VYX_OBJECT** objects;
  std::int16_t polygonCount;
  VYX_POLYGON** polygons;  // world coordinates
  std::int16_t portalCount;
  VYX_PORTAL** portals;
  float cornerA[3];  // opposite corners of the sector's box, in any order
  float cornerB[3];
};

struct VYX_MESH {
  std::int16_t polygonCount;
  VYX_POLYGON** polygons;  // the mesh's own coordinates
};

// Object flag: drawn with additive blending and without depth writes.
const std::uint8_t VYX_ADDITIVE_BLENDING = 1;

struct VYX_OBJECT {
  std::uint16_t meshIndex;  // a mesh of the world, shared with other objects
  std::uint8_t flags;
  VYX_TRANSFORM transform;
};

struct VYX_POLYGON {
  VYX_VERTEX** vertices;
  std::int16_t vertexCount;
  float normal[3];  // from the first three vertices; zero with fewer
  std::int16_t textureIndex;  // into the world's textureIds
};

struct VYX_VERTEX {
  float position[3];
  float texCoord[2];
};

struct VYX_PORTAL {
  // While the world is read this holds the index of the target sector (the
  // file's 16-bit value widened to pointer width); vyxLinkPortals replaces it
  // with the sector itself. Not owned.
  VYX_SECTOR* target;
  float** points;  // each point is a heap block of three floats
  std::int16_t pointCount;
};

// Loading and release (module vyxload). The caller owns the world.
VYX_WORLD* vyxLoadWorld(const char* path);
void vyxFreeWorld(VYX_WORLD* world);

// BINWLD reader (module qbwl). A file that ends early, a negative count, a
// count that the rest of the file cannot hold, a portal target or mesh index
// out of range or a portal of fewer than three points gives none, with
// everything read so far released and the file closed. Only an exhausted
// heap below the world record and its two lists ends the process (code 1).
VYX_WORLD* vyxLoadBinaryWorld(const char* path);

// TLST texture lists (module qtl): 1 when every texture loaded, else 0.
std::int32_t vyxLoadTextureList(const char* path, VYX_WORLD* world);

#endif
