// Drawing the particle test program's four-system scene (Fire, Snow, Water,
// Smoke) in the headless Mesa context, in steady state (about 1600 live
// particles), timed in the same run as plain references (see sbbench.h):
//
// draw_submission: vyxPParticleControll with VYXP_RENDER, then glFinish,
//   per quad, against "bare_loop": glBegin / glColor4fv / four glTexCoord2f
//   and glVertex3f / glEnd for the same quads taken from a plain array, under
//   the same state, then glFinish.
// frame: one pass of the program's frame as it draws it (push the matrix,
//   clear colour and depth, apply the camera, vyxPParticleControll with
//   VYXP_UPDATE_AND_RENDER, glFinish in place of the buffer swap, pop),
//   per frame, against "bare_frame": the same frame drawn the bare way: push,
//   clear, the camera's matrix and translation, the quads of the scene as
//   ours left it in the round before drawn by the bare loop below, glFinish,
//   pop. The reference steps no particle: the frame's ratio holds the
//   update's cost beside our drawing's.
//
// The clock is the scripted stand-in's, moving 16 ms at every reading, so
// every update is one 16 ms step and the scene stays in its steady state.
// LP_NUM_THREADS (llvmpipe's rasteriser threads) is the same for both sides
// of every figure: they run in one process, and the program prints it.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "glcontext.h"
#include "host/scripted.h"
#include "sbbench.h"
#include "sparkbench.h"
#include "vyx.h"
#include "vyxp.h"

namespace {

const std::uint32_t STEP_MS = 16;
// Longer than the longest lifetime of the scene (Smoke, 10 s), so that every
// system holds about autoGenerate x lifetime particles.
const int WARM_STEPS = 12000 / STEP_MS;

// One quad as the particle drawing sends it.
struct Quad {
  float color[4];
  float corner[4][3];
};

// The scene of the test program, set up as its start-up does.
struct Scene {
  VYXP_MANAGER* particles;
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

// A context, the texture, the four systems stepped into their steady state,
// the program's fixed GL state and its camera. Returns false, with the
// reason, when something cannot be had.
bool openScene(Scene* scene, const char** why) {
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
  scene->particles = vyxPCreateManager(8, 4096, 0);
  if (!scene->particles) {
    *why = "no particle manager";
    vyxFreeTextures(1, texLst);
    texLst = nullptr;
    sbGlDestroy();
    return false;
  }
  VYXP_SYSTEM tmp{};
  addTestScene(scene->particles, &tmp, TEST_SCENE_ALL);

  setUpView(&scene->camera);
  vyxPositionCamera(&scene->camera);
  glLoadIdentity();

  llhost::script::setClock(1, STEP_MS);
  for (int i = 0; i < WARM_STEPS; ++i)
    vyxPParticleControll(scene->particles, VYXP_UPDATE, scene->camera.view.rmatrix);
  scene->live = liveParticles(scene->particles);
  return true;
}

void closeScene(Scene* scene) {
  vyxPDestroyManager(scene->particles);
  vyxFreeTextures(1, texLst);
  texLst = nullptr;
  sbGlDestroy();
}

// The quads the particle drawing makes for the scene as it stands: corner
// vectors from the camera's matrix, scaled by the system's size or, for a
// resizing system, by each particle's own.
std::vector<Quad> sceneQuads(Scene* scene) {
  const float* m = scene->camera.view.rmatrix;
  const float A[3] = {m[0] + m[1], m[4] + m[5], m[8] + m[9]};
  const float B[3] = {m[0] - m[1], m[4] - m[5], m[8] - m[9]};
  std::vector<Quad> quads;
  for (std::uint16_t id = 0; id < scene->particles->systemsMax; ++id) {
    const VYXP_SYSTEM* system = vyxPGetSystem(scene->particles, id);
    if (!system) continue;
    for (const VYXP_PARTICLE* p = system->particleList; p; p = p->next) {
      const float size = (system->options & VYXP_RESIZEING) ? p->size : system->size;
      Quad q;
      for (int c = 0; c < 4; ++c) q.color[c] = p->color[c];
      for (int i = 0; i < 3; ++i) {
        const float a = A[i] * size;
        const float b = B[i] * size;
        q.corner[0][i] = p->position[i] - a;
        q.corner[1][i] = p->position[i] - b;
        q.corner[2][i] = p->position[i] + b;
        q.corner[3][i] = p->position[i] + a;
      }
      quads.push_back(q);
    }
  }
  return quads;
}

void bareLoop(const std::vector<Quad>& quads, GLuint texture) {
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glBindTexture(GL_TEXTURE_2D, texture);
  for (const Quad& q : quads) {
    glBegin(GL_TRIANGLE_STRIP);
    glColor4fv(q.color);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(q.corner[0][0], q.corner[0][1], q.corner[0][2]);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(q.corner[1][0], q.corner[1][1], q.corner[1][2]);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(q.corner[2][0], q.corner[2][1], q.corner[2][2]);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(q.corner[3][0], q.corner[3][1], q.corner[3][2]);
    glEnd();
  }
}

void drawSubmission(benchmark::State& state) {
  Scene scene;
  const char* why;
  if (!openScene(&scene, &why)) {
    state.SkipWithError(why);
    return;
  }
  // The camera stays applied; VYXP_RENDER draws without stepping, so both
  // sides draw the same quads every round.
  vyxPositionCamera(&scene.camera);
  const std::vector<Quad> quads = sceneQuads(&scene);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFinish();

  SbTally tally = sbTally("bare_loop");
  for (auto _ : state) {
    sbRound(state, tally, [&](int side) -> double {
      if (side == 0)
        vyxPParticleControll(scene.particles, VYXP_RENDER, scene.camera.view.rmatrix);
      else
        bareLoop(quads, texLst[0]);
      glFinish();
      return static_cast<double>(quads.size());
    });
  }
  sbReport(state, tally, "quad");
  state.counters["quads"] = static_cast<double>(quads.size());
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL reported an error");
  closeScene(&scene);
}

void frame(benchmark::State& state) {
  Scene scene;
  const char* why;
  if (!openScene(&scene, &why)) {
    state.SkipWithError(why);
    return;
  }
  // The quads of the scene as it stands, taken again after each of our
  // frames with the clock stopped.
  std::vector<Quad> quads = sceneQuads(&scene);
  SbTally tally = sbTally("bare_frame");
  double live = 0.0;
  for (auto _ : state) {
    sbRound(
        state, tally,
        [&](int side) -> double {
          glPushMatrix();
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          if (side == 0) {
            vyxPositionCamera(&scene.camera);
            live += vyxPParticleControll(scene.particles, VYXP_UPDATE_AND_RENDER,
                                         scene.camera.view.rmatrix);
          } else {
            const VYX_TRANSFORM& view = scene.camera.view;
            glMultMatrixf(view.rmatrix);
            glTranslatef(-view.position[0], -view.position[1], -view.position[2]);
            bareLoop(quads, texLst[0]);
          }
          glFinish();
          glPopMatrix();
          return 1.0;
        },
        [&](int side) {
          if (side == 0) quads = sceneQuads(&scene);
        });
  }
  sbReport(state, tally, "frame");
  state.counters["particles"] = tally.rounds ? live / static_cast<double>(tally.rounds) : 0.0;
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
