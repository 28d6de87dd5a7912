// The LL layer: the program's one window and its OpenGL context. Everything
// declared here lives in llwindow.cpp; the input half, the pump and the
// clock are in ll.h.
#ifndef LLGL_H
#define LLGL_H

#include <GL/gl.h>

#include <cstdint>

// The handles of the platform stand-in (platform/host/host.h), opaque here:
// callers hold the layer's handles but never look inside.
namespace llhost {
struct HINSTANCE__;
struct HWND__;
struct HDC__;
struct HGLRC__;
}  // namespace llhost

// Option bits of llCreateOpenGLWindow; bits 5 to 7 are ignored.
constexpr std::uint8_t LL_FULLSCREEN = 1;      // switch the display, borderless popup
constexpr std::uint8_t LL_DOUBLEBUFFER = 2;
constexpr std::uint8_t LL_DEPTHBUFFER = 4;     // 16-bit depth buffer
constexpr std::uint8_t LL_ACCUMBUFFER = 8;     // 24-bit accumulation buffer
constexpr std::uint8_t LL_STENCILBUFFER = 16;  // 24-bit stencil buffer

// Window state, one set per process.
extern llhost::HINSTANCE__* llInstance;
extern llhost::HWND__* llWindow;
extern llhost::HDC__* llDC;
extern llhost::HGLRC__* llRC;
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
// The window's message procedure, of the stand-in's WNDPROC type: message
// number, word and long parameters in, the message's result out. WM_CLOSE
// tears the layer down and ends the process with exit code 0.
std::intptr_t llWndProc(llhost::HWND__* window, std::uint32_t message, std::uintptr_t wParam,
                        std::intptr_t lParam);
// Presents the back buffer; nonzero on success.
std::int32_t llSwapBuffers();

#endif
