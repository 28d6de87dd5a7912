// The particle module's emission and step written plainly, for the
// references of the particle and drawing benchmarks: the same records, the
// same fields filled by the same formulas in the same precision, the same
// generator (vyxPRandom), without the manager's calls and lookups.
#ifndef SBPARTICLE_H
#define SBPARTICLE_H

#include <cstdint>

#include "vyxp.h"

// A survivor's advance, with the new velocity held in registers: accelerate
// (under VYXP_ACCELERATING), move with the velocity, resize (under
// VYXP_RESIZEING), recolour.
inline void sbAdvance(float* position, float* velocity, float* size, const float* sizeChange,
                      float* color, const float* colorChange, std::uint8_t options, float dt,
                      float ax, float ay, float az) {
  float vx = velocity[0];
  float vy = velocity[1];
  float vz = velocity[2];
  if (options & VYXP_ACCELERATING) {
    vx += dt * ax;
    vy += dt * ay;
    vz += dt * az;
    velocity[0] = vx;
    velocity[1] = vy;
    velocity[2] = vz;
  }
  position[0] += dt * vx;
  position[1] += dt * vy;
  position[2] += dt * vz;
  if (options & VYXP_RESIZEING) *size += dt * *sizeChange;
  for (int c = 0; c < 4; ++c) color[c] += dt * colorChange[c];
}

// The update's walk written plainly over the records of `list`, `alive`
// long, for a system with `options` and `acceleration`: age by `ms`, retire
// the dead onto `pool`, advance the survivors. Returns the survivors.
inline std::uint32_t sbLinkedStep(VYXP_PARTICLE** list, VYXP_PARTICLE** pool, std::uint32_t alive,
                                  std::uint8_t options, const float* acceleration,
                                  std::uint32_t ms) {
  const float dt = static_cast<float>(ms / 1000.0);
  const float ax = acceleration[0], ay = acceleration[1], az = acceleration[2];
  VYXP_PARTICLE** link = list;
  VYXP_PARTICLE* p = *list;
  while (p) {
    VYXP_PARTICLE* next = p->next;
    const std::int64_t left = static_cast<std::int64_t>(p->lifetime) - ms;
    if (left < 0) {
      *link = next;
      p->next = *pool;
      *pool = p;
      --alive;
      p = next;
      continue;
    }
    p->lifetime = static_cast<std::int32_t>(left);
    sbAdvance(p->position, p->velocity, &p->size, &p->sizeChange, p->color, p->colorChange,
              options, dt, ax, ay, az);
    link = &p->next;
    p = next;
  }
  return alive;
}

// What every newborn takes from its system beside its place and velocity,
// written into the record `p` popped for it, which then goes on `head`.
inline void sbBirth(VYXP_PARTICLE* p, const VYXP_SYSTEM& system, const float* colorChange,
                    bool resizing, float sizeChange, VYXP_PARTICLE** head) {
  p->lifetime = system.lifetime;
  for (int c = 0; c < 4; ++c) {
    p->color[c] = system.color[c];
    p->colorChange[c] = colorChange[c];
  }
  p->size = system.size;
  if (resizing) p->sizeChange = sizeChange;
  p->next = *head;
  *head = p;
}

// An emission written plainly: up to `count` records popped off `pool` (no
// more than the system's particlesMax allows beside its particlesAlive) and
// filled from the system's fields, pushed on `list`; one loop for plane
// emission and one for point emission. Returns how many were made. The
// system is taken by value, so its fields stay in registers across the
// stores.
inline std::uint32_t sbBareEmission(VYXP_PARTICLE** pool, const VYXP_SYSTEM system,
                                    VYXP_PARTICLE** list, std::uint32_t count) {
  if (system.particlesMax != 0) {
    const std::uint32_t room = system.particlesAlive < system.particlesMax
                                   ? system.particlesMax - system.particlesAlive
                                   : 0;
    if (count > room) count = room;
  }
  const double seconds = system.lifetime / 1000.0;
  const bool timeless = system.lifetime == 0;
  const bool resizing = (system.options & VYXP_RESIZEING) != 0;
  const float sizeChange =
      timeless ? 0.0f : static_cast<float>((system.endSize - system.size) / seconds);
  float colorChange[4];
  for (int c = 0; c < 4; ++c)
    colorChange[c] =
        timeless ? 0.0f : static_cast<float>((system.endColor[c] - system.color[c]) / seconds);
  const float* at = system.emittPos;
  VYXP_PARTICLE* free = *pool;
  VYXP_PARTICLE* head = *list;
  std::uint32_t made = 0;
  if (system.options & VYXP_PLANE_EMITTING) {
    const float spanX = at[1] - at[0];
    const float spanZ = at[3] - at[2];
    float velocity[3];
    for (int i = 0; i < 3; ++i) velocity[i] = system.emittDirection[i] * system.velocity;
    for (; made < count && free; ++made) {
      VYXP_PARTICLE* p = free;
      free = p->next;
      const double r1 = vyxPRandom();
      p->position[0] = static_cast<float>(r1 / 32767.0 * spanX + at[0]);
      const double r2 = vyxPRandom();
      p->position[2] = static_cast<float>(r2 / 32767.0 * spanZ + at[2]);
      p->position[1] = at[4];
      for (int i = 0; i < 3; ++i) p->velocity[i] = velocity[i];
      sbBirth(p, system, colorChange, resizing, sizeChange, &head);
    }
  } else {
    for (; made < count && free; ++made) {
      VYXP_PARTICLE* p = free;
      free = p->next;
      for (int i = 0; i < 3; ++i) p->position[i] = at[i];
      for (int i = 0; i < 3; ++i) {
        const double r = vyxPRandom();
        p->velocity[i] = static_cast<float>((1.0 - r / 32767.0 * 2.0) * system.velocity);
      }
      sbBirth(p, system, colorChange, resizing, sizeChange, &head);
    }
  }
  *pool = free;
  *list = head;
  return made;
}

#endif
