// Plain references of the portal walk over a loaded world, for the
// renderer's tests: the facing and point tests written out directly with
// vyxCalcNormal, and a recursion in place of the renderer's heap chain.
// They draw nothing: they list the tags of the polygons the walk would send
// as feedback mode gives them back: a polygon's tag is the u of its first
// vertex, listed once for each of the n - 2 triangles of its n vertices.
#ifndef SBTEST_WALKREF_H
#define SBTEST_WALKREF_H

#include <cstddef>
#include <set>
#include <vector>

#include "vyxworld.h"

// The whole walk from the eye's sector: every portal of that sector, below
// it every portal that faces the eye with a point inside the frustum of the
// portal before, each chain cut where it comes back to a portal already on
// it. Stops once `limit` tags are listed.
std::vector<float> everyChainTags(const VYX_WORLD* world, const VYX_SECTOR* eyeSector,
                                  const float* eye, std::size_t limit);

// The sectors the same tests reach when each portal is followed once: the
// eye's sector and the target of every portal followed.
std::set<const VYX_SECTOR*> sectorsReached(const VYX_SECTOR* eyeSector, const float* eye);

// The tags of the sectors' polygons (and their objects' meshes), as drawn
// once each, for telling sectors apart in a list of tags.
std::set<float> tagsOf(const VYX_WORLD* world, const std::set<const VYX_SECTOR*>& sectors);

// Whether `part` is `whole` with some of its entries left out.
bool isSubsequence(const std::vector<float>& part, const std::vector<float>& whole);

#endif
