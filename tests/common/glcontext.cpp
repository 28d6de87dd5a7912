/*
 * Creates and tears down a headless OpenGL context for tests through EGL on Mesa's surfaceless
 * platform. sbGlCreate initialises the display once, then makeSurface picks an RGBA8 config with
 * 16-bit depth, creates a pbuffer and a desktop GL context, and makes them current. A failing step
 * goes through fail, which prints the EGL error and destroys what was made. sbGlDestroy clears the
 * surface and context but keeps the display, so later creations reuse it.
 */
#include "glcontext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace {
EGLDisplay display = EGL_NO_DISPLAY;
EGLSurface surface = EGL_NO_SURFACE;
EGLContext context = EGL_NO_CONTEXT;

// Declared ahead because sbGlCreate, outside this namespace, calls it before its definition.
bool makeSurface(int width, int height);

// Always returns false, so callers can return its result directly.
bool fail(const char* what) {
  std::fprintf(stderr, "headless GL: %s failed (EGL error 0x%x)\n", what, eglGetError());
  sbGlDestroy();
  return false;
}
}  // namespace

bool sbGlCreate(int width, int height) {
  // Drops any previous surface and context first, so each test's SetUp does not pile up contexts.
  sbGlDestroy();
  if (display != EGL_NO_DISPLAY) return makeSurface(width, height);
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) return fail("eglGetPlatformDisplayEXT lookup");
  display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return fail("eglGetPlatformDisplayEXT");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    // Reset before fail, so sbGlDestroy returns early instead of touching an uninitialised
    // display.
    display = EGL_NO_DISPLAY;
    return fail("eglInitialize");
  }
  return makeSurface(width, height);
}

namespace {
bool makeSurface(int width, int height) {
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8,
                                  EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                  EGL_DEPTH_SIZE, 16, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                  EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  // A successful call can still match nothing, leaving count at zero.
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1)
    return fail("eglChooseConfig");
  // Must precede eglCreateContext, which creates a context for the bound API; desktop GL matches
  // EGL_OPENGL_BIT above.
  if (!eglBindAPI(EGL_OPENGL_API)) return fail("eglBindAPI");
  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
  if (surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface");
  context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) return fail("eglCreateContext");
  if (!eglMakeCurrent(display, surface, surface, context)) return fail("eglMakeCurrent");
  glViewport(0, 0, width, height);
  return true;
}
}  // namespace

// The display stays initialised for the rest of the process: terminating it
// unloads the driver, and the driver's own leftovers could then no longer be
// told apart from ours by the leak checker.
void sbGlDestroy() {
  if (display == EGL_NO_DISPLAY) return;
  // Unbinds first, so the context and surface are destroyed at once rather than deferred while
  // still current.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  surface = EGL_NO_SURFACE;
  context = EGL_NO_CONTEXT;
}
