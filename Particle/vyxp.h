// The particle module: a manager with a fixed table of particle-system slots
// and one shared pool of particle records; emission, the per-step update,
// and drawing every particle as a camera-facing textured quad.
//
// Where it lives: vyxpmanager.cpp (the manager, its slots and pool, adding
// and removing systems), vyxpupdate.cpp (emission and the per-step update of
// one system), vyxprender.cpp (drawing and vyxPParticleControll, the
// per-frame entry). The test program is in sparkbench/.
#ifndef VYXP_H
#define VYXP_H

#include <cstdint>

struct VYXP_MANAGER;

// System option bits (`options` of VYXP_SYSTEM).
constexpr std::uint8_t VYXP_PLANE_EMITTING = 1;  // emit from a horizontal rectangle along emittDirection
constexpr std::uint8_t VYXP_ACCELERATING = 2;    // add `acceleration` to every velocity
constexpr std::uint8_t VYXP_RESIZEING = 4;       // size moves from size to endSize; drawn at own size

// Manager option bits (`options` of VYXP_MANAGER).
constexpr std::uint8_t VYXP_GROWING = 1;  // an empty pool takes records from the heap

// Mode bits of vyxPParticleControll. Bit 0 or 2 advances, bit 1 or 2 draws.
constexpr std::uint8_t VYXP_UPDATE = 1;
constexpr std::uint8_t VYXP_RENDER = 2;
constexpr std::uint8_t VYXP_UPDATE_AND_RENDER = 4;

// The id vyxPAddSystem answers when every slot is taken; it never names a slot.
constexpr std::uint16_t VYXP_NO_SLOT = 0xFFFF;

// One particle: in exactly one list at a time, a system's live list or the pool.
struct VYXP_PARTICLE {
  float position[3];       // x, y, z
  float velocity[3];       // units per second
  float size;              // half the side of its square
  float sizeChange;        // per second; written and read under VYXP_RESIZEING only
  float color[4];          // RGBA
  float colorChange[4];    // per channel, per second
  std::int32_t lifetime;   // ms left; dies when below 0
  VYXP_PARTICLE* next;     // next in the live list or the pool, null at the end
};

// One particle system: the template a caller fills, and the slot record.
// Fields marked run-time are set by vyxPAddSystem whatever the template holds.
struct VYXP_SYSTEM {
  VYXP_PARTICLE* particleList;   // run-time: live particles, newest first
  std::uint32_t particlesAlive;  // run-time: length of particleList
  std::uint32_t particlesMax;    // most live particles; 0 = no limit
  std::int32_t generated;        // run-time: emitted in the current one-second window
  float generateTime;            // run-time: seconds elapsed in that window
  float generateInterval;        // run-time: 1.0 / autoGenerate seconds
  std::uint16_t autoGenerate;    // particles per second
  float acceleration[3];         // units/s^2, under VYXP_ACCELERATING
  std::uint32_t texture;         // GL texture name bound when drawn
  std::uint8_t options;          // VYXP_PLANE_EMITTING | VYXP_ACCELERATING | VYXP_RESIZEING
  std::uint8_t active;           // run-time: 1 running, 0 free slot
  float size;                    // half-size at birth
  float endSize;                 // half-size at the end of life (VYXP_RESIZEING)
  float color[4];                // RGBA at birth
  float endColor[4];             // RGBA at the end of life
  std::int32_t lifetime;         // ms, for every particle
  float emittPos[5];             // point: x, y, z; plane: x0, x1, z0, z1, y
  float emittDirection[3];       // plane emission direction, scaled by velocity
  float velocity;                // units per second
  VYXP_MANAGER* manager;         // run-time: the owner
};

struct VYXP_MANAGER {
  VYXP_SYSTEM* systems;           // systemsMax slots
  std::uint16_t systemsMax;       // slot count
  VYXP_PARTICLE* freeParticles;   // pool head, last in first out; null when empty
  std::uint8_t options;           // VYXP_GROWING
  std::uint32_t lastTime;         // clock of the previous control call; 0 = none yet
};

// Manager, slots and pool.

// A manager with `systemsMax` free slots and a pool of `particles` records,
// each a heap block of its own. Null when memory runs out; nothing is then
// left allocated.
VYXP_MANAGER* vyxPCreateManager(std::uint16_t systemsMax, std::uint32_t particles,
                                std::uint8_t options);
// Removes every running system and releases the pool, the slots and the manager.
void vyxPDestroyManager(VYXP_MANAGER* manager);
// Copies the template into the first free slot and returns its id, or
// VYXP_NO_SLOT when every slot is taken.
std::uint16_t vyxPAddSystem(VYXP_MANAGER* manager, const VYXP_SYSTEM* system);
// Splices the system's live list in front of the pool and frees the slot.
// Ignores an id at or above systemsMax and a free slot.
void vyxPRemoveSystem(VYXP_MANAGER* manager, std::uint16_t id);
// The pool head, or under VYXP_GROWING a fresh heap record when the pool is
// empty; null when none can be had. The caller fills every field.
VYXP_PARTICLE* vyxPNewParticle(VYXP_MANAGER* manager);
// The running system in slot `id`, or null.
VYXP_SYSTEM* vyxPGetSystem(VYXP_MANAGER* manager, std::uint16_t id);

// Emission and update.

// Emits up to `count` particles at the head of the system's live list;
// returns how many were made. Stops early at particlesMax or when no record
// can be had. Leaves the rate accumulator alone.
std::uint32_t vyxPGenerateParticles(VYXP_MANAGER* manager, std::uint16_t id, std::uint32_t count);
// Advances the system by `ms` milliseconds: emits what the rate owes, ages,
// retires the dead to the pool, moves, recolours and resizes. Returns the
// live count, 0 for no running system or when its last particle died (the
// slot is then free).
std::uint32_t vyxPUpdateSystem(VYXP_MANAGER* manager, std::uint16_t id, std::uint32_t ms);
// State of the particles' own generator (vyxpupdate.cpp), 1 until seeded.
// The C library's rand takes a lock on every call, which cost more than the
// rest of an emission; this one is a plain linear congruential step, defined
// here so that every caller has it inline.
extern std::uint32_t vyxPRandomState;
// One random draw from 0 to 32767 inclusive, from the module's own
// generator; vyxPSeedRandom restarts its sequence (nothing in the engine
// seeds it, so every run draws the same sequence).
inline std::uint32_t vyxPRandom() {
  vyxPRandomState = vyxPRandomState * 1103515245u + 12345u;
  return (vyxPRandomState >> 16) & 0x7FFFu;
}
void vyxPSeedRandom(std::uint32_t seed);

// Drawing and per-frame control.

// Measures the ms since the previous call with llGetTime (0 on the first),
// advances and/or draws every active system by `mode`, and returns the sum of
// the live counts of the systems it advanced. `matrix` is the camera's
// rotation matrix, 16 floats in column order. Leaves depth testing off and
// additive blending (GL_SRC_ALPHA, GL_ONE) on after drawing.
std::uint32_t vyxPParticleControll(VYXP_MANAGER* manager, std::uint8_t mode, const float* matrix);
// Draws each live particle of the system in slot `id` as one triangle strip
// of four vertices. `corners` holds A then B, three floats each. A free slot
// makes no GL call.
void vyxPRenderSystem(VYXP_MANAGER* manager, std::uint16_t id, const float* corners);

#endif
