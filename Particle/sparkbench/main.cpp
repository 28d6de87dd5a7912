// The particle test program: opens the window, builds the particle scene of
// this build, and flies a camera through it from the keyboard until Escape
// or the window is closed, writing the frame rate to "fps.log" once a second.
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>

#include "ll.h"
#include "llgl.h"
#include "sparkbench.h"
#include "vyx.h"
#include "vyxp.h"

#if TEST_SCENE < TEST_SCENE_ALL || TEST_SCENE > TEST_SCENE_SMOKE_V2
#error "TEST_SCENE names no scene"
#endif

int main() {
  VYX_CAMERA camera;
  // The manager lives until the process ends and is never released. It is
  // kept in static storage so that it stays reachable to the very end, also
  // after main has returned and the exit processing runs.
  static VYXP_MANAGER* particles;
  // The one template every preset fills in turn. Static storage starts it
  // out all zero, so the fields a preset leaves alone hold zeros, never
  // whatever happened to be on the stack.
  static VYXP_SYSTEM tmp;
  std::uint32_t ltime;
  std::uint32_t ftime;
  std::uint32_t frame;
  float secTime;
  std::FILE* fpsLog;

  ltime = llGetTime();
  ftime = 0;
  frame = 0;

  // Where "fps.log" cannot be created the program runs without a log. Each
  // line reaches the file as it is written, so the file holds every second
  // so far while the program runs, and whichever way it ends.
  fpsLog = std::fopen("fps.log", "w");
  if (fpsLog) std::setvbuf(fpsLog, nullptr, _IOLBF, BUFSIZ);

  particles = vyxPCreateManager(8, 4096, 0);
  if (!particles) return 1;

  if (llCreateOpenGLWindow("VYX Particle Test  By: Quarnfelt", LL_DOUBLEBUFFER | LL_DEPTHBUFFER,
                           100, 100, 640, 480) != 0)
    return 1;  // the failing step has been shown in a message box

  if (!vyxLoadTextures("particle.qtf", 1, &texLst, VYX_MIPMAPPING)) {
    std::printf("Couldn't load texture!\n");
    return 1;
  }

  addTestScene(particles, &tmp, TEST_SCENE);

  // The cursor is hidden and kept on the window centre; it starts at the
  // window's top-left corner.
  llMouseToggleCursor(LL_HIDE);
  llMouseSetHome(0, 0);
  llMouseSetPosition(-320, -240);

  setUpView(&camera);

  for (;;) {
    // Closing the window ends the process from in here, with exit code 0.
    if (llHandleEvents(LL_EVENT_CHECK) == LL_QUIT) break;
    if (llKeyDown(LL_KEY_ESC)) break;

    secTime = frameTime(llGetTime(), &ltime, &ftime, &frame, fpsLog);
    steerCamera(&camera, secTime);

    glPushMatrix();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    vyxPositionCamera(&camera);
    vyxPParticleControll(particles, VYXP_UPDATE_AND_RENDER, camera.view.rmatrix);
    llSwapBuffers();
    glPopMatrix();
  }

  // Nothing is released here: the process exit reclaims the manager, the
  // texture and the window, and flushes and closes the log.
  return 0;
}
