// Particle drawing and the per-frame entry that advances and draws every
// active system.
#include <GL/gl.h>

#include "ll.h"
#include "vyxp.h"

void vyxPRenderSystem(VYXP_MANAGER* manager, std::uint16_t id, const float* corners) {
  VYXP_SYSTEM* system = vyxPGetSystem(manager, id);
  if (!system) return;

  glBindTexture(GL_TEXTURE_2D, system->texture);

  // a and b are the corner vectors scaled by the half-size: once for the
  // whole system, or per particle when particles carry their own size.
  const float* A = corners;
  const float* B = corners + 3;
  const bool ownSize = (system->options & VYXP_RESIZEING) != 0;
  float a[3] = {};
  float b[3] = {};
  if (!ownSize) {
    for (int i = 0; i < 3; ++i) {
      a[i] = A[i] * system->size;
      b[i] = B[i] * system->size;
    }
  }

  for (const VYXP_PARTICLE* particle = system->particleList; particle; particle = particle->next) {
    if (ownSize) {
      for (int i = 0; i < 3; ++i) {
        a[i] = A[i] * particle->size;
        b[i] = B[i] * particle->size;
      }
    }
    const float* p = particle->position;
    glBegin(GL_TRIANGLE_STRIP);
    glColor4fv(particle->color);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(p[0] - a[0], p[1] - a[1], p[2] - a[2]);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(p[0] - b[0], p[1] - b[1], p[2] - b[2]);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(p[0] + b[0], p[1] + b[1], p[2] + b[2]);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(p[0] + a[0], p[1] + a[1], p[2] + a[2]);
    glEnd();
  }
}

std::uint32_t vyxPParticleControll(VYXP_MANAGER* manager, std::uint8_t mode, const float* matrix) {
  std::uint32_t total = 0;

  // Elapsed time since the previous call, right across the clock's wrap; a
  // stored reading of 0 means there was none.
  const std::uint32_t now = llGetTime();
  const std::uint32_t elapsed =
      manager->lastTime == 0 ? 0u : static_cast<std::uint32_t>(now - manager->lastTime);
  manager->lastTime = now;

  if (mode & (VYXP_UPDATE | VYXP_UPDATE_AND_RENDER)) {
    for (std::uint32_t id = 0; id < manager->systemsMax; ++id) {
      if (manager->systems[id].active == 1)
        total += vyxPUpdateSystem(manager, static_cast<std::uint16_t>(id), elapsed);
    }
  }
  if (!(mode & (VYXP_RENDER | VYXP_UPDATE_AND_RENDER))) return total;

  // A = right + up, B = right - up, from the rows of the rotation matrix.
  const float* m = matrix;
  const float corners[6] = {m[0] + m[1], m[4] + m[5], m[8] + m[9],
                            m[0] - m[1], m[4] - m[5], m[8] - m[9]};

  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  for (std::uint32_t id = 0; id < manager->systemsMax; ++id) {
    if (manager->systems[id].active == 1)
      vyxPRenderSystem(manager, static_cast<std::uint16_t>(id), corners);
  }
  return total;
}
