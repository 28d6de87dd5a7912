// Small helpers shared by the particle tests.
#ifndef SBTEST_PARTICLE_HELPERS_H
#define SBTEST_PARTICLE_HELPERS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vyxp.h"

// A template that emits nothing by rate, from the point (1, 2, 3), with
// distinct start and end colours and sizes and a long life.
inline VYXP_SYSTEM particleTemplate() {
  VYXP_SYSTEM t{};
  t.particlesMax = 0;
  t.autoGenerate = 0;
  t.texture = 0;
  t.options = 0;
  t.size = 0.25f;
  t.endSize = 0.75f;
  const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  const float endColor[4] = {0.0f, 0.5f, 1.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    t.color[i] = color[i];
    t.endColor[i] = endColor[i];
  }
  t.lifetime = 100000;
  t.emittPos[0] = 1.0f;
  t.emittPos[1] = 2.0f;
  t.emittPos[2] = 3.0f;
  t.velocity = 0.0f;
  return t;
}

// The records of a list, head first.
inline std::vector<VYXP_PARTICLE*> listOf(VYXP_PARTICLE* head) {
  std::vector<VYXP_PARTICLE*> out;
  for (; head; head = head->next) out.push_back(head);
  return out;
}

// Pushes a record on the pool head, as a dying particle goes back.
inline void giveBack(VYXP_MANAGER* manager, VYXP_PARTICLE* particle) {
  particle->next = manager->freeParticles;
  manager->freeParticles = particle;
}

// The first seed after which vyxPRandom's first draw is `want`; 0 when
// none is found among the first few million.
inline unsigned seedForFirstDraw(std::uint32_t want) {
  for (unsigned seed = 1; seed < 8000000u; ++seed) {
    vyxPSeedRandom(seed);
    if (vyxPRandom() == want) return seed;
  }
  return 0;
}

#endif
