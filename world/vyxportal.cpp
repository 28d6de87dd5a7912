// Portal renderer: eye sector search, the portal walk with its chain on the heap, the frame's
// budget and ceiling.
#include <GL/gl.h>

#include <cstdint>
#include <cstring>

#include "vyxmem.h"
#include "vyxportal.h"
#include "vyxworld.h"

VYX_WORLD* currentWorld = nullptr;

namespace {

// The work of the frame under way (or of the last one). A call of the
// renderer made from outside it opens the frame and starts the count anew;
// calls made within it share the count.
VYX_PORTAL_WORK work{};
int workOpen = 0;
std::int64_t budget = VYX_PORTAL_BUDGET;

void openWork() {
  if (workOpen++ == 0) work = VYX_PORTAL_WORK{};
}

void closeWork() { --workOpen; }

// ---- The size of a world, worked out once ----

// What drawing the world once and following each of its portals once
// costs, in units of work, for the worlds drawn lately. A world's entry is
// made the first time one of its frames spends the budget, and dropped when
// the world is released (its address may come back with another world).
struct WorldSize {
  const VYX_WORLD* world;
  std::int64_t size;
};
const int REMEMBERED_WORLDS = 8;
WorldSize remembered[REMEMBERED_WORLDS];
int nextRemembered = 0;

// Sums stop at a value that K times over still fits in 64 bits.
const std::int64_t SIZE_LIMIT = std::int64_t{1} << 56;

std::int64_t addSize(std::int64_t total, std::int64_t more) {
  return more >= SIZE_LIMIT - total ? SIZE_LIMIT : total + more;
}

// The work of sending one polygon.
std::int64_t polygonWork(const VYX_POLYGON* polygon) {
  return VYX_WORK_POLYGON + polygon->vertexCount * VYX_WORK_VERTEX;
}

std::int64_t polygonsCost(std::int16_t count, VYX_POLYGON** polygons) {
  std::int64_t total = 0;
  for (int i = 0; i < count; ++i) total += polygonWork(polygons[i]);
  return total;  // at most 32767 * (500 + 32767 * 112): no overflow
}

// Every polygon and vertex drawn once, as the world's sectors draw them (a
// mesh once for each object that places it), and a frustum plane for every
// portal point. False, with nothing worked out, when there is no room for
// the meshes' costs.
bool measureWorld(const VYX_WORLD* world, std::int64_t* size) {
  std::int64_t* meshCost = nullptr;
  if (world->meshCount > 0) {
    meshCost = static_cast<std::int64_t*>(vyxMalloc(sizeof(std::int64_t) * world->meshCount));
    if (meshCost == nullptr) return false;
  }
  for (int m = 0; m < world->meshCount; ++m) {
    meshCost[m] = polygonsCost(world->meshes[m]->polygonCount, world->meshes[m]->polygons);
  }
  std::int64_t total = 0;
  for (int s = 0; s < world->sectorCount; ++s) {
    const VYX_SECTOR* sector = world->sectors[s];
    total = addSize(total, polygonsCost(sector->polygonCount, sector->polygons));
    for (int o = 0; o < sector->objectCount; ++o) {
      std::uint16_t index = sector->objects[o]->meshIndex;
      if (index < world->meshCount) total = addSize(total, meshCost[index]);
    }
    for (int p = 0; p < sector->portalCount; ++p) {
      total = addSize(total, sector->portals[p]->pointCount * VYX_WORK_FRUSTUM_PLANE);
    }
  }
  vyxFree(meshCost);
  *size = total;
  return true;
}

// The world's size, worked out the first time it is asked for. Where it
// cannot be worked out it counts as 0 (the frame ends at its budget) and is
// tried again the next time.
std::int64_t worldSize(const VYX_WORLD* world) {
  if (world == nullptr) return 0;
  for (const WorldSize& entry : remembered) {
    if (entry.world == world) return entry.size;
  }
  std::int64_t size = 0;
  if (!measureWorld(world, &size)) return 0;
  remembered[nextRemembered] = WorldSize{world, size};
  nextRemembered = (nextRemembered + 1) % REMEMBERED_WORLDS;
  return size;
}

// Charges work to the frame. Reaching the budget sets the frame's ceiling
// from the size of the world being drawn; reaching that ends the frame.
void charge(std::int64_t units) {
  work.used += units;
  if (work.spent == 0 && work.used >= budget) {
    work.spent = 1;
    work.ceiling = budget + VYX_PORTAL_CEILING_MULTIPLE * worldSize(currentWorld);
  }
  if (work.spent != 0 && work.used >= work.ceiling) work.ended = 1;
}

float signedDistance(const VYX_PLANE* plane, const float* p) {
  return plane->normal[0] * p[0] + plane->normal[1] * p[1] + plane->normal[2] * p[2] +
         plane->distance;
}

// A signed distance of 0 or more puts a point outside a plane; anything
// else does not, so a plane that came out not-a-number (from three points
// on one line) leaves the decision to the other planes.
bool outside(const VYX_PLANE* plane, const float* p) { return signedDistance(plane, p) >= 0.0f; }

// ---- The walk ----

// One portal of the chain being followed: the sector behind it, the
// frustum it made, the next of that sector's portals to look at, where
// that sector's marks lie, and the word and bit that mark the portal itself
// as on the chain.
struct ChainStep {
  VYX_SECTOR* sector;
  VYX_FRUSTUM* frustum;
  std::int32_t next;
  std::uint32_t marks;
  std::uint32_t onChainWord;
  std::uint64_t onChainBit;
};

// A sector the walk has entered, and where its marks lie.
struct SectorMarks {
  VYX_SECTOR* sector;
  std::uint32_t at;
};

// The state of one walk (one frame), all on the heap: the chain as a stack
// of steps, and two bits for every portal of every sector entered, kept in
// one block of words: whether the portal was followed in this frame, and
// whether it is on the chain now. A sector's marks are one word holding the
// lowest of its portals that may not have been followed yet (every one
// below it has), one word that is 1 once the sector was drawn in this
// frame, its followed words, then as many on-chain words. The
// sectors are found through an open-addressed table with linear probing (a
// null sector is an empty slot), at most half full.
struct Walk {
  ChainStep* steps;
  std::int32_t count;
  std::int32_t capacity;
  SectorMarks* table;
  std::uint32_t tableSize;  // a power of two, or 0 before the first sector
  std::uint32_t tableUsed;
  std::uint64_t* words;
  std::uint32_t wordsUsed;
  std::uint32_t wordsCapacity;
};

const std::int32_t FIRST_CHAIN_CAPACITY = 16;
const std::uint32_t FIRST_TABLE_SIZE = 16;
const std::uint32_t FIRST_WORDS = 64;
const std::uint32_t MOST_SLOTS = 1u << 30;
const std::uint32_t LOWEST_WORD = 0;
const std::uint32_t DRAWN_WORD = 1;
const std::uint32_t HEADER_WORDS = 2;

// Sector records lie at regular steps through the heap: the address is
// mixed through all 64 bits before the table takes its low bits.
std::uint32_t homeSlot(const VYX_SECTOR* sector, std::uint32_t mask) {
  std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(sector));
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  key *= 0xC4CEB9FE1A85EC53ull;
  key ^= key >> 33;
  return static_cast<std::uint32_t>(key) & mask;
}

