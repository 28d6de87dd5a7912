// The particle test program: its constants, the particle presets, the scenes
// a build can be made with, and the frame-rate bookkeeping of its loop.
#ifndef SPARKBENCH_H
#define SPARKBENCH_H

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>

#include "vyx.h"
#include "vyxp.h"

// Camera travel in world units per second while W, S, A or D is held.
constexpr float MOVE = 1.5f;
// Camera turn in degrees per second while an arrow key is held.
constexpr float ROTATE = 45.0f;

// The texture-name array of "particle.qtf", filled by vyxLoadTextures at
// start-up. Every preset puts its first element into the template, so the
// presets run only after the texture has loaded.
extern GLuint* texLst;

// The presets: each writes the tuning of one effect into the template and
// leaves every other field as it was (the template is refilled from one
// preset to the next, never cleared in between).
void setTestSystemFire(VYXP_SYSTEM* system);    // small rising flame, dark red to yellow
void setTestSystemSnow(VYXP_SYSTEM* system);    // white snowfall from a 2 x 2 square at height 1
void setTestSystemWater(VYXP_SYSTEM* system);   // blue fountain from the origin, pulled down
void setTestSystemSmoke(VYXP_SYSTEM* system);   // grey smoke, rising, drifting to +x, growing
void setTestSystemSmokeV1(VYXP_SYSTEM* system); // first smoke tuning: constant size
void setTestSystemSmokeV2(VYXP_SYSTEM* system); // second smoke tuning: ten times smaller source

// The scenes. A build names its scene with TEST_SCENE (a compile definition,
// e.g. -DTEST_SCENE=TEST_SCENE_FIRE); without one it gets all four systems.
#define TEST_SCENE_ALL 0       // Fire, Snow, Water, Smoke in slots 0 to 3
#define TEST_SCENE_FIRE 1      // Fire alone
#define TEST_SCENE_SNOW 2      // Snow alone
#define TEST_SCENE_WATER 3     // Water alone
#define TEST_SCENE_SMOKE_V1 4  // Smoke V1 alone
#define TEST_SCENE_SMOKE_V2 5  // Smoke V2 alone
#ifndef TEST_SCENE
#define TEST_SCENE TEST_SCENE_ALL
#endif

// Fills `tmp` with each preset of `scene` in its order and adds it to the
// manager, so the systems take slots 0, 1, ... The template is not cleared
// between presets. An unknown scene adds nothing.
void addTestScene(VYXP_MANAGER* particles, VYXP_SYSTEM* tmp, int scene);

// The time keeping of one pass of the frame loop, given the clock reading
// `now`: the milliseconds since the previous pass (`now` - *ltime, modulo
// 2^32) become the new step and `now` the new *ltime; the step is added to
// *ftime, and once more than 1000 ms have gathered, 1000 are taken off and
// the line "Fps: <*frame>" is written to `fpsLog` (when it is open) and
// *frame restarts at 0; then this pass is counted in *frame. However long
// the step, a pass writes at most one line. Returns the step in seconds.
float frameTime(std::uint32_t now, std::uint32_t* ltime, std::uint32_t* ftime,
                std::uint32_t* frame, std::FILE* fpsLog);

// The view of the start-up, after the scene is added: the perspective
// frustum (left -0.2, right 0.2, bottom -0.2, top 0.2, near 0.5, far 15) with
// GL_MODELVIEW left current, black clearing, GL_LEQUAL depth comparison, the
// decal texture environment and 2D texturing; and the camera cleared, every
// change bit set, at (0, 0, 2), turned 30 degrees about x.
void setUpView(VYX_CAMERA* camera);

// Moves and turns the camera for the keys held as of the latest
// llHandleEvents, by MOVE or ROTATE times the pass's step in seconds: W and S
// move along the view, A and D sideways; Left and Right turn about y (Left
// by a negative angle), Up and Down about x (Up by a negative angle, which
// tilts the view down).
void steerCamera(VYX_CAMERA* camera, float secTime);

#endif
