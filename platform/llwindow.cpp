// The window half of the LL layer: window, pixel format, OpenGL context,
// the window procedure and the teardown.
#include "llgl.h"

#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "ll.h"

using namespace llhost;

HINSTANCE llInstance = nullptr;
HWND llWindow = nullptr;
HDC llDC = nullptr;
HGLRC llRC = nullptr;
std::int32_t llWindowX = 0;
std::int32_t llWindowY = 0;
std::int32_t llWidth = 0;
std::int32_t llHeight = 0;
std::int32_t llFullscreen = 0;

namespace {

const char llClassName[] = "OpenGL";

std::int32_t llShowError(const char* text) {
  MessageBoxA(nullptr, text, "Error", MB_OK);
  return 1;
}

// Failures after the class registration that leave no window behind: the
// class and a switched display mode are given back so the failed call
// leaves the system as it found it.
std::int32_t llFailAfterRegistration(const char* text) {
  llShowError(text);
  if (llFullscreen) {
    ChangeDisplaySettingsA(nullptr, 0);
    llFullscreen = 0;
  }
  UnregisterClassA(llClassName, llInstance);
  return 1;
}

// Failures once the window is being made: the box while what was made
// still stands, then the teardown.
std::int32_t llFailWithWindow(const char* text) {
  llShowError(text);
  llDestroyOpenGLWindow();
  return 1;
}

}  // namespace

std::int32_t llCreateOpenGLWindow(const char* title, std::uint8_t options, std::int32_t x,
                                  std::int32_t y, std::int32_t width, std::int32_t height) {
  // 1. The pixel-format request and the fixed part of the class record.
  PIXELFORMATDESCRIPTOR pfd;
  std::memset(&pfd, 0, sizeof pfd);
  pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  if (options & LL_DOUBLEBUFFER) pfd.dwFlags |= PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cAccumBits = (options & LL_ACCUMBUFFER) ? 24 : 0;
  pfd.cDepthBits = (options & LL_DEPTHBUFFER) ? 16 : 0;
  pfd.cStencilBits = (options & LL_STENCILBUFFER) ? 24 : 0;
  pfd.cAuxBuffers = 0;
  pfd.iLayerType = PFD_MAIN_PLANE;

  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  wc.lpfnWndProc = llWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;

  // 2. The module handle.
  llInstance = GetModuleHandleA(nullptr);
  if (llInstance == nullptr) return llShowError("Was not able to get instance handle.");

  // 3. The rest of the class record; icon and cursor are tested together.
  wc.hInstance = llInstance;
  wc.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  if (wc.hIcon == nullptr || wc.hCursor == nullptr) {
    return llShowError("Cursor and/or Icon not loaded properly.");
  }
  wc.hbrBackground = nullptr;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = llClassName;

  // 4. The class.
  if (RegisterClassA(&wc) == 0) return llShowError("Wasn't able to regiser windowclass.");

  // 5. The display mode and the window styles.
  DWORD style;
  DWORD exStyle;
  if (options & LL_FULLSCREEN) {
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof(DEVMODEA);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmBitsPerPel = 32;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
      return llFailAfterRegistration("Wasn't able to change screen mode.");
    }
    llFullscreen = 1;
    style = WS_POPUP;
    exStyle = WS_EX_APPWINDOW;
  } else {
    style = WS_OVERLAPPEDWINDOW;
    exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
  }

  // 6. The outer rectangle of a window with a width x height client area.
  RECT rect;
  rect.left = 0;
  rect.top = 0;
  rect.right = width;
  rect.bottom = height;
  if (!AdjustWindowRectEx(&rect, style, FALSE, exStyle)) {
    return llFailAfterRegistration("Was not able to calculate proper size of window.");
  }

  // 7. The window, not yet visible.
  llWindow = CreateWindowExA(exStyle, llClassName, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                             x, y, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                             nullptr, llInstance, nullptr);
  if (llWindow == nullptr) return llFailWithWindow("Could not create window.");

  // 8. Its device context.
  llDC = GetDC(llWindow);
  if (llDC == nullptr) return llFailWithWindow("Could not get the device context for window.");

  // 9-10. The pixel format.
  std::int32_t format = ChoosePixelFormat(llDC, &pfd);
  if (format == 0) return llFailWithWindow("Could not find a good pixel format.");
  if (!SetPixelFormat(llDC, format, &pfd)) return llFailWithWindow("Could not set pixel format.");

  // 11-12. The rendering context, current on this thread.
  llRC = wglCreateContext(llDC);
  if (llRC == nullptr) return llFailWithWindow("Wasn't able to create rendering context.");
  if (!wglMakeCurrent(llDC, llRC)) return llFailWithWindow("Could not activate rendering context.");

  // 13. Shown, in front, with the keyboard focus.
  ShowWindow(llWindow, SW_SHOW);
  SetForegroundWindow(llWindow);
  SetFocus(llWindow);

  // 14. The geometry that the input half converts coordinates with.
  llWidth = width;
  llHeight = height;
  llWindowX = x;
  llWindowY = y;

  // 15. Input.
  if (setupLL() == 1) {
    llDestroyOpenGLWindow();
    return llShowError("setupLL failed!!");
  }
  return 0;
}

void llDestroyOpenGLWindow() {
  if (llFullscreen) {
    ChangeDisplaySettingsA(nullptr, 0);
    llFullscreen = 0;
  }
  wglMakeCurrent(nullptr, nullptr);
  if (llRC != nullptr) {
    wglDeleteContext(llRC);
    llRC = nullptr;
  }
  if (llDC != nullptr) {
    ReleaseDC(llWindow, llDC);
    llDC = nullptr;
  }
  if (llWindow != nullptr) {
    DestroyWindow(llWindow);
    llWindow = nullptr;
  }
  UnregisterClassA(llClassName, llInstance);
  shutdownLL();
}

LRESULT llWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_CLOSE:
      llDestroyOpenGLWindow();
      std::exit(0);
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

BOOL llSwapBuffers() { return SwapBuffers(llDC); }