std::uint32_t wordsPerSet(const VYX_SECTOR* sector) {
  return sector->portalCount > 0 ? (static_cast<std::uint32_t>(sector->portalCount) + 63u) / 64u
                                 : 0u;
}

SectorMarks* slotOf(SectorMarks* table, std::uint32_t size, const VYX_SECTOR* sector) {
  std::uint32_t mask = size - 1;
  std::uint32_t i = homeSlot(sector, mask);
  while (table[i].sector != nullptr && table[i].sector != sector) i = (i + 1) & mask;
  return &table[i];
}

// Finds where the sector's marks lie, making them (all clear) the first
// time; false when the heap has no room for them.
bool marksOf(Walk* walk, VYX_SECTOR* sector, std::uint32_t* at) {
  if (walk->tableSize != 0) {
    SectorMarks* slot = slotOf(walk->table, walk->tableSize, sector);
    if (slot->sector != nullptr) {
      *at = slot->at;
      return true;
    }
  }
  if ((walk->tableUsed + 1) * 2 > walk->tableSize) {
    if (walk->tableSize >= MOST_SLOTS) return false;
    std::uint32_t size = walk->tableSize == 0 ? FIRST_TABLE_SIZE : walk->tableSize * 2;
    auto* table = static_cast<SectorMarks*>(vyxCalloc(size, sizeof(SectorMarks)));
    if (table == nullptr) return false;
    for (std::uint32_t i = 0; i < walk->tableSize; ++i) {
      if (walk->table[i].sector != nullptr) {
        *slotOf(table, size, walk->table[i].sector) = walk->table[i];
      }
    }
    vyxFree(walk->table);
    walk->table = table;
    walk->tableSize = size;
  }
  std::uint32_t needed = HEADER_WORDS + 2 * wordsPerSet(sector);
  if (needed > walk->wordsCapacity - walk->wordsUsed) {
    if (walk->wordsUsed > MOST_SLOTS - needed) return false;
    std::uint32_t capacity = walk->wordsCapacity == 0 ? FIRST_WORDS : walk->wordsCapacity;
    while (capacity < walk->wordsUsed + needed) capacity *= 2;
    auto* words =
        static_cast<std::uint64_t*>(vyxRealloc(walk->words, sizeof(std::uint64_t) * capacity));
    if (words == nullptr) return false;
    walk->words = words;
    walk->wordsCapacity = capacity;
  }
  std::memset(walk->words + walk->wordsUsed, 0, sizeof(std::uint64_t) * needed);
  *slotOf(walk->table, walk->tableSize, sector) = SectorMarks{sector, walk->wordsUsed};
  ++walk->tableUsed;
  *at = walk->wordsUsed;
  walk->wordsUsed += needed;
  return true;
}

