// One 16 ms step of vyxPUpdateSystem over about 4096 live particles, timed
// beside a reference loop that does the same arithmetic over a plain
// contiguous array in the same run. Reported per particle, with the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "vyxp.h"

namespace {

constexpr std::uint32_t kParticles = 4096;
constexpr std::uint32_t kStepMs = 16;

// The fields the update touches, without the list link.
struct PlainParticle {
  float position[3];
  float velocity[3];
  float size;
  float sizeChange;
  float color[4];
  float colorChange[4];
  std::int32_t lifetime;
};

// Ages, retires (swap with the last), accelerates, moves, resizes and
// recolours, as the system update does for an accelerating, resizing system.
std::uint32_t plainStep(std::vector<PlainParticle>& particles, std::uint32_t alive,
                        const float* acceleration, std::uint32_t ms) {
  const float dt = static_cast<float>(ms / 1000.0);
  for (std::uint32_t i = 0; i < alive;) {
    PlainParticle& p = particles[i];
    std::int64_t left = static_cast<std::int64_t>(p.lifetime) - ms;
    if (left < 0) {
      p = particles[--alive];
      continue;
    }
    p.lifetime = static_cast<std::int32_t>(left);
    for (int c = 0; c < 3; ++c) p.velocity[c] += dt * acceleration[c];
    for (int c = 0; c < 3; ++c) p.position[c] += dt * p.velocity[c];
    p.size += dt * p.sizeChange;
    for (int c = 0; c < 4; ++c) p.color[c] += dt * p.colorChange[c];
    ++i;
  }
  return alive;
}

void BM_ParticleUpdate(benchmark::State& state) {
  VYXP_MANAGER* manager = vyxPCreateManager(1, kParticles, 0);
  if (!manager) {
    state.SkipWithError("no manager");
    return;
  }
  // A long life, so that nothing dies while the benchmark runs, and no rate,
  // so that the step does only the walk.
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
  std::uint16_t id = vyxPAddSystem(manager, &t);
  vyxPGenerateParticles(manager, id, kParticles);

  std::vector<PlainParticle> plain;
  for (const VYXP_PARTICLE* p = vyxPGetSystem(manager, id)->particleList; p; p = p->next) {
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

  using Clock = std::chrono::steady_clock;
  double systemSeconds = 0.0;
  double plainSeconds = 0.0;
  std::uint64_t systemParticles = 0;
  std::uint64_t plainParticles = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    std::uint32_t alive = vyxPUpdateSystem(manager, id, kStepMs);
    benchmark::ClobberMemory();
    Clock::time_point t1 = Clock::now();
    plainAlive = plainStep(plain, plainAlive, t.acceleration, kStepMs);
    benchmark::ClobberMemory();
    Clock::time_point t2 = Clock::now();
    benchmark::DoNotOptimize(alive);
    benchmark::DoNotOptimize(plainAlive);

    double systemStep = std::chrono::duration<double>(t1 - t0).count();
    systemSeconds += systemStep;
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    systemParticles += alive;
    plainParticles += plainAlive;
    state.SetIterationTime(systemStep);
  }

  double systemNs = systemParticles ? systemSeconds * 1e9 / systemParticles : 0.0;
  double plainNs = plainParticles ? plainSeconds * 1e9 / plainParticles : 0.0;
  state.counters["particles"] = static_cast<double>(vyxPGetSystem(manager, id)->particlesAlive);
  state.counters["ns_per_particle"] = systemNs;
  state.counters["plain_ns_per_particle"] = plainNs;
  state.counters["ratio"] = plainNs > 0.0 ? systemNs / plainNs : 0.0;
  vyxPDestroyManager(manager);
}

BENCHMARK(BM_ParticleUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
