// Worlds: sectors joined by portals plus a table of meshes, loaded from BINWLD
// files, textured from TLST lists, released record by record and drawn by the
// portal renderer.
//
// Where it lives: vyxload.cpp (vyxLoadWorld, vyxFreeWorld), qbwl.h /
// qbwl.cpp (vyxLoadBinaryWorld and the BINWLD record readers), qtl.cpp
// (vyxLoadTextureList), freeworld.h / freeworld.cpp (the destroy routine of
// every record), vyxportal.cpp (the portal renderer, its frustums and the
// drawing of sectors, objects and polygons).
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
  float normal[3];            // from the first three vertices; zero with fewer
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

// Portal renderer. vyxRenderWorld finds the sector whose box holds the
// camera's eye (searching only when the world changed or the eye left the
// current box; the highest index wins), applies the camera, and draws that
// sector: its polygons, its objects, then the sectors behind its portals.
// From the eye's sector every portal is followed; below it only a portal
// that faces the eye and has a point inside the frustum of the portal that
// led there. A signed distance of 0 or more is outside; any other value,
// not-a-number included (the plane of three points on one line), is not.
// Every sector reached is drawn whole, once per chain that reaches it.
//
// The chain of portals being followed is kept on the heap, not on the
// machine stack, so its length costs no stack. Whether a portal is followed
// depends on the eye and the portal that led to it alone, so a chain that
// comes back to a portal already on it would run for ever: it is cut there,
// and nowhere else.
//
// Every frame has one budget of work (VYX_PORTAL_BUDGET), charged for the
// planes built, the point-against-plane tests and the polygons and vertices
// sent (weights below). Within it the walk is exactly the one above, repeats
// included. Once it is spent the walk goes on in the same order but follows
// no portal a second time in the frame, and draws no sector that the frame
// drew already (its portals are still looked at): what lies behind a portal
// depends on the eye and that portal alone, so every sector the whole walk
// reaches is still drawn, and no work is done twice. Real worlds use a
// small part of the budget; only worlds that revisit their rooms very
// often, or files made to need millions of plane tests, run past it.
//
// A file can still make even that walk quadratic in its size (thousands of
// portals, each leading back into a sector of thousands more). So every
// frame also has a ceiling: the budget plus VYX_PORTAL_CEILING_MULTIPLE
// times the size of the world, in the same units (every polygon and vertex
// drawn once, a mesh once for each object that places it, and a frustum
// plane for each portal point), worked out once per world. Once the work
// reaches it every portal loop of the frame ends: no further portal is
// tested or followed, a frustum or visibility test under way gives up (no
// frustum, not visible), and the sectors already started are left as
// drawn. vyxRenderWorld, and any other call of the renderer made from
// outside the renderer, starts a frame with a fresh budget.
//
// What it does with worlds that do not keep to the rules of a loaded world:
// - no sector holds the eye and the camera holds none of this world: the
//   camera is applied and nothing is drawn; the next call searches again;
// - a portal frustum, or room for a longer chain or for one more followed
//   portal, that cannot be allocated: that portal is not followed;
// - a polygon whose textureIndex is outside the loaded texture list, an
//   object whose meshIndex is outside the meshes, and a portal without a
//   target or with fewer than three points are skipped.

struct VYX_PLANE {
  float normal[3];
  float distance;  // signed distance of p: dot(normal, p) + distance
};

// The planes through the eye and the edges of one portal. A point is inside
// when its signed distance from no plane is 0 or more.
struct VYX_FRUSTUM {
  VYX_PLANE** planes;
  std::int16_t planeCount;
};

// The world being drawn; set first by every vyxRenderWorld call.
extern VYX_WORLD* currentWorld;

// Weights of the frame budget, in units of one point-against-plane test
// (about 1.5 ns in the release build on the machine it was measured on;
// bench/portal times each kind of work).
const std::int64_t VYX_WORK_POINT_TEST = 1;      // one signed distance
const std::int64_t VYX_WORK_FACING_PLANE = 20;   // a visibility test and its facing plane
const std::int64_t VYX_WORK_FRUSTUM = 35;        // a frustum's record and list, a chain step
const std::int64_t VYX_WORK_FRUSTUM_PLANE = 25;  // one frustum plane, built and freed
const std::int64_t VYX_WORK_POLYGON = 500;       // a polygon sent: texture, begin, end
const std::int64_t VYX_WORK_VERTEX = 112;        // one vertex of it
const std::int64_t VYX_WORK_MARK_WORD = 1;       // past the budget: which of 64 portals were followed
// The work a frame may do with every repeat of the walk; past it no portal
// is followed twice.
const std::int64_t VYX_PORTAL_BUDGET = 38000000;
// The ceiling of a frame: the budget plus this many times the world's size.
const std::int64_t VYX_PORTAL_CEILING_MULTIPLE = 3;
// Sets the budget of the frames to come (their ceilings follow); 0 or less
// restores VYX_PORTAL_BUDGET.
void vyxSetPortalBudget(std::int64_t units);

// What the last frame did.
struct VYX_PORTAL_WORK {
  std::int64_t used;     // units charged; may pass the ceiling by one step
  std::int64_t drawing;  // of which for polygons and vertices sent
  std::int64_t ceiling;  // once the budget is spent: where the frame ends
  std::int64_t skips;    // past the budget: portals not followed again
  std::int32_t passes;   // portals followed
  std::int32_t longest;  // the longest chain, in portals
  std::int32_t cuts;     // chains cut where they came back to a portal on them
  std::int32_t redraws;  // past the budget: sectors entered again, not drawn again
  std::uint8_t spent;    // 1 once the budget ran out
  std::uint8_t ended;    // 1 once the ceiling was reached
};
VYX_PORTAL_WORK vyxPortalWork();

// Needs a current GL context with GL_MODELVIEW as the matrix mode; leaves
// the camera multiplied into the current matrix.
void vyxRenderWorld(VYX_CAMERA* camera, VYX_WORLD* world);
// frustum is none for the eye's own sector.
void vyxDrawSector(VYX_SECTOR* sector, VYX_CAMERA* camera, VYX_FRUSTUM* frustum);
void vyxDrawObjects(std::int16_t count, VYX_OBJECT** objects);
void vyxDrawPolygons(std::int16_t count, VYX_POLYGON** polygons);
void vyxDrawThroughPortal(VYX_CAMERA* camera, VYX_PORTAL* portal);
// 1 when the portal faces the eye and one of its points is inside the
// frustum, else 0 (also once the frame's ceiling is reached).
std::int32_t vyxPortalVisible(VYX_CAMERA* camera, VYX_PORTAL* portal, VYX_FRUSTUM* frustum);
// Plane i passes through the eye and the points i - 1 and i (plane 0 through
// the last point and the first). None when the heap runs out or the frame
// reaches its ceiling, with nothing left allocated, or for a portal of fewer
// than three points.
VYX_FRUSTUM* vyxBuildPortalFrustum(VYX_CAMERA* camera, VYX_PORTAL* portal);
// The plane along (b - a) x (c - a) through b.
void vyxPlaneFromPoints(const float* a, const float* b, const float* c, VYX_PLANE* plane);
// 1 when p lies in the box of the corners a and b (given in any order on
// each axis), faces included; else 0.
std::int32_t vyxPointInBox(const float* p, const float* a, const float* b);
void vyxFreeFrustum(VYX_FRUSTUM* frustum);

// Makes a camera forget the world and sector of its last search. A camera
// that drew a world must be reset this way once that world is released,
// before it draws again.
void vyxForgetWorld(VYX_CAMERA* camera);

#endif