// Where a portal's bit lies among its sector's marks: `set` 0 for
// followed, 1 for on the chain.
const int FOLLOWED = 0;
const int ON_CHAIN = 1;

std::uint32_t markWord(std::uint32_t at, const VYX_SECTOR* sector, int set, std::int32_t index) {
  return at + HEADER_WORDS + set * wordsPerSet(sector) + static_cast<std::uint32_t>(index >> 6);
}

std::uint64_t markBit(std::int32_t index) { return std::uint64_t{1} << (index & 63); }

bool marked(const Walk* walk, std::uint32_t at, const VYX_SECTOR* sector, int set,
            std::int32_t index) {
  return (walk->words[markWord(at, sector, set, index)] & markBit(index)) != 0;
}

// The first of the sector's portals from `from` on that was not followed
// in this frame, the portal count when none is left. It reads the marks a
// word of 64 portals at a time, from the sector's lowest portal that may
// not have been followed when that lies further on, and moves that on as
// far as it can tell. Adds the words it read to `read`.
std::int32_t nextUnfollowed(Walk* walk, std::uint32_t at, const VYX_SECTOR* sector,
                            std::int32_t from, std::int64_t* read) {
  std::uint64_t* lowest = walk->words + at + LOWEST_WORD;
  const std::uint64_t* bits = walk->words + at + HEADER_WORDS;
  std::int32_t count = sector->portalCount;
  bool fromLowest = static_cast<std::uint64_t>(from) <= *lowest;
  std::int32_t i = fromLowest ? static_cast<std::int32_t>(*lowest) : from;
  while (i < count) {
    std::uint64_t clear = ~bits[i >> 6] & (~std::uint64_t{0} << (i & 63));
    ++*read;
    if (clear != 0) {
      std::int32_t found = (i & ~63) + __builtin_ctzll(clear);
      i = found < count ? found : count;
      break;
    }
    i = (i & ~63) + 64;
  }
  if (i > count) i = count;
  if (fromLowest) *lowest = static_cast<std::uint64_t>(i);
  return i;
}

// Makes room for one more step; false when the heap has none.
bool reserveStep(Walk* walk) {
  if (walk->count < walk->capacity) return true;
  if (walk->capacity > (1 << 28)) return false;
  std::int32_t capacity = walk->capacity == 0 ? FIRST_CHAIN_CAPACITY : walk->capacity * 2;
  auto* steps = static_cast<ChainStep*>(
      vyxRealloc(walk->steps, sizeof(ChainStep) * static_cast<std::size_t>(capacity)));
  if (steps == nullptr) return false;
  walk->steps = steps;
  walk->capacity = capacity;
  return true;
}

