/*
 * Checks the GlTest fixture: the context is current with a 640x480 viewport, clearing paints what
 * it draws into, and fixed-function feedback mode records primitives.
 */
#include "glcontext.h"

#include <cstring>

namespace {

TEST_F(GlTest, ContextIsCurrentAndDrawsIntoItsPbuffer) {
  ASSERT_NE(glGetString(GL_VERSION), nullptr);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 480);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {0, 0, 0, 0};
  // The centre pixel of the 640x480 viewport, which after clearing to green reads 0, 255, 0.
  glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(pixel[2], 0);
}

TEST_F(GlTest, ImmediateModeAndFeedbackWork) {
  GLfloat buffer[64];
  glFeedbackBuffer(64, GL_3D_COLOR_TEXTURE, buffer);
  glRenderMode(GL_FEEDBACK);
  glBegin(GL_TRIANGLES);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.5f, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.5f, 0.0f);
  glEnd();
  GLint values = glRenderMode(GL_RENDER);
  ASSERT_GT(values, 0);
  // In feedback mode a triangle comes back as a polygon token followed by its vertex count, 3.
  EXPECT_EQ(buffer[0], static_cast<GLfloat>(GL_POLYGON_TOKEN));
  EXPECT_EQ(buffer[1], 3.0f);
}

}  // namespace
