// The particle module against plain code doing the same work, timed in the
// same run (see sbbench.h):
//
// particle_update/N: one 16 ms step of vyxPUpdateSystem over N live
//   particles of an accelerating, resizing system, per particle, against
//   "linked": the same arithmetic walking the same linked records without
//   the manager (no lookup, no rate accumulator), and "plain": the same
//   arithmetic over a plain contiguous array of the same particles. The
//   records lie in the order the pool handed them out, one after the other
//   in memory.
// particle_update_aged/N: the same, with the live list in a shuffled order
//   of its records, as a long run of births and deaths leaves it: each step
//   jumps about memory from one particle to the next. "linked" walks the
//   same shuffled list; "plain" is the array, in the list's order.
// pool_churn: 1024 particles emitted with vyxPGenerateParticles and retired
//   by the next vyxPUpdateSystem, both through the manager's pool, per
//   particle, against "bare_emission": the same records popped off the pool
//   and filled with the same fields by the same formulas and the same
//   generator (vyxPRandom) in a plain loop, then retired by the linked step
//   of particle_update, which ages each of them past its 1 ms and pushes it
//   back on the pool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sbbench.h"
#include "vyxp.h"

namespace {

const std::uint32_t STEP_MS = 16;
const std::uint32_t CHURN_PARTICLES = 1024;

// An accelerating, resizing system that emits nothing by rate and whose
// particles outlive any run, so that a step does only the walk.
VYXP_SYSTEM walkTemplate() {
  VYXP_SYSTEM t{};
  t.options = VYXP_ACCELERATING | VYXP_RESIZEING;
  t.acceleration[1] = -0.1f;
  t.size = 0.05f;
  t.endSize = 0.2f;
  const float color[4] = {1.0f, 0.8f, 0.2f, 1.0f};
  const float endColor[4] = {0.4f, 0.0f, 0.0f, 0.0f};
  for (int c = 0; c < 4; ++c) {
    t.color[c] = color[c];
    t.endColor[c] = endColor[c];
  }
  t.lifetime = 2147483647;
  t.velocity = 0.5f;
  return t;
}

// A survivor's advance, written with the new velocity held in registers:
// accelerate, move with the new velocity, resize, recolour.
inline void advance(float* position, float* velocity, float* size, float sizeChange, float* color,
                    const float* colorChange, float dt, float ax, float ay, float az) {
  const float vx = velocity[0] + dt * ax;
  const float vy = velocity[1] + dt * ay;
  const float vz = velocity[2] + dt * az;
  velocity[0] = vx;
  velocity[1] = vy;
  velocity[2] = vz;
  position[0] += dt * vx;
  position[1] += dt * vy;
  position[2] += dt * vz;
  *size += dt * sizeChange;
  for (int c = 0; c < 4; ++c) color[c] += dt * colorChange[c];
}

// The update's walk written plainly over the same records: age, retire the
// dead onto the pool, accelerate, move, resize, recolour.
std::uint32_t linkedStep(VYXP_PARTICLE** list, VYXP_PARTICLE** pool, std::uint32_t alive,
                         const float* acceleration, std::uint32_t ms) {
  const float dt = static_cast<float>(ms / 1000.0);
  const float ax = acceleration[0], ay = acceleration[1], az = acceleration[2];
  VYXP_PARTICLE** link = list;
  VYXP_PARTICLE* p = *list;
  while (p) {
    VYXP_PARTICLE* next = p->next;
    std::int64_t left = static_cast<std::int64_t>(p->lifetime) - ms;
    if (left < 0) {
      *link = next;
      p->next = *pool;
      *pool = p;
      --alive;
      p = next;
      continue;
    }
    p->lifetime = static_cast<std::int32_t>(left);
    advance(p->position, p->velocity, &p->size, p->sizeChange, p->color, p->colorChange, dt, ax,
            ay, az);
    link = &p->next;
    p = next;
  }
  return alive;
}

// The fields the update touches, without the list link.
struct alignas(16) PlainParticle {
  float position[3];
  float velocity[3];
  float size;
  float sizeChange;
  float color[4];
  float colorChange[4];
  std::int32_t lifetime;
};

// The same arithmetic over an array; a dead particle is replaced by the last.
std::uint32_t plainStep(PlainParticle* particles, std::uint32_t alive, const float* acceleration,
                        std::uint32_t ms) {
  const float dt = static_cast<float>(ms / 1000.0);
  const float ax = acceleration[0], ay = acceleration[1], az = acceleration[2];
  for (std::uint32_t i = 0; i < alive;) {
    PlainParticle& p = particles[i];
    std::int64_t left = static_cast<std::int64_t>(p.lifetime) - ms;
    if (left < 0) {
      p = particles[--alive];
      continue;
    }
    p.lifetime = static_cast<std::int32_t>(left);
    advance(p.position, p.velocity, &p.size, p.sizeChange, p.color, p.colorChange, dt, ax, ay, az);
    ++i;
  }
  return alive;
}

// Relinks the live list in an order shuffled by a fixed generator, the
// records staying where they are in memory.
void shuffleList(VYXP_SYSTEM* system) {
  std::vector<VYXP_PARTICLE*> records;
  for (VYXP_PARTICLE* p = system->particleList; p; p = p->next) records.push_back(p);
  std::uint32_t seed = 12345;
  for (std::size_t i = records.size(); i > 1; --i) {
    seed = seed * 1664525u + 1013904223u;
    std::swap(records[i - 1], records[seed % i]);
  }
  VYXP_PARTICLE* head = nullptr;
  for (std::size_t i = records.size(); i-- > 0;) {
    records[i]->next = head;
    head = records[i];
  }
  system->particleList = head;
}

void particleUpdate(benchmark::State& state, bool aged) {
  const std::uint32_t particles = static_cast<std::uint32_t>(state.range(0));
  VYXP_MANAGER* manager = vyxPCreateManager(1, particles, 0);
  if (!manager) {
    state.SkipWithError("no manager");
    return;
  }
  const VYXP_SYSTEM t = walkTemplate();
  const std::uint16_t id = vyxPAddSystem(manager, &t);
  vyxPGenerateParticles(manager, id, particles);
  VYXP_SYSTEM* system = vyxPGetSystem(manager, id);
  if (aged) shuffleList(system);
  std::vector<PlainParticle> plain;
  for (const VYXP_PARTICLE* p = system->particleList; p; p = p->next) {
    PlainParticle q{};
    for (int c = 0; c < 3; ++c) {
      q.position[c] = p->position[c];
      q.velocity[c] = p->velocity[c];
    }
    q.size = p->size;
    q.sizeChange = p->sizeChange;
    for (int c = 0; c < 4; ++c) {
      q.color[c] = p->color[c];
      q.colorChange[c] = p->colorChange[c];
    }
    q.lifetime = p->lifetime;
    plain.push_back(q);
  }
  std::uint32_t plainAlive = static_cast<std::uint32_t>(plain.size());

  SbTally tally = sbTally("linked", "plain");
  for (auto _ : state) {
    sbRound(state, tally, [&](int side) -> double {
      if (side == 0) return vyxPUpdateSystem(manager, id, STEP_MS);
      if (side == 1) {
        system->particlesAlive = linkedStep(&system->particleList, &manager->freeParticles,
                                            system->particlesAlive, t.acceleration, STEP_MS);
        return system->particlesAlive;
      }
      plainAlive = plainStep(plain.data(), plainAlive, t.acceleration, STEP_MS);
      return plainAlive;
    });
  }
  sbReport(state, tally, "particle");
  state.counters["particles"] = system->particlesAlive;
  vyxPDestroyManager(manager);
}

// An emission written plainly: the records popped off the pool and filled
// from the system's fields by the same formulas, in the same precision, with
// the same draws (plane emission), pushed on `list`. The system is taken by
// value, so its fields stay in registers across the stores.
std::uint32_t bareEmission(VYXP_PARTICLE** pool, const VYXP_SYSTEM system, VYXP_PARTICLE** list,
                           std::uint32_t count) {
  const double seconds = system.lifetime / 1000.0;
  float colorChange[4];
  for (int c = 0; c < 4; ++c)
    colorChange[c] = static_cast<float>((system.endColor[c] - system.color[c]) / seconds);
  const float* rect = system.emittPos;
  const float spanX = rect[1] - rect[0];
  const float spanZ = rect[3] - rect[2];
  float velocity[3];
  for (int i = 0; i < 3; ++i) velocity[i] = system.emittDirection[i] * system.velocity;
  VYXP_PARTICLE* free = *pool;
  VYXP_PARTICLE* head = *list;
  std::uint32_t made = 0;
  for (; made < count && free; ++made) {
    VYXP_PARTICLE* p = free;
    free = p->next;
    p->lifetime = system.lifetime;
    const double r1 = vyxPRandom();
    p->position[0] = static_cast<float>(r1 / 32767.0 * spanX + rect[0]);
    const double r2 = vyxPRandom();
    p->position[2] = static_cast<float>(r2 / 32767.0 * spanZ + rect[2]);
    p->position[1] = rect[4];
    for (int i = 0; i < 3; ++i) p->velocity[i] = velocity[i];
    for (int c = 0; c < 4; ++c) {
      p->color[c] = system.color[c];
      p->colorChange[c] = colorChange[c];
    }
    p->size = system.size;
    p->next = head;
    head = p;
  }
  *pool = free;
  *list = head;
  return made;
}

void poolChurn(benchmark::State& state) {
  VYXP_MANAGER* manager = vyxPCreateManager(1, CHURN_PARTICLES + 1, 0);
  if (!manager) {
    state.SkipWithError("no manager");
    return;
  }
  // Plane emission as the fire and snow presets do. One long-lived particle
  // keeps the system running while every other one dies in the step after
  // its birth; the particles emitted after it live 1 ms.
  VYXP_SYSTEM t{};
  t.particlesMax = 4096;
  t.options = VYXP_PLANE_EMITTING;
  t.size = 0.02f;
  const float color[4] = {0.5f, 0.0f, 0.0f, 1.0f};
  const float endColor[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  for (int c = 0; c < 4; ++c) {
    t.color[c] = color[c];
    t.endColor[c] = endColor[c];
  }
  t.lifetime = 2147483647;
  const float rect[5] = {-0.02f, 0.02f, -0.02f, 0.02f, 0.0f};
  for (int i = 0; i < 5; ++i) t.emittPos[i] = rect[i];
  t.emittDirection[1] = 1.0f;
  t.velocity = 0.15f;
  const std::uint16_t id = vyxPAddSystem(manager, &t);
  vyxPGenerateParticles(manager, id, 1);
  VYXP_SYSTEM* system = vyxPGetSystem(manager, id);
  system->lifetime = 1;

  SbTally tally = sbTally("bare_emission");
  bool broken = false;
  for (auto _ : state) {
    sbRound(state, tally, [&](int side) -> double {
      if (side == 0) {
        std::uint32_t made = vyxPGenerateParticles(manager, id, CHURN_PARTICLES);
        std::uint32_t alive = vyxPUpdateSystem(manager, id, 2);
        if (made != CHURN_PARTICLES || alive != 1) broken = true;
        return made;
      }
      VYXP_PARTICLE* live = nullptr;
      const std::uint32_t made =
          bareEmission(&manager->freeParticles, *system, &live, CHURN_PARTICLES);
      const std::uint32_t alive =
          linkedStep(&live, &manager->freeParticles, made, t.acceleration, 2);
      if (made != CHURN_PARTICLES || alive != 0 || live) broken = true;
      return made;
    });
  }
  if (broken) state.SkipWithError("the pool did not churn as planned");
  sbReport(state, tally, "particle");
  vyxPDestroyManager(manager);
}

}  // namespace

BENCHMARK_CAPTURE(particleUpdate, fresh, false)
    ->Name("particle_update")
    ->Arg(4096)
    ->Apply([](benchmark::internal::Benchmark* b) { sbConfigure(b, 2000); });
BENCHMARK_CAPTURE(particleUpdate, fresh, false)
    ->Name("particle_update")
    ->Arg(65536)
    ->Apply([](benchmark::internal::Benchmark* b) { sbConfigure(b, 200); });
BENCHMARK_CAPTURE(particleUpdate, aged, true)
    ->Name("particle_update_aged")
    ->Arg(65536)
    ->Apply([](benchmark::internal::Benchmark* b) { sbConfigure(b, 200); });
BENCHMARK(poolChurn)->Name("pool_churn")->Apply([](benchmark::internal::Benchmark* b) {
  sbConfigure(b, 1000);
});
