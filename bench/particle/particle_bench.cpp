// The particle module against plain code doing the same work, timed in the
// same run (see sbbench.h):
//
// particle_update/N: one 16 ms step of vyxPUpdateSystem over N live
//   particles of an accelerating, resizing system, per particle, against
//   "linked": the same arithmetic walking the same linked records without
//   the manager (sbLinkedStep of sbparticle.h: no lookup, no rate
//   accumulator), and "plain": the same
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
//   generator (vyxPRandom, inline on both sides) in a plain loop
//   (sbBareEmission), then retired by the linked step of particle_update,
//   which ages each of them past its 1 ms and pushes it back on the pool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sbbench.h"
#include "sbparticle.h"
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
std::uint32_t plainStep(PlainParticle* particles, std::uint32_t alive, std::uint8_t options,
                        const float* acceleration, std::uint32_t ms) {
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
    sbAdvance(p.position, p.velocity, &p.size, &p.sizeChange, p.color, p.colorChange, options, dt,
              ax, ay, az);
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
        system->particlesAlive =
            sbLinkedStep(&system->particleList, &manager->freeParticles, system->particlesAlive,
                         t.options, t.acceleration, STEP_MS);
        return system->particlesAlive;
      }
      plainAlive = plainStep(plain.data(), plainAlive, t.options, t.acceleration, STEP_MS);
      return plainAlive;
    });
  }
  sbReport(state, tally, "particle");
  state.counters["particles"] = system->particlesAlive;
  vyxPDestroyManager(manager);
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
          sbBareEmission(&manager->freeParticles, *system, &live, CHURN_PARTICLES);
      const std::uint32_t alive =
          sbLinkedStep(&live, &manager->freeParticles, made, t.options, t.acceleration, 2);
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