void drawContents(VYX_SECTOR* sector) {
  vyxDrawPolygons(sector->polygonCount, sector->polygons);
  vyxDrawObjects(sector->objectCount, sector->objects);
}

// Draws a sector the walk has entered, but past the budget only if it was
// not drawn yet in this frame: for opaque geometry drawing it again changes
// nothing on the screen, and it would repeat work.
void drawEntered(Walk* walk, VYX_SECTOR* sector, std::uint32_t marks) {
  std::uint64_t* drawn = walk->words + marks + DRAWN_WORD;
  if (work.spent != 0 && *drawn != 0) {
    ++work.redraws;
    return;
  }
  *drawn = 1;
  drawContents(sector);
}

// Draws the sector, then walks the portals behind it depth first, in the
// order of the portals of each sector, exactly as a recursion of
// vyxDrawSector and vyxDrawThroughPortal would, with the chain on the heap.
// frustum is that of the portal `via` that led to the sector (both none for
// the eye's own sector); the caller keeps it.
//
// Once the frame's budget is spent the walk goes on in the same order, but
// follows no portal that it already followed in this frame: what lies
// behind a portal depends on the eye and that portal alone, so it was
// drawn, or is being drawn, from there. Nor does it draw a sector again.
// Every sector the whole walk would reach is still drawn, with no work done
// twice. Once the frame's ceiling is reached every portal loop ends.
void walk(VYX_SECTOR* sector, VYX_CAMERA* camera, VYX_FRUSTUM* frustum, VYX_PORTAL* via) {
  drawContents(sector);
  Walk state{};
  std::uint32_t rootMarks = 0;
  // Without room for the marks of its portals, none of them is followed.
  std::int32_t rootNext = sector->portalCount;
  if (marksOf(&state, sector, &rootMarks)) {
    state.words[rootMarks + DRAWN_WORD] = 1;
    rootNext = 0;
  }
  for (;;) {
    ChainStep* top = state.count == 0 ? nullptr : &state.steps[state.count - 1];
    VYX_SECTOR* here = top == nullptr ? sector : top->sector;
    VYX_FRUSTUM* seen = top == nullptr ? frustum : top->frustum;
    std::int32_t* next = top == nullptr ? &rootNext : &top->next;
    std::uint32_t marks = top == nullptr ? rootMarks : top->marks;
    if (work.ended == 0 && work.spent != 0 && *next < here->portalCount) {
      std::int64_t read = 0;
      std::int32_t from = *next;
      *next = nextUnfollowed(&state, marks, here, from, &read);
      work.skips += *next - from;
      charge(read * VYX_WORK_MARK_WORD);
    }
    if (work.ended == 0 && *next < here->portalCount) {
      std::int32_t index = (*next)++;
      VYX_PORTAL* portal = here->portals[index];
      if (portal->target == nullptr || portal->pointCount < 3) continue;
      if (seen != nullptr && vyxPortalVisible(camera, portal, seen) == 0) continue;
      if (portal == via || marked(&state, marks, here, ON_CHAIN, index)) {
        ++work.cuts;  // the chain would run round for ever from here
        continue;
      }
      if (work.spent != 0 && marked(&state, marks, here, FOLLOWED, index)) {
        ++work.skips;  // the budget ran out during its test
        continue;
      }
      std::uint32_t targetMarks = 0;
      if (!reserveStep(&state) || !marksOf(&state, portal->target, &targetMarks)) continue;
      VYX_FRUSTUM* made = vyxBuildPortalFrustum(camera, portal);
      // Without its frustum the target cannot be told which portals to
      // follow: it is left out.
      if (made == nullptr) continue;
      std::uint64_t bit = markBit(index);
      state.words[markWord(marks, here, FOLLOWED, index)] |= bit;
      std::uint32_t onChain = markWord(marks, here, ON_CHAIN, index);
      state.words[onChain] |= bit;
      state.steps[state.count++] = ChainStep{portal->target, made, 0, targetMarks, onChain, bit};
      ++work.passes;
      std::int32_t length = state.count + (via != nullptr ? 1 : 0);
      if (length > work.longest) work.longest = length;
      drawEntered(&state, portal->target, targetMarks);
      continue;
    }
    // This sector's portals are done (or the frame is): back one portal.
    if (top == nullptr) break;
    state.words[top->onChainWord] &= ~top->onChainBit;
    vyxFreeFrustum(top->frustum);
    --state.count;
  }
  vyxFree(state.steps);
  vyxFree(state.table);
  vyxFree(state.words);
}

}  // namespace

