// Particle manager: the slot table and the shared pool of particle records.
#include <limits>

#include "vyxmem.h"
#include "vyxp.h"

namespace {

void vyxPReleaseChain(VYXP_PARTICLE* particle) {
  while (particle) {
    VYXP_PARTICLE* next = particle->next;
    vyxFree(particle);
    particle = next;
  }
}

}  // namespace

VYXP_MANAGER* vyxPCreateManager(std::uint16_t systemsMax, std::uint32_t particles,
                                std::uint8_t options) {
  VYXP_MANAGER* manager = static_cast<VYXP_MANAGER*>(vyxMalloc(sizeof(VYXP_MANAGER)));
  if (!manager) return nullptr;

  // Zeroed slots are free slots. A manager without slots has no table at all.
  manager->systems = nullptr;
  if (systemsMax > 0) {
    manager->systems = static_cast<VYXP_SYSTEM*>(vyxCalloc(systemsMax, sizeof(VYXP_SYSTEM)));
    if (!manager->systems) {
      vyxFree(manager);
      return nullptr;
    }
  }
  manager->systemsMax = systemsMax;

  // The pool is handed out in the order the records were made: each new
  // record goes behind the one before it.
  manager->freeParticles = nullptr;
  VYXP_PARTICLE* tail = nullptr;
  for (std::uint32_t i = 0; i < particles; ++i) {
    VYXP_PARTICLE* particle = static_cast<VYXP_PARTICLE*>(vyxMalloc(sizeof(VYXP_PARTICLE)));
    if (!particle) {
      vyxPReleaseChain(manager->freeParticles);
      vyxFree(manager->systems);
      vyxFree(manager);
      return nullptr;
    }
    particle->next = nullptr;
    if (tail)
      tail->next = particle;
    else
      manager->freeParticles = particle;
    tail = particle;
  }

  manager->options = options;
  manager->lastTime = 0;
  return manager;
}

void vyxPDestroyManager(VYXP_MANAGER* manager) {
  for (std::uint32_t id = 0; id < manager->systemsMax; ++id) {
    if (manager->systems[id].active == 1) vyxPRemoveSystem(manager, static_cast<std::uint16_t>(id));
  }
  vyxPReleaseChain(manager->freeParticles);
  manager->freeParticles = nullptr;
  vyxFree(manager->systems);
  vyxFree(manager);
}

std::uint16_t vyxPAddSystem(VYXP_MANAGER* manager, const VYXP_SYSTEM* system) {
  for (std::uint32_t id = 0; id < manager->systemsMax; ++id) {
    VYXP_SYSTEM* slot = &manager->systems[id];
    if (slot->active != 0) continue;
    *slot = *system;
    slot->particleList = nullptr;
    slot->particlesAlive = 0;
    slot->active = 1;
    slot->manager = manager;
    slot->generated = 0;
    slot->generateTime = 0.0f;
    // A rate of 0 gives an infinite interval: nothing ever falls due.
    slot->generateInterval = system->autoGenerate == 0
                                 ? std::numeric_limits<float>::infinity()
                                 : 1.0f / static_cast<float>(system->autoGenerate);
    return static_cast<std::uint16_t>(id);
  }
  return VYXP_NO_SLOT;
}

void vyxPRemoveSystem(VYXP_MANAGER* manager, std::uint16_t id) {
  if (id >= manager->systemsMax) return;
  VYXP_SYSTEM* system = &manager->systems[id];
  if (system->active == 0) return;
  // The whole live list, in its order, goes in front of the pool.
  if (system->particleList) {
    VYXP_PARTICLE* last = system->particleList;
    while (last->next) last = last->next;
    last->next = manager->freeParticles;
    manager->freeParticles = system->particleList;
  }
  system->active = 0;
}

VYXP_PARTICLE* vyxPNewParticle(VYXP_MANAGER* manager) {
  VYXP_PARTICLE* particle = manager->freeParticles;
  if (particle) {
    manager->freeParticles = particle->next;
    particle->next = nullptr;
    return particle;
  }
  if (manager->options & VYXP_GROWING)
    return static_cast<VYXP_PARTICLE*>(vyxMalloc(sizeof(VYXP_PARTICLE)));
  return nullptr;
}

VYXP_SYSTEM* vyxPGetSystem(VYXP_MANAGER* manager, std::uint16_t id) {
  if (id >= manager->systemsMax) return nullptr;
  VYXP_SYSTEM* system = &manager->systems[id];
  return system->active == 1 ? system : nullptr;
}
