// Particle emission and the per-step update of one system.
#include <limits>

#include "vyxp.h"

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t vyxPSaturate(std::int64_t value) {
  if (value < kInt32Min) return static_cast<std::int32_t>(kInt32Min);
  if (value > kInt32Max) return static_cast<std::int32_t>(kInt32Max);
  return static_cast<std::int32_t>(value);
}

// Whole number of intervals in the window, cut toward zero. The window only
// wraps once per step, so after a very long step the quotient can lie far
// beyond 32 bits; it is held in 64 bits and capped there.
std::int64_t vyxPIntervals(float generateTime, float generateInterval) {
  double quotient = static_cast<double>(generateTime) / static_cast<double>(generateInterval);
  if (!(quotient < 9.0e18)) return std::numeric_limits<std::int64_t>::max() / 2;
  if (!(quotient > 0.0)) return 0;
  return static_cast<std::int64_t>(quotient);
}

}  // namespace

// Unseeded, every run draws the same sequence.
std::uint32_t vyxPRandomState = 1;

void vyxPSeedRandom(std::uint32_t seed) { vyxPRandomState = seed; }

std::uint32_t vyxPGenerateParticles(VYXP_MANAGER* manager, std::uint16_t id, std::uint32_t count) {
  VYXP_SYSTEM* system = vyxPGetSystem(manager, id);
  if (!system) return 0;

  // Everything a particle takes from its system is read once per call: the
  // stores into the particles might alias the system as far as the compiler
  // knows, so it would otherwise reload the fields and redo the double
  // divisions of the rates for every particle. The rates are computed with
  // the same operations in the same order as per particle, so the stored
  // floats are the same. A particle without a lifetime has no time to change
  // in: it keeps its start colour and size instead of dividing by zero.
  const double seconds = system->lifetime / 1000.0;
  const bool timeless = system->lifetime == 0;
  const std::int32_t lifetime = system->lifetime;
  const bool plane = (system->options & VYXP_PLANE_EMITTING) != 0;
  const bool resizing = (system->options & VYXP_RESIZEING) != 0;
  const float size = system->size;
  const float sizeChange =
      timeless ? 0.0f : static_cast<float>((system->endSize - system->size) / seconds);
  float color[4];
  float colorChange[4];
  for (int i = 0; i < 4; ++i) {
    color[i] = system->color[i];
    colorChange[i] =
        timeless ? 0.0f : static_cast<float>((system->endColor[i] - system->color[i]) / seconds);
  }
  const float speed = system->velocity;
  float emittPos[5];
  float planeVelocity[3];
  for (int i = 0; i < 5; ++i) emittPos[i] = system->emittPos[i];
  for (int i = 0; i < 3; ++i) planeVelocity[i] = system->emittDirection[i] * speed;
  // Widths of the emitting rectangle, float differences as the formula takes them.
  const float spanX = emittPos[1] - emittPos[0];
  const float spanZ = emittPos[3] - emittPos[2];

  std::uint32_t made = 0;
  while (made < count) {
    if (system->particlesMax != 0 && system->particlesAlive >= system->particlesMax) break;
    VYXP_PARTICLE* particle = vyxPNewParticle(manager);
    if (!particle) break;

    particle->lifetime = lifetime;

    if (plane) {
      double r1 = vyxPRandom();
      particle->position[0] = static_cast<float>(r1 / 32767.0 * spanX + emittPos[0]);
      double r2 = vyxPRandom();
      particle->position[2] = static_cast<float>(r2 / 32767.0 * spanZ + emittPos[2]);
      particle->position[1] = emittPos[4];
      for (int i = 0; i < 3; ++i) particle->velocity[i] = planeVelocity[i];
    } else {
      for (int i = 0; i < 3; ++i) particle->position[i] = emittPos[i];
      for (int i = 0; i < 3; ++i) {
        double r = vyxPRandom();
        particle->velocity[i] = static_cast<float>((1.0 - r / 32767.0 * 2.0) * speed);
      }
    }

    for (int i = 0; i < 4; ++i) {
      particle->color[i] = color[i];
      particle->colorChange[i] = colorChange[i];
    }

    particle->size = size;
    if (resizing) particle->sizeChange = sizeChange;

    particle->next = system->particleList;
    system->particleList = particle;
    ++system->particlesAlive;
    ++made;
  }
  return made;
}

std::uint32_t vyxPUpdateSystem(VYXP_MANAGER* manager, std::uint16_t id, std::uint32_t ms) {
  const float dt = static_cast<float>(ms / 1000.0);
  VYXP_SYSTEM* system = vyxPGetSystem(manager, id);
  if (!system) return 0;

  // Rate accumulator: emit what has fallen due in this one-second window.
  system->generateTime += dt;
  std::int64_t due = vyxPIntervals(system->generateTime, system->generateInterval) -
                     static_cast<std::int64_t>(system->generated);
  if (due > 0) {
    if (due > kInt32Max) due = kInt32Max;
    std::uint32_t made = vyxPGenerateParticles(manager, id, static_cast<std::uint32_t>(due));
    system->generated = vyxPSaturate(static_cast<std::int64_t>(system->generated) + made);
  }
  if (system->generateTime > 1.0f) {
    system->generateTime -= 1.0f;
    system->generated =
        vyxPSaturate(static_cast<std::int64_t>(system->generated) - system->autoGenerate);
  }

  // One pass: age, retire the dead to the pool, advance the survivors.
  const bool accelerating = (system->options & VYXP_ACCELERATING) != 0;
  const bool resizing = (system->options & VYXP_RESIZEING) != 0;
  const float ax = system->acceleration[0];
  const float ay = system->acceleration[1];
  const float az = system->acceleration[2];
  VYXP_PARTICLE* survivor = nullptr;
  VYXP_PARTICLE* particle = system->particleList;
  while (particle) {
    VYXP_PARTICLE* next = particle->next;
    // Taken in 64 bits so that a long step never wraps a lifetime back up.
    std::int64_t left = static_cast<std::int64_t>(particle->lifetime) - ms;
    if (left < 0) {
      particle->lifetime = vyxPSaturate(left);
      if (survivor)
        survivor->next = next;
      else
        system->particleList = next;
      particle->next = manager->freeParticles;
      manager->freeParticles = particle;
      if (--system->particlesAlive == 0) {
        system->active = 0;
        return 0;
      }
      particle = next;
      continue;
    }
    particle->lifetime = static_cast<std::int32_t>(left);

    float vx = particle->velocity[0];
    float vy = particle->velocity[1];
    float vz = particle->velocity[2];
    if (accelerating) {
      vx += dt * ax;
      vy += dt * ay;
      vz += dt * az;
      particle->velocity[0] = vx;
      particle->velocity[1] = vy;
      particle->velocity[2] = vz;
    }
    particle->position[0] += dt * vx;
    particle->position[1] += dt * vy;
    particle->position[2] += dt * vz;
    if (resizing) particle->size += dt * particle->sizeChange;
    for (int i = 0; i < 4; ++i) particle->color[i] += dt * particle->colorChange[i];

    survivor = particle;
    particle = next;
  }
  return system->particlesAlive;
}