VYX_PORTAL_WORK vyxPortalWork() { return work; }

void vyxSetPortalBudget(std::int64_t units) { budget = units > 0 ? units : VYX_PORTAL_BUDGET; }

void vyxRenderWorld(VYX_CAMERA* camera, VYX_WORLD* world) {
  openWork();
  currentWorld = world;
  const float* eye = camera->view.position;
  // A camera without a sector (a new camera, or one whose last search found
  // nothing) searches again rather than testing a box it does not have.
  bool search =
      world != camera->lastWorld || camera->currentSector == nullptr ||
      vyxPointInBox(eye, camera->currentSector->cornerA, camera->currentSector->cornerB) == 0;
  if (search) {
    VYX_SECTOR* found = nullptr;
    for (int i = 0; i < world->sectorCount; ++i) {
      VYX_SECTOR* sector = world->sectors[i];
      if (vyxPointInBox(eye, sector->cornerA, sector->cornerB) != 0) found = sector;
    }
    if (found != nullptr) {
      camera->currentSector = found;
    } else if (world != camera->lastWorld) {
      // The sector of another world must never be drawn from.
      camera->currentSector = nullptr;
    }
    camera->lastWorld = world;
  }
  vyxPositionCamera(camera);
  if (camera->currentSector != nullptr) vyxDrawSector(camera->currentSector, camera, nullptr);
  closeWork();
}

std::int32_t vyxPointInBox(const float* p, const float* a, const float* b) {
  for (int axis = 0; axis < 3; ++axis) {
    bool inside = b[axis] < a[axis] ? (b[axis] <= p[axis] && p[axis] <= a[axis])
                                    : (a[axis] <= p[axis] && p[axis] <= b[axis]);
    if (!inside) return 0;
  }
  return 1;
}

void vyxDrawSector(VYX_SECTOR* sector, VYX_CAMERA* camera, VYX_FRUSTUM* frustum) {
  openWork();
  walk(sector, camera, frustum, nullptr);
  closeWork();
}

void vyxDrawThroughPortal(VYX_CAMERA* camera, VYX_PORTAL* portal) {
  if (portal->target == nullptr || portal->pointCount < 3) return;
  openWork();
  VYX_FRUSTUM* frustum = vyxBuildPortalFrustum(camera, portal);
  if (frustum != nullptr) {
    ++work.passes;
    if (work.longest < 1) work.longest = 1;
    walk(portal->target, camera, frustum, portal);
    vyxFreeFrustum(frustum);
  }
  closeWork();
}

std::int32_t vyxPortalVisible(VYX_CAMERA* camera, VYX_PORTAL* portal, VYX_FRUSTUM* frustum) {
  if (portal->pointCount < 3) return 0;
  openWork();
  std::int32_t visible = 0;
  float** p = portal->points;
  const float* eye = camera->view.position;
  if (work.ended == 0) {
    charge(VYX_WORK_FACING_PLANE);
    VYX_PLANE facing;
    vyxPlaneFromPoints(p[2], p[1], p[0], &facing);
    if (!outside(&facing, eye)) {
      for (int i = 0; i < portal->pointCount && work.ended == 0; ++i) {
        int j = 0;
        while (j < frustum->planeCount && !outside(frustum->planes[j], p[i])) ++j;
        charge((j < frustum->planeCount ? j + 1 : j) * VYX_WORK_POINT_TEST);
        if (j == frustum->planeCount) {
          visible = 1;
          break;
        }
      }
    }
  }
  closeWork();
  return visible;
}

