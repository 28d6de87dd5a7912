// A real, headless Mesa OpenGL context for tests: EGL on the surfaceless
// platform with a pbuffer, so no X server is needed.
#ifndef SBTEST_GLCONTEXT_H
#define SBTEST_GLCONTEXT_H

#include <GL/gl.h>
#include <gtest/gtest.h>

// Creates a compatibility-profile context with an RGBA8 + 16-bit depth
// pbuffer of the given size and makes it current. Returns false (with a
// message on stderr) when no context can be had.
bool sbGlCreate(int width = 640, int height = 480);
void sbGlDestroy();

// Fixture: every test gets a fresh context, current on the test's thread,
// released afterwards.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sbGlCreate()) << "no headless OpenGL context"; }
  void TearDown() override { sbGlDestroy(); }
};

#endif
