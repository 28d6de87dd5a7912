// The four particle effects of the test program, two earlier tunings of the
// smoke, and the scenes that put them together.
#include "sparkbench.h"

// Null until main's vyxLoadTextures call stores the loaded names there; every preset takes element
// 0, so all systems draw with the same texture.
GLuint* texLst = nullptr;

// Each preset writes its fields in one fixed order and nothing else; fields
// it leaves alone are not read under its options.

void setTestSystemFire(VYXP_SYSTEM* system) {
  system->particlesMax = 4096;
  // At 50 particles a second, each living 1500 ms, about 75 flame particles are alive at once.
  system->autoGenerate = 50;
  system->texture = texLst[0];
  // Plane emission only, so acceleration and endSize are never applied, and values left in the
  // template by another preset do no harm.
  system->options = VYXP_PLANE_EMITTING;
  system->size = 0.02f;
  system->color[0] = 0.5f;
  system->color[1] = 0.0f;
  system->color[2] = 0.0f;
  system->color[3] = 1.0f;
  // Red climbs from 0.5 to 1 over 1.5 s, about 0.33 per second, while alpha fades from 1 to 0.
  system->endColor[0] = 1.0f;
  system->endColor[1] = 1.0f;
  system->endColor[2] = 0.0f;
  system->endColor[3] = 0.0f;
  system->lifetime = 1500;
  // A 0.04 by 0.04 square on the plane y = 0; at 0.15 units per second straight up, a flame
  // particle rises about 0.225 before it dies.
  system->emittPos[0] = -0.02f;
  system->emittPos[1] = 0.02f;
  system->emittPos[2] = -0.02f;
  system->emittPos[3] = 0.02f;
  system->emittPos[4] = 0.0f;
  system->emittDirection[0] = 0.0f;
  system->emittDirection[1] = 1.0f;
  system->emittDirection[2] = 0.0f;
  system->velocity = 0.15f;
}

void setTestSystemSnow(VYXP_SYSTEM* system) {
  system->particlesMax = 4096;
  system->autoGenerate = 100;
  system->texture = texLst[0];
  system->options = VYXP_PLANE_EMITTING;
  system->size = 0.01f;
  // Start and end colours match, so every colour change is zero.
  system->color[0] = 1.0f;
  system->color[1] = 1.0f;
  system->color[2] = 1.0f;
  system->color[3] = 1.0f;
  system->endColor[0] = 1.0f;
  system->endColor[1] = 1.0f;
  system->endColor[2] = 1.0f;
  system->endColor[3] = 1.0f;
  // Falling at 0.6 for 5 s, a flake drops 3 units below its start at height 1; about 500 are alive
  // at once.
  system->lifetime = 5000;
  system->emittPos[0] = -1.0f;
  system->emittPos[1] = 1.0f;
  system->emittPos[2] = -1.0f;
  system->emittPos[3] = 1.0f;
  system->emittPos[4] = 1.0f;
  system->emittDirection[0] = 0.0f;
  system->emittDirection[1] = -1.0f;
  system->emittDirection[2] = 0.0f;
  system->velocity = 0.6f;
}

// Point emission: only the first three elements of emittPos are the source,
// and emittDirection is not read.
void setTestSystemWater(VYXP_SYSTEM* system) {
  system->particlesMax = 4096;
  // About 1000 drops are alive at once; each velocity axis is drawn from -0.5 to 0.5 around the
  // origin.
  system->autoGenerate = 1000;
  system->texture = texLst[0];
  system->options = VYXP_ACCELERATING;
  system->size = 0.01f;
  system->color[0] = 0.0f;
  system->color[1] = 0.25f;
  system->color[2] = 1.0f;
  system->color[3] = 0.9f;
  system->endColor[0] = 0.0f;
  system->endColor[1] = 0.25f;
  system->endColor[2] = 1.0f;
  system->endColor[3] = 0.9f;
  system->lifetime = 1000;
  system->emittPos[0] = 0.0f;
  system->emittPos[1] = 0.0f;
  system->emittPos[2] = 0.0f;
  system->velocity = 0.5f;
  system->acceleration[0] = 0.0f;
  system->acceleration[1] = -0.9f;
  system->acceleration[2] = 0.0f;
}

