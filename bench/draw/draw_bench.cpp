// Drawing the particle test program's four-system scene (Fire, Snow, Water,
// Smoke) in the headless Mesa context, in steady state (about 1600 live
// particles), timed in the same run as plain references (see sbbench.h):
//
// draw_submission: vyxPParticleControll with VYXP_RENDER (a clock reading,
//   then every system drawn without a step), then glFinish, per quad,
//   against "bare_loop": the same records drawn by bareControl below without
//   a step (a clock reading, the same GL state, each system's texture bound,
//   each quad's corners computed inline from the camera's right and up axes
//   as the engine computes them, glBegin / glColor4fv / four glTexCoord2f
//   and glVertex3f / glEnd), then glFinish.
// frame: one pass of the program's frame as it draws it (push the matrix,
//   clear colour and depth, apply the camera, vyxPParticleControll with
//   VYXP_UPDATE_AND_RENDER, glFinish in place of the buffer swap, pop), per
//   frame, against "bare_frame": the same frame done the bare way on a copy
//   of the scene (a second manager made and warmed the same way): push,
//   clear, the camera's matrix and translation, bareControl with a step
//   (the clock read, each running system stepped by a plain rate
//   accumulator, the plain emission and the linked step of sbparticle.h,
//   then every quad drawn as bare_loop draws it), glFinish, pop. Both sides
//   draw the same number of quads in a round (checked every round).
//
// The clock is the scripted stand-in's, moving 16 ms at every reading.
// In frame it is set back after the first side of a round, so that both
// sides read the same time: every update on either side is one 16 ms step
// and both scenes stay in their steady state. LP_NUM_THREADS (llvmpipe's
// rasteriser threads) is the same for both sides of every figure: they run
// in one process, and the program prints it.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "glcontext.h"
#include "host/scripted.h"
#include "ll.h"
#include "sbbench.h"
#include "sbparticle.h"
#include "sparkbench.h"
#include "vyx.h"
#include "vyxp.h"

