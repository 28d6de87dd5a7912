// Portal renderer: eye sector search, the portal walk with its chain on the heap, frame budget.
#include <GL/gl.h>

#include <cstdint>

#include "vyxmem.h"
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

void charge(std::int64_t units) {
  work.used += units;
  if (work.used >= budget) work.spent = 1;
}

float signedDistance(const VYX_PLANE* plane, const float* p) {
  return plane->normal[0] * p[0] + plane->normal[1] * p[1] + plane->normal[2] * p[2] +
         plane->distance;
}

// A signed distance of 0 or more puts a point outside a plane; anything
// else does not, so a plane that came out not-a-number (from three points
// on one line) leaves the decision to the other planes.
bool outside(const VYX_PLANE* plane, const float* p) { return signedDistance(plane, p) >= 0.0f; }

// One portal of the chain being followed: the sector behind it, the
// frustum it made, the next of that sector's portals to look at, and its
// slot in the chain's table.
struct ChainStep {
  VYX_SECTOR* sector;
  VYX_FRUSTUM* frustum;
  VYX_PORTAL* portal;
  std::int32_t next;
  std::uint32_t slot;
};

// The chain below the sector a walk starts from, as a heap stack of steps,
// and the set of its portals as an open-addressed table with linear probing
// (null is an empty slot), twice as large as the stack. Portals leave the
// set in the reverse order of joining, so the one leaving joined last: its
// slot was empty when every other portal in the set was placed, no probe of
// theirs runs across it, and emptying the slot is all its removal takes.
struct Chain {
  ChainStep* steps;
  std::int32_t count;
  std::int32_t capacity;
  VYX_PORTAL** slots;
};

const std::int32_t FIRST_CHAIN_CAPACITY = 16;

std::uint32_t homeSlot(const VYX_PORTAL* portal, std::uint32_t mask) {
  std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(portal));
  return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

std::uint32_t slotMask(const Chain* chain) {
  return static_cast<std::uint32_t>(chain->capacity) * 2u - 1u;
}

bool onChain(const Chain* chain, const VYX_PORTAL* portal) {
  if (chain->slots == nullptr) return false;
  std::uint32_t mask = slotMask(chain);
  for (std::uint32_t i = homeSlot(portal, mask);; i = (i + 1) & mask) {
    if (chain->slots[i] == portal) return true;
    if (chain->slots[i] == nullptr) return false;
  }
}

std::uint32_t placeInSet(VYX_PORTAL** slots, std::uint32_t mask, VYX_PORTAL* portal) {
  std::uint32_t i = homeSlot(portal, mask);
  while (slots[i] != nullptr) i = (i + 1) & mask;
  slots[i] = portal;
  return i;
}

// Makes room for one more step; false when the heap has none.
bool reserveStep(Chain* chain) {
  if (chain->count < chain->capacity) return true;
  if (chain->capacity > (1 << 28)) return false;
  std::int32_t capacity = chain->capacity == 0 ? FIRST_CHAIN_CAPACITY : chain->capacity * 2;
  std::uint32_t mask = static_cast<std::uint32_t>(capacity) * 2u - 1u;
  VYX_PORTAL** slots = static_cast<VYX_PORTAL**>(vyxCalloc(mask + 1u, sizeof(VYX_PORTAL*)));
  if (slots == nullptr) return false;
  ChainStep* steps = static_cast<ChainStep*>(
      vyxRealloc(chain->steps, sizeof(ChainStep) * static_cast<std::size_t>(capacity)));
  if (steps == nullptr) {
    vyxFree(slots);
    return false;
  }
  // Placed again in the order they joined, which keeps removal at the top
  // as simple as above.
  for (std::int32_t i = 0; i < chain->count; ++i) {
    steps[i].slot = placeInSet(slots, mask, steps[i].portal);
  }
  vyxFree(chain->slots);
  chain->steps = steps;
  chain->slots = slots;
  chain->capacity = capacity;
  return true;
}

void drawContents(VYX_SECTOR* sector) {
  vyxDrawPolygons(sector->polygonCount, sector->polygons);
  vyxDrawObjects(sector->objectCount, sector->objects);
}

// Draws the sector, then walks the portals behind it depth first, in the
// order of the portals of each sector, exactly as a recursion of
// vyxDrawSector and vyxDrawThroughPortal would, with the chain on the heap.
// frustum is that of the portal `via` that led to the sector (both none for
// the eye's own sector); the caller keeps it.
void walk(VYX_SECTOR* sector, VYX_CAMERA* camera, VYX_FRUSTUM* frustum, VYX_PORTAL* via) {
  drawContents(sector);
  Chain chain{};
  std::int32_t rootNext = 0;
  for (;;) {
    ChainStep* top = chain.count == 0 ? nullptr : &chain.steps[chain.count - 1];
    VYX_SECTOR* here = top == nullptr ? sector : top->sector;
    VYX_FRUSTUM* seen = top == nullptr ? frustum : top->frustum;
    std::int32_t* next = top == nullptr ? &rootNext : &top->next;
    if (work.spent == 0 && *next < here->portalCount) {
      VYX_PORTAL* portal = here->portals[(*next)++];
      if (portal->target == nullptr || portal->pointCount < 3) continue;
      if (seen != nullptr && vyxPortalVisible(camera, portal, seen) == 0) continue;
      if (portal == via || onChain(&chain, portal)) {
        ++work.cuts;  // the chain would run round for ever from here
        continue;
      }
      if (!reserveStep(&chain)) continue;
      VYX_FRUSTUM* made = vyxBuildPortalFrustum(camera, portal);
      // Without its frustum the target cannot be told which portals to
      // follow: it is left out.
      if (made == nullptr) continue;
      std::uint32_t slot = placeInSet(chain.slots, slotMask(&chain), portal);
      chain.steps[chain.count++] = ChainStep{portal->target, made, portal, 0, slot};
      ++work.passes;
      std::int32_t length = chain.count + (via != nullptr ? 1 : 0);
      if (length > work.longest) work.longest = length;
      drawContents(portal->target);
      continue;
    }
    // This sector's portals are done (or the budget is): back one portal.
    if (top == nullptr) break;
    chain.slots[top->slot] = nullptr;
    vyxFreeFrustum(top->frustum);
    --chain.count;
  }
  vyxFree(chain.steps);
  vyxFree(chain.slots);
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
  if (work.spent == 0) {
    charge(VYX_WORK_FACING_PLANE);
    VYX_PLANE facing;
    vyxPlaneFromPoints(p[2], p[1], p[0], &facing);
    if (!outside(&facing, eye)) {
      for (int i = 0; i < portal->pointCount && work.spent == 0; ++i) {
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
  if (work.spent == 0) {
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
    if (work.spent == 0) {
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
    std::int64_t units = VYX_WORK_POLYGON + polygon->vertexCount * VYX_WORK_VERTEX;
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
