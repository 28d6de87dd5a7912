/*
 * Walks a loaded world's portals by plain recursion and records polygon tags instead of drawing.
 * Each walk starts at the eye's sector with no frustum. Each followed portal builds a new frustum
 * from its edges and the eye, and that frustum filters the portals of the sector behind it.
 * EveryChain lists a sector's tags once per distinct portal chain that reaches it. Once follows
 * each portal at most once and only collects the sectors it reaches.
 */
#include "walkref.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "vyxcamera.h"

namespace {

struct Plane {
  float normal[3];
  float distance;
};

// The normal comes from vyxCalcNormal over the three points, and the distance puts b exactly on
// the plane.
Plane through(const float* a, const float* b, const float* c) {
  Plane plane;
  vyxCalcNormal(a, b, c, plane.normal);
  plane.distance = -(plane.normal[0] * b[0] + plane.normal[1] * b[1] + plane.normal[2] * b[2]);
  return plane;
}

// A point lying on the plane counts as outside, so a corner exactly on a frustum edge does not
// make a portal visible.
bool outside(const Plane& plane, const float* p) {
  return plane.normal[0] * p[0] + plane.normal[1] * p[1] + plane.normal[2] * p[2] +
             plane.distance >=
         0.0f;
}

using Frustum = std::vector<Plane>;

// Plane i runs through the previous point (the last one for i = 0), point i and the eye, so a
// triangle portal gives three planes.
Frustum frustumOf(const VYX_PORTAL* portal, const float* eye) {
  Frustum planes;
  int n = portal->pointCount;
  for (int i = 0; i < n; ++i) {
    planes.push_back(through(portal->points[i == 0 ? n - 1 : i - 1], portal->points[i], eye));
  }
  return planes;
}

bool visible(const VYX_PORTAL* portal, const Frustum& frustum, const float* eye) {
  float** p = portal->points;
  // The facing test takes the portal's first three points in reverse; an eye on or in front of
  // that plane rejects the portal.
  if (outside(through(p[2], p[1], p[0]), eye)) return false;
  // After that, one corner strictly inside every frustum plane is enough.
  for (int i = 0; i < portal->pointCount; ++i) {
    bool inside = true;
    for (const Plane& plane : frustum) {
      if (outside(plane, p[i])) {
        inside = false;
        break;
      }
    }
    if (inside) return true;
  }
  return false;
}

bool usable(const VYX_PORTAL* portal) {
  return portal->target != nullptr && portal->pointCount >= 3;
}

void listPolygons(const VYX_WORLD* world, std::int16_t count, VYX_POLYGON** polygons,
                  std::vector<float>* tags) {
  for (int i = 0; i < count; ++i) {
    const VYX_POLYGON* polygon = polygons[i];
    // No texture table, or an index outside 0..textureCount-1, lists nothing. A square lists its
    // tag twice, and a polygon with fewer than three vertices lists it none.
    if (world->textureIds == nullptr || polygon->textureIndex < 0 ||
        polygon->textureIndex >= world->textureCount) {
      continue;
    }
    // Feedback gives a polygon of n vertices back as n - 2 triangles.
    for (int t = 2; t < polygon->vertexCount; ++t) tags->push_back(polygon->vertices[0]->texCoord[0]);
  }
}

void listSector(const VYX_WORLD* world, const VYX_SECTOR* sector, std::vector<float>* tags) {
  listPolygons(world, sector->polygonCount, sector->polygons, tags);
  for (int i = 0; i < sector->objectCount; ++i) {
    std::uint16_t mesh = sector->objects[i]->meshIndex;
    if (mesh < world->meshCount) {
      listPolygons(world, world->meshes[mesh]->polygonCount, world->meshes[mesh]->polygons, tags);
    }
  }
}

struct EveryChain {
  const VYX_WORLD* world;
  const float* eye;
  std::size_t limit;
  std::vector<const VYX_PORTAL*> chain;
  std::vector<float> tags;

  void draw(const VYX_SECTOR* sector, const Frustum* frustum) {
    // listSector adds a whole sector at once, so tags can pass limit; everyChainTags trims the
    // excess.
    if (tags.size() >= limit) return;
    listSector(world, sector, &tags);
    for (int i = 0; i < sector->portalCount && tags.size() < limit; ++i) {
      const VYX_PORTAL* portal = sector->portals[i];
      if (!usable(portal)) continue;
      if (frustum != nullptr && !visible(portal, *frustum, eye)) continue;
      // Only the current chain is checked, so a portal is crossed again through other chains;
      // limit bounds that repetition.
      if (std::find(chain.begin(), chain.end(), portal) != chain.end()) continue;
      Frustum next = frustumOf(portal, eye);
      chain.push_back(portal);
      draw(portal->target, &next);
      chain.pop_back();
    }
  }
};

struct Once {
  const float* eye;
  std::unordered_set<const VYX_PORTAL*> followed;
  std::set<const VYX_SECTOR*> reached;

  void reach(const VYX_SECTOR* sector, const Frustum* frustum) {
    reached.insert(sector);
    for (int i = 0; i < sector->portalCount; ++i) {
      const VYX_PORTAL* portal = sector->portals[i];
      // followed is shared by every branch but is filled only after the visibility test. A portal
      // that fails against one frustum can still be followed later from another, so the result
      // depends on depth-first order.
      if (!usable(portal) || followed.count(portal) != 0) continue;
      if (frustum != nullptr && !visible(portal, *frustum, eye)) continue;
      followed.insert(portal);
      Frustum next = frustumOf(portal, eye);
      reach(portal->target, &next);
    }
  }
};

}  // namespace

std::vector<float> everyChainTags(const VYX_WORLD* world, const VYX_SECTOR* eyeSector,
                                  const float* eye, std::size_t limit) {
  EveryChain walk{world, eye, limit, {}, {}};
  // A null frustum lets every usable portal of the eye's sector through.
  walk.draw(eyeSector, nullptr);
  if (walk.tags.size() > limit) walk.tags.resize(limit);
  return walk.tags;
}

std::set<const VYX_SECTOR*> sectorsReached(const VYX_SECTOR* eyeSector, const float* eye) {
  Once walk{eye, {}, {}};
  walk.reach(eyeSector, nullptr);
  return walk.reached;
}

std::set<float> tagsOf(const VYX_WORLD* world, const std::set<const VYX_SECTOR*>& sectors) {
  std::vector<float> tags;
  for (const VYX_SECTOR* sector : sectors) listSector(world, sector, &tags);
  return std::set<float>(tags.begin(), tags.end());
}

// Greedy: each entry of part takes the first equal entry of whole after the previous match. For
// part {2, 3} and whole {1, 2, 4, 3} this is true; for part {3, 2} the 3 uses the last index and
// it is false. An empty part is true.
bool isSubsequence(const std::vector<float>& part, const std::vector<float>& whole) {
  std::size_t at = 0;
  for (float tag : part) {
    while (at < whole.size() && whole[at] != tag) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}
