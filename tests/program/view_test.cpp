// The start-up view of the program, in a real OpenGL context: projection,
// GL state and the camera, and what the first frame's transform makes of
// the scene's places.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "glcontext.h"
#include "sparkbench.h"

namespace {

// Where a world point lands on a 640 x 480 window under the current
// projection and modelview: pixel x from the left, y from the top. False
// when it lies behind the near plane or outside the view.
bool project(const float* p, double* px, double* py) {
  GLfloat m[16], pr[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  glGetFloatv(GL_PROJECTION_MATRIX, pr);
  double eye[4], clip[4];
  for (int r = 0; r < 4; ++r) eye[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
  for (int r = 0; r < 4; ++r) {
    clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
  }
  if (clip[3] <= 0) return false;
  double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
  *px = (nx + 1) * 320;
  *py = (1 - ny) * 240;
  return std::fabs(nx) <= 1 && std::fabs(ny) <= 1 && std::fabs(nz) <= 1;
}

class ViewTest : public GlTest {};

TEST_F(ViewTest, StartUpStateAndCamera) {
  VYX_CAMERA camera;
  std::memset(&camera, 0x5A, sizeof camera);  // whatever the stack held
  setUpView(&camera);

  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  // glFrustum(-0.2, 0.2, -0.2, 0.2, 0.5, 15): 2n/(r-l) = 2.5 on both axes.
  GLfloat p[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  EXPECT_FLOAT_EQ(p[0], 2.5f);
  EXPECT_FLOAT_EQ(p[5], 2.5f);
  EXPECT_FLOAT_EQ(p[10], -15.5f / 14.5f);
  EXPECT_FLOAT_EQ(p[11], -1.0f);
  EXPECT_FLOAT_EQ(p[14], -15.0f / 14.5f);
  EXPECT_EQ(p[8], 0.0f);
  EXPECT_EQ(p[9], 0.0f);

  GLfloat clear[4], colour[4], depthClear = 0;
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depthClear);
  EXPECT_EQ(clear[0] + clear[1] + clear[2], 0.0f);
  EXPECT_EQ(clear[3], 1.0f);
  EXPECT_EQ(colour[0] + colour[1] + colour[2], 0.0f);
  EXPECT_EQ(depthClear, 1.0f);
  GLint depthFunc = 0, envMode = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
  EXPECT_EQ(depthFunc, GL_LEQUAL);
  EXPECT_EQ(envMode, GL_DECAL);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

  EXPECT_EQ(camera.view.rotation[0], 30.0f);
  EXPECT_EQ(camera.view.rotation[1], 0.0f);
  EXPECT_EQ(camera.view.rotation[2], 0.0f);
  EXPECT_EQ(camera.view.position[0], 0.0f);
  EXPECT_EQ(camera.view.position[1], 0.0f);
  EXPECT_EQ(camera.view.position[2], 2.0f);
  EXPECT_EQ(camera.view.changed, 0xFF);
  EXPECT_EQ(camera.lastWorld, nullptr);
  EXPECT_EQ(camera.currentSector, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The first frame looks 30 degrees up: the snow's square at height 1 is in
// view, the origin (fire, fountain and smoke) is below the lower edge, and
// levelling the view with 30 degrees the other way puts it in the middle.
TEST_F(ViewTest, FirstFrameSeesTheSnowButNotTheOrigin) {
  VYX_CAMERA camera;
  setUpView(&camera);
  glPushMatrix();
  vyxPositionCamera(&camera);
  const float origin[3] = {0, 0, 0};
  const float flameTop[3] = {0, 0.245f, 0};  // highest a flame particle reaches
  const float snowNear[3] = {0, 1, 0};
  const float snowFar[3] = {0, 1, -1};
  double x, y;
  EXPECT_FALSE(project(origin, &x, &y));
  EXPECT_GT(y, 480.0);
  EXPECT_FALSE(project(flameTop, &x, &y));
  EXPECT_TRUE(project(snowNear, &x, &y));
  EXPECT_TRUE(project(snowFar, &x, &y));
  glPopMatrix();

  vyxCameraRotate(-30.0f, VYX_X, &camera);
  glPushMatrix();
  vyxPositionCamera(&camera);
  ASSERT_TRUE(project(origin, &x, &y));
  EXPECT_NEAR(x, 320.0, 0.5);
  EXPECT_NEAR(y, 240.0, 0.5);
  glPopMatrix();
}

}  // namespace