// The three smoke tunings differ only in where they start and how big.
static void setSmoke(VYXP_SYSTEM* system, std::uint8_t options, float size, int writeEndSize,
                     float endSize, std::int32_t lifetime, float half, float height) {
  system->particlesMax = 4096;
  // Three puffs a second at 10 s each keeps about 30 alive in the full smoke.
  system->autoGenerate = 3;
  system->texture = texLst[0];
  system->options = options;
  system->size = size;
  // With 0, endSize keeps whatever the template held; only V1 passes 0, and without VYXP_RESIZEING
  // its particles never apply a size change.
  if (writeEndSize) system->endSize = endSize;
  system->color[0] = 0.3f;
  system->color[1] = 0.3f;
  system->color[2] = 0.3f;
  system->color[3] = 0.5f;
  system->endColor[0] = 0.3f;
  system->endColor[1] = 0.3f;
  system->endColor[2] = 0.3f;
  system->endColor[3] = 0.0f;
  system->lifetime = lifetime;
  system->emittPos[0] = -half;
  system->emittPos[1] = half;
  system->emittPos[2] = -half;
  system->emittPos[3] = half;
  system->emittPos[4] = height;
  system->emittDirection[0] = 0.0f;
  system->emittDirection[1] = 1.0f;
  system->emittDirection[2] = 0.0f;
  system->velocity = 0.02f;
  // Over 10 s the sideways velocity reaches 0.03 and the puff drifts 0.15 units along +x.
  system->acceleration[0] = 0.003f;
  system->acceleration[1] = 0.0f;
  system->acceleration[2] = 0.0f;
}

void setTestSystemSmoke(VYXP_SYSTEM* system) {
  // Half-size grows from 0.009 to 0.09 over 10 s, 0.0081 per second, starting 0.1 above the floor.
  setSmoke(system, VYXP_PLANE_EMITTING | VYXP_ACCELERATING | VYXP_RESIZEING, 0.009f, 1, 0.09f,
           10000, 0.02f, 0.1f);
}

void setTestSystemSmokeV1(VYXP_SYSTEM* system) {
  setSmoke(system, VYXP_PLANE_EMITTING | VYXP_ACCELERATING, 0.02f, 0, 0.0f, 7500, 0.02f, 0.0f);
}

void setTestSystemSmokeV2(VYXP_SYSTEM* system) {
  setSmoke(system, VYXP_PLANE_EMITTING | VYXP_ACCELERATING | VYXP_RESIZEING, 0.002f, 1, 0.02f,
           7500, 0.002f, 0.0f);
}

// vyxPAddSystem copies the template into its slot, so refilling tmp for the next preset leaves
// added systems untouched; the returned slot ids are not kept.
void addTestScene(VYXP_MANAGER* particles, VYXP_SYSTEM* tmp, int scene) {
  switch (scene) {
    case TEST_SCENE_ALL:
      setTestSystemFire(tmp);
      vyxPAddSystem(particles, tmp);
      setTestSystemSnow(tmp);
      vyxPAddSystem(particles, tmp);
      setTestSystemWater(tmp);
      vyxPAddSystem(particles, tmp);
      setTestSystemSmoke(tmp);
      vyxPAddSystem(particles, tmp);
      break;
    case TEST_SCENE_FIRE:
      setTestSystemFire(tmp);
      vyxPAddSystem(particles, tmp);
      break;
    case TEST_SCENE_SNOW:
      setTestSystemSnow(tmp);
      vyxPAddSystem(particles, tmp);
      break;
    case TEST_SCENE_WATER:
      setTestSystemWater(tmp);
      vyxPAddSystem(particles, tmp);
      break;
    case TEST_SCENE_SMOKE_V1:
      setTestSystemSmokeV1(tmp);
      vyxPAddSystem(particles, tmp);
      break;
    case TEST_SCENE_SMOKE_V2:
      setTestSystemSmokeV2(tmp);
      vyxPAddSystem(particles, tmp);
      break;
    // main's #error check keeps TEST_SCENE within the listed scenes.
    default:
      break;
  }
}