namespace {

const std::uint32_t STEP_MS = 16;
// Longer than the longest lifetime of the scene (Smoke, 10 s), so that every
// system holds about autoGenerate x lifetime particles.
const int WARM_STEPS = 12000 / STEP_MS;
// The most the two sides' quad counts may differ in a round of frame: none.
// Both scenes run the same rates and lifetimes through the same times from
// the same start, so their counts agree exactly (a copy left unstepped
// would already be one off); the figure is skipped with an error when they
// do not.
const std::uint32_t QUAD_GAP = 0;

// The scene of the test program, set up as its start-up does, and for frame
// a copy of it for the reference.
struct Scene {
  VYXP_MANAGER* particles;
  VYXP_MANAGER* copy;  // null but for frame
  VYX_CAMERA camera;
  std::uint32_t live;
};

// "particle.qtf" from the current folder or, failing that, from the folder
// of this program, where the build puts it.
bool loadParticleTexture() {
  if (vyxLoadTextures("particle.qtf", 1, &texLst, VYX_MIPMAPPING)) return true;
  if (texLst) vyxFreeTextures(1, texLst);
  texLst = nullptr;
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  std::string path(self);
  path = path.substr(0, path.rfind('/') + 1) + "particle.qtf";
  if (vyxLoadTextures(path.c_str(), 1, &texLst, VYX_MIPMAPPING)) return true;
  if (texLst) vyxFreeTextures(1, texLst);
  texLst = nullptr;
  return false;
}

std::uint32_t liveParticles(VYXP_MANAGER* particles) {
  std::uint32_t live = 0;
  for (std::uint16_t id = 0; id < particles->systemsMax; ++id) {
    const VYXP_SYSTEM* system = vyxPGetSystem(particles, id);
    if (system) live += system->particlesAlive;
  }
  return live;
}

// The four systems in a new manager, or null.
VYXP_MANAGER* makeParticles() {
  VYXP_MANAGER* particles = vyxPCreateManager(8, 4096, 0);
  if (!particles) return nullptr;
  VYXP_SYSTEM tmp{};
  addTestScene(particles, &tmp, TEST_SCENE_ALL);
  return particles;
}

// The scripted clock's next reading repeats the one `particles` took last.
void repeatReading(const VYXP_MANAGER* particles) {
  llhost::script::setClock(particles->lastTime, STEP_MS);
}

// A context, the texture, the four systems (and with `withCopy` a copy of
// them) stepped into their steady state, the program's fixed GL state and
// its camera. The copy is stepped the same way, by the same clock readings.
// Returns false, with the reason, when something cannot be had.
bool openScene(Scene* scene, bool withCopy, const char** why) {
  *why = nullptr;
  if (!sbGlCreate(640, 480)) {
    *why = "no headless OpenGL context";
    return false;
  }
  if (!loadParticleTexture()) {
    *why = "particle.qtf did not load";
    sbGlDestroy();
    return false;
  }
  scene->particles = makeParticles();
  scene->copy = withCopy && scene->particles ? makeParticles() : nullptr;
  if (!scene->particles || (withCopy && !scene->copy)) {
    *why = "no particle manager";
    if (scene->particles) vyxPDestroyManager(scene->particles);
    vyxFreeTextures(1, texLst);
    texLst = nullptr;
    sbGlDestroy();
    return false;
  }

  setUpView(&scene->camera);
  vyxPositionCamera(&scene->camera);
  glLoadIdentity();

  llhost::script::setClock(1, STEP_MS);
  for (int i = 0; i < WARM_STEPS; ++i) {
    vyxPParticleControll(scene->particles, VYXP_UPDATE, scene->camera.view.rmatrix);
    if (!scene->copy) continue;
    repeatReading(scene->particles);
    vyxPParticleControll(scene->copy, VYXP_UPDATE, scene->camera.view.rmatrix);
  }
  scene->live = liveParticles(scene->particles);
  return true;
}

void closeScene(Scene* scene) {
  vyxPDestroyManager(scene->particles);
  if (scene->copy) vyxPDestroyManager(scene->copy);
  vyxFreeTextures(1, texLst);
  texLst = nullptr;
  sbGlDestroy();
}

// vyxPParticleControll written plainly over the manager's records: the
// clock read; with `step`, each running system stepped as vyxPUpdateSystem
// steps it (the rate accumulator over the one-second window, then the
// plain emission and the linked step); then every running system drawn
// with the engine's GL state: its texture bound, each quad's corners from
// the camera's right and up axes (the rows of `matrix`) scaled by the
// system's size or, for a resizing system, by the particle's own, sent by a
// bare glBegin loop. Returns the quads drawn.
std::uint32_t bareControl(VYXP_MANAGER* particles, bool step, const float* matrix) {
  const std::uint32_t now = llGetTime();
  const std::uint32_t ms = particles->lastTime == 0 ? 0u : now - particles->lastTime;
  particles->lastTime = now;
  if (step) {
    const float dt = static_cast<float>(ms / 1000.0);
    for (std::uint32_t id = 0; id < particles->systemsMax; ++id) {
      VYXP_SYSTEM& s = particles->systems[id];
      if (s.active != 1) continue;
      s.generateTime += dt;
      const std::int64_t due = static_cast<std::int64_t>(static_cast<double>(s.generateTime) /
                                                         static_cast<double>(s.generateInterval)) -
                               s.generated;
      if (due > 0) {
        const std::uint32_t made = sbBareEmission(&particles->freeParticles, s, &s.particleList,
                                                  static_cast<std::uint32_t>(due));
        s.particlesAlive += made;
        s.generated += static_cast<std::int32_t>(made);
      }
      if (s.generateTime > 1.0f) {
        s.generateTime -= 1.0f;
        s.generated -= s.autoGenerate;
      }
      s.particlesAlive = sbLinkedStep(&s.particleList, &particles->freeParticles,
                                      s.particlesAlive, s.options, s.acceleration, ms);
      if (s.particlesAlive == 0) s.active = 0;
    }
  }

  const float* m = matrix;
  const float A[3] = {m[0] + m[1], m[4] + m[5], m[8] + m[9]};
  const float B[3] = {m[0] - m[1], m[4] - m[5], m[8] - m[9]};
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  std::uint32_t quads = 0;
  for (std::uint32_t id = 0; id < particles->systemsMax; ++id) {
    const VYXP_SYSTEM& s = particles->systems[id];
    if (s.active != 1) continue;
    glBindTexture(GL_TEXTURE_2D, s.texture);
    const bool ownSize = (s.options & VYXP_RESIZEING) != 0;
    float a[3], b[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = A[i] * s.size;
      b[i] = B[i] * s.size;
    }
    for (const VYXP_PARTICLE* p = s.particleList; p; p = p->next) {
      if (ownSize) {
        for (int i = 0; i < 3; ++i) {
          a[i] = A[i] * p->size;
          b[i] = B[i] * p->size;
        }
      }
      const float* at = p->position;
      glBegin(GL_TRIANGLE_STRIP);
      glColor4fv(p->color);
      glTexCoord2f(0.0f, 0.0f);
      glVertex3f(at[0] - a[0], at[1] - a[1], at[2] - a[2]);
      glTexCoord2f(1.0f, 0.0f);
      glVertex3f(at[0] - b[0], at[1] - b[1], at[2] - b[2]);
      glTexCoord2f(0.0f, 1.0f);
      glVertex3f(at[0] + b[0], at[1] + b[1], at[2] + b[2]);
      glTexCoord2f(1.0f, 1.0f);
      glVertex3f(at[0] + a[0], at[1] + a[1], at[2] + a[2]);
      glEnd();
      ++quads;
    }
  }
  return quads;
}

void drawSubmission(benchmark::State& state) {
  Scene scene;
  const char* why;
  if (!openScene(&scene, false, &why)) {
    state.SkipWithError(why);
    return;
  }
  // The camera stays applied; neither side steps, so both draw the same
  // quads every round.
  vyxPositionCamera(&scene.camera);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFinish();

  SbTally tally = sbTally("bare_loop");
  bool differ = false;
  for (auto _ : state) {
    sbRound(state, tally, [&](int side) -> double {
      if (side == 0)
        vyxPParticleControll(scene.particles, VYXP_RENDER, scene.camera.view.rmatrix);
      else if (bareControl(scene.particles, false, scene.camera.view.rmatrix) != scene.live)
        differ = true;
      glFinish();
      return static_cast<double>(scene.live);
    });
  }
  sbReport(state, tally, "quad");
  state.counters["quads"] = static_cast<double>(scene.live);
  if (differ) state.SkipWithError("bare_loop drew another number of quads");
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL reported an error");
  closeScene(&scene);
}

void frame(benchmark::State& state) {
  Scene scene;
  const char* why;
  if (!openScene(&scene, true, &why)) {
    state.SkipWithError(why);
    return;
  }
  SbTally tally = sbTally("bare_frame");
  std::uint32_t quads[2] = {0, 0};
  double drawn = 0.0;
  std::uint32_t widestGap = 0;
  bool firstOfRound = true;
  for (auto _ : state) {
    sbRound(
        state, tally,
        [&](int side) -> double {
          glPushMatrix();
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          const VYX_TRANSFORM& view = scene.camera.view;
          if (side == 0) {
            vyxPositionCamera(&scene.camera);
            quads[0] = vyxPParticleControll(scene.particles, VYXP_UPDATE_AND_RENDER, view.rmatrix);
          } else {
            glMultMatrixf(view.rmatrix);
            glTranslatef(-view.position[0], -view.position[1], -view.position[2]);
            quads[1] = bareControl(scene.copy, true, view.rmatrix);
          }
          glFinish();
          glPopMatrix();
          return 1.0;
        },
        [&](int side) {
          // The second side of the round reads the time the first one read.
          if (firstOfRound) repeatReading(side == 0 ? scene.particles : scene.copy);
          firstOfRound = !firstOfRound;
        });
    drawn += quads[0];
    const std::uint32_t gap = quads[0] > quads[1] ? quads[0] - quads[1] : quads[1] - quads[0];
    if (gap > widestGap) widestGap = gap;
  }
  sbReport(state, tally, "frame");
  state.counters["quads"] = tally.rounds ? drawn / static_cast<double>(tally.rounds) : 0.0;
  state.counters["quad_gap"] = widestGap;
  if (widestGap > QUAD_GAP) state.SkipWithError("the two sides drew different numbers of quads");
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL reported an error");
  closeScene(&scene);
}

}  // namespace

BENCHMARK(drawSubmission)->Name("draw_submission")->Apply([](benchmark::internal::Benchmark* b) {
  sbConfigure(b, 200);
});
BENCHMARK(frame)->Name("frame")->Apply([](benchmark::internal::Benchmark* b) {
  sbConfigure(b, 200);
});