VYX_FRUSTUM* vyxBuildPortalFrustum(VYX_CAMERA* camera, VYX_PORTAL* portal) {
  int n = portal->pointCount;
  if (n < 3) return nullptr;
  openWork();
  VYX_FRUSTUM* frustum = nullptr;
  if (work.ended == 0) {
    charge(VYX_WORK_FRUSTUM);
    frustum = static_cast<VYX_FRUSTUM*>(vyxMalloc(sizeof(VYX_FRUSTUM)));
  }
  if (frustum != nullptr) {
    frustum->planeCount = static_cast<std::int16_t>(n);
    frustum->planes = static_cast<VYX_PLANE**>(vyxMalloc(sizeof(VYX_PLANE*) * n));
    if (frustum->planes == nullptr) {
      vyxFree(frustum);
      frustum = nullptr;
    }
  }
  float** p = portal->points;
  const float* eye = camera->view.position;
  for (int i = 0; i < n && frustum != nullptr; ++i) {
    VYX_PLANE* plane = nullptr;
    if (work.ended == 0) {
      charge(VYX_WORK_FRUSTUM_PLANE);
      plane = static_cast<VYX_PLANE*>(vyxMalloc(sizeof(VYX_PLANE)));
    }
    if (plane == nullptr) {
      for (int j = 0; j < i; ++j) vyxFree(frustum->planes[j]);
      vyxFree(frustum->planes);
      vyxFree(frustum);
      frustum = nullptr;
      break;
    }
    // Plane 0 closes the polygon: from the last point to the first.
    vyxPlaneFromPoints(p[i == 0 ? n - 1 : i - 1], p[i], eye, plane);
    frustum->planes[i] = plane;
  }
  closeWork();
  return frustum;
}

void vyxPlaneFromPoints(const float* a, const float* b, const float* c, VYX_PLANE* plane) {
  vyxCalcNormal(a, b, c, plane->normal);
  plane->distance = -(plane->normal[0] * b[0] + plane->normal[1] * b[1] + plane->normal[2] * b[2]);
}

void vyxFreeFrustum(VYX_FRUSTUM* frustum) {
  for (int i = 0; i < frustum->planeCount; ++i) vyxFree(frustum->planes[i]);
  vyxFree(frustum->planes);
  vyxFree(frustum);
}

void vyxDrawObjects(std::int16_t count, VYX_OBJECT** objects) {
  openWork();
  for (int i = 0; i < count; ++i) {
    VYX_OBJECT* object = objects[i];
    if (object->meshIndex >= currentWorld->meshCount) continue;
    VYX_MESH* mesh = currentWorld->meshes[object->meshIndex];
    VYX_TRANSFORM* t = &object->transform;
    glPushMatrix();
    vyxUpdateTransform(t);
    glTranslatef(t->position[0], t->position[1], t->position[2]);
    glMultMatrixf(t->rmatrix);
    bool additive = (object->flags & VYX_ADDITIVE_BLENDING) != 0;
    if (additive) {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glEnable(GL_BLEND);
      glDepthMask(GL_FALSE);
    }
    vyxDrawPolygons(mesh->polygonCount, mesh->polygons);
    if (additive) {
      glDepthMask(GL_TRUE);
      glDisable(GL_BLEND);
    }
    glPopMatrix();
  }
  closeWork();
}

void vyxDrawPolygons(std::int16_t count, VYX_POLYGON** polygons) {
  openWork();
  for (int i = 0; i < count; ++i) {
    VYX_POLYGON* polygon = polygons[i];
    if (polygon->textureIndex < 0 || polygon->textureIndex >= currentWorld->textureCount ||
        currentWorld->textureIds == nullptr) {
      continue;
    }
    std::int64_t units = polygonWork(polygon);
    work.drawing += units;
    charge(units);
    glBindTexture(GL_TEXTURE_2D, currentWorld->textureIds[polygon->textureIndex]);
    glBegin(GL_POLYGON);
    for (int v = 0; v < polygon->vertexCount; ++v) {
      glTexCoord2fv(polygon->vertices[v]->texCoord);
      glVertex3fv(polygon->vertices[v]->position);
    }
    glEnd();
  }
  closeWork();
}

void vyxForgetWorld(VYX_CAMERA* camera) {
  camera->lastWorld = nullptr;
  camera->currentSector = nullptr;
}

void vyxPortalForgetWorld(const VYX_WORLD* world) {
  for (WorldSize& entry : remembered) {
    if (entry.world == world) entry = WorldSize{nullptr, 0};
  }
}
