// The LL layer: the program's one window and its OpenGL context.
#ifndef LLGL_H
#define LLGL_H

#include <GL/gl.h>

#include <cstdint>

#include "host/host.h"

// Option bits of llCreateOpenGLWindow; bits 5 to 7 are ignored.
constexpr std::uint8_t LL_FULLSCREEN = 1;      // switch the display, borderless popup
constexpr std::uint8_t LL_DOUBLEBUFFER = 2;
constexpr std::uint8_t LL_DEPTHBUFFER = 4;     // 16-bit depth buffer
constexpr std::uint8_t LL_ACCUMBUFFER = 8;     // 24-bit accumulation buffer
constexpr std::uint8_t LL_STENCILBUFFER = 16;  // 24-bit stencil buffer

// Window state, one set per process.
extern llhost::HINSTANCE llInstance;
extern llhost::HWND llWindow;
extern llhost::HDC llDC;
extern llhost::HGLRC llRC;
// Outer top-left corner and client size, as passed at creation.
extern std::int32_t llWindowX;
extern std::int32_t llWindowY;
extern std::int32_t llWidth;
extern std::int32_t llHeight;
// 1 once the display mode has been switched.
extern std::int32_t llFullscreen;

// Opens the window with a current OpenGL context and sets up input: 0 on
// success; 1 after an "Error" message box naming the step that failed.
std::int32_t llCreateOpenGLWindow(const char* title, std::uint8_t options, std::int32_t x,
                                  std::int32_t y, std::int32_t width, std::int32_t height);
// Restores the display mode and releases the context, the window, its class
// and the input devices.
void llDestroyOpenGLWindow();
// The window's message procedure. WM_CLOSE tears the layer down and ends the
// process with exit code 0.
llhost::LRESULT llWndProc(llhost::HWND window, llhost::UINT message, llhost::WPARAM wParam,
                          llhost::LPARAM lParam);
// Presents the back buffer; nonzero on success.
llhost::BOOL llSwapBuffers();

#endif
