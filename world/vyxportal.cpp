#include <GL/gl.h>

#include "vyxmem.h"
#include "vyxworld.h"

VYX_WORLD* currentWorld = nullptr;

namespace {

// Portals of the chain being drawn, and portals followed since the eye's
// sector was started in this frame.
int portalDepth = 0;
int portalPasses = 0;

float signedDistance(const VYX_PLANE* plane, const float* p) {
  return plane->normal[0] * p[0] + plane->normal[1] * p[1] + plane->normal[2] * p[2] +
         plane->distance;
}

// Inside means strictly negative; a plane that came out not-a-number (from
// points on one line) has nothing inside it.
bool insidePlane(const VYX_PLANE* plane, const float* p) { return signedDistance(plane, p) < 0.0f; }

}  // namespace

void vyxRenderWorld(VYX_CAMERA* camera, VYX_WORLD* world) {
  currentWorld = world;
  const float* eye = camera->view.position;
  // A camera without a sector (a new camera, or one whose last search found
  // nothing) searches again rather than testing a box it does not have.
  bool search = world != camera->lastWorld || camera->currentSector == nullptr ||
                vyxPointInBox(eye, camera->currentSector->cornerA,
                              camera->currentSector->cornerB) == 0;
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
  if (frustum == nullptr) portalPasses = 0;  // the eye's sector starts the frame
  vyxDrawPolygons(sector->polygonCount, sector->polygons);
  vyxDrawObjects(sector->objectCount, sector->objects);
  for (int i = 0; i < sector->portalCount; ++i) {
    VYX_PORTAL* portal = sector->portals[i];
    if (frustum == nullptr || vyxPortalVisible(camera, portal, frustum) != 0) {
      vyxDrawThroughPortal(camera, portal);
    }
  }
}

void vyxDrawThroughPortal(VYX_CAMERA* camera, VYX_PORTAL* portal) {
  if (portal->target == nullptr || portal->pointCount < 3) return;
  if (portalDepth >= VYX_MAX_PORTAL_DEPTH || portalPasses >= VYX_MAX_PORTAL_PASSES) return;
  VYX_FRUSTUM* frustum = vyxBuildPortalFrustum(camera, portal);
  // Without its frustum the target cannot be told which portals to follow:
  // it is left out.
  if (frustum == nullptr) return;
  ++portalPasses;
  ++portalDepth;
  vyxDrawSector(portal->target, camera, frustum);
  --portalDepth;
  vyxFreeFrustum(frustum);
}

std::int32_t vyxPortalVisible(VYX_CAMERA* camera, VYX_PORTAL* portal, VYX_FRUSTUM* frustum) {
  if (portal->pointCount < 3) return 0;
  float** p = portal->points;
  const float* eye = camera->view.position;
  VYX_PLANE facing;
  vyxPlaneFromPoints(p[2], p[1], p[0], &facing);
  if (!insidePlane(&facing, eye)) return 0;
  for (int i = 0; i < portal->pointCount; ++i) {
    bool inside = true;
    for (int j = 0; j < frustum->planeCount && inside; ++j) {
      inside = insidePlane(frustum->planes[j], p[i]);
    }
    if (inside) return 1;
  }
  return 0;
}

VYX_FRUSTUM* vyxBuildPortalFrustum(VYX_CAMERA* camera, VYX_PORTAL* portal) {
  int n = portal->pointCount;
  if (n < 3) return nullptr;
  VYX_FRUSTUM* frustum = static_cast<VYX_FRUSTUM*>(vyxMalloc(sizeof(VYX_FRUSTUM)));
  if (frustum == nullptr) return nullptr;
  frustum->planeCount = static_cast<std::int16_t>(n);
  frustum->planes = static_cast<VYX_PLANE**>(vyxMalloc(sizeof(VYX_PLANE*) * n));
  if (frustum->planes == nullptr) {
    vyxFree(frustum);
    return nullptr;
  }
  float** p = portal->points;
  const float* eye = camera->view.position;
  for (int i = 0; i < n; ++i) {
    VYX_PLANE* plane = static_cast<VYX_PLANE*>(vyxMalloc(sizeof(VYX_PLANE)));
    if (plane == nullptr) {
      for (int j = 0; j < i; ++j) vyxFree(frustum->planes[j]);
      vyxFree(frustum->planes);
      vyxFree(frustum);
      return nullptr;
    }
    // Plane 0 closes the polygon: from the last point to the first.
    vyxPlaneFromPoints(p[i == 0 ? n - 1 : i - 1], p[i], eye, plane);
    frustum->planes[i] = plane;
  }
  return frustum;
}

void vyxPlaneFromPoints(const float* a, const float* b, const float* c, VYX_PLANE* plane) {
  vyxCalcNormal(a, b, c, plane->normal);
  plane->distance =
      -(plane->normal[0] * b[0] + plane->normal[1] * b[1] + plane->normal[2] * b[2]);
}

void vyxFreeFrustum(VYX_FRUSTUM* frustum) {
  for (int i = 0; i < frustum->planeCount; ++i) vyxFree(frustum->planes[i]);
  vyxFree(frustum->planes);
  vyxFree(frustum);
}

void vyxDrawObjects(std::int16_t count, VYX_OBJECT** objects) {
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
}

void vyxDrawPolygons(std::int16_t count, VYX_POLYGON** polygons) {
  for (int i = 0; i < count; ++i) {
    VYX_POLYGON* polygon = polygons[i];
    if (polygon->textureIndex < 0 || polygon->textureIndex >= currentWorld->textureCount ||
        currentWorld->textureIds == nullptr) {
      continue;
    }
    glBindTexture(GL_TEXTURE_2D, currentWorld->textureIds[polygon->textureIndex]);
    glBegin(GL_POLYGON);
    for (int v = 0; v < polygon->vertexCount; ++v) {
      glTexCoord2fv(polygon->vertices[v]->texCoord);
      glVertex3fv(polygon->vertices[v]->position);
    }
    glEnd();
  }
}

void vyxForgetWorld(VYX_CAMERA* camera) {
  camera->lastWorld = nullptr;
  camera->currentSector = nullptr;
}
