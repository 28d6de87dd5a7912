// The platform stand-in over SDL2, for the real program.
//
// Windows are SDL windows with an OpenGL surface, placed with their client
// area at the given position (the window system draws any frame outside
// it). The message queue is filled from SDL's events; keyboard and mouse
// devices read SDL's keyboard state and buffer SDL's mouse events.
#include <SDL.h>
#include <signal.h>
#include <stdlib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "host.h"

namespace llhost {

// ---------------------------------------------------------------------------
// Records behind the handles.
struct HINSTANCE__ {
  int unused;
};
struct HICON__ {
  std::uintptr_t id;
};
struct HDC__ {
  HWND__* window;
};
struct HWND__ {
  bool used;
  SDL_Window* sdl;
  WNDPROC proc;
  DWORD style;
  DWORD exStyle;
  std::int32_t x, y, width, height;
  char title[256];
  bool pixelFormatSet;
  bool visible;
  HDC__ dc;
};
struct HGLRC__ {
  bool used;
  SDL_GLContext context;
  HWND__* window;
};

constexpr int kMaxEvents = 256;  // largest device buffer that can be asked for

struct IDirectInputA {
  bool used;
};
struct IDirectInputDeviceA {
  bool used;
  bool keyboard;
  bool formatSet;
  bool acquired;
  bool lost;  // acquisition was taken away; reported once by the next read
  DWORD cooperation;
  HWND window;
  DWORD bufferSize;
  DIDEVICEOBJECTDATA buffer[kMaxEvents];
  int head;
  int count;
  bool overflow;
  // Mouse state for GetDeviceState: motion gathered since the last read.
  std::int32_t dx, dy, dz;
  BYTE buttons[4];
};

namespace {

HINSTANCE__ module = {0};
HICON__ systemIcon = {32517};
HICON__ systemCursor = {32512};

constexpr int kMaxClasses = 8;
struct WindowClass {
  bool used;
  char name[64];
  WNDCLASSA wc;
};
WindowClass classes[kMaxClasses];

constexpr int kMaxWindows = 4;
HWND__ windows[kMaxWindows];
HGLRC__ contexts[kMaxWindows];
HWND focusWindow = nullptr;

IDirectInputA inputs[2];
constexpr int kMaxDevices = 4;
IDirectInputDeviceA devices[kMaxDevices];
DWORD eventSequence = 0;

// Posted and translated messages wait here for PeekMessageA/GetMessageA.
constexpr int kQueueSize = 1024;
MSG queue[kQueueSize];
int queueHead = 0;
int queueCount = 0;

bool displaySwitched = false;
SDL_DisplayMode switchedMode;

std::int32_t cursorCount = 0;  // display count of ShowCursor; shown while >= 0

// Where SDL looks for the class of the X windows it makes.
constexpr const char* kX11Class = "SDL_VIDEO_X11_WMCLASS";

// Ctrl+C, `kill` and a closed terminal ask the program to end the way the
// window's close button does. The handler only raises this flag; the next
// look at the events turns it into WM_CLOSE for the window.
volatile std::sig_atomic_t endRequested = 0;

extern "C" void onEndSignal(int) { endRequested = 1; }

// A signal that the process ignores or handles itself stays so (a program
// started with nohup keeps ignoring the closed terminal).
void catchEndSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction end;
    std::memset(&end, 0, sizeof end);
    end.sa_handler = onEndSignal;
    sigemptyset(&end.sa_mask);
    end.sa_flags = SA_RESTART;
    sigaction(sig, &end, nullptr);
  }
}

// The name the window class was registered under, or null before that.
const char* registeredClassName() {
  for (const WindowClass& c : classes) {
    if (c.used) return c.name;
  }
  return nullptr;
}

bool ensureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // SDL's own handlers would turn only SIGINT and SIGTERM into its quit
  // event; ours turn those and SIGHUP into a close request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The mouse device reports every click, also one that comes right after
  // the window got the focus.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The X window's class is the registered class name, so a tool that looks
  // for the window by its class finds it. SDL takes the class from its
  // environment when its video starts: the name is there for that moment
  // only, and whatever the variable held before is put back.
  const char* className = registeredClassName();
  const char* previous = className != nullptr ? SDL_getenv(kX11Class) : nullptr;
  char* saved = previous != nullptr ? SDL_strdup(previous) : nullptr;
  if (className != nullptr) setenv(kX11Class, className, 1);
  int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (className != nullptr) {
    if (saved != nullptr) {
      setenv(kX11Class, saved, 1);
    } else {
      unsetenv(kX11Class);
    }
  }
  SDL_free(saved);
  if (started != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return false;
  }
  catchEndSignals();
  return true;
}

HWND liveWindow(HWND window) {
  for (int i = 0; i < kMaxWindows; ++i) {
    if (window == &windows[i] && windows[i].used) return window;
  }
  return nullptr;
}

HWND windowOfSdl(Uint32 id) {
  for (int i = 0; i < kMaxWindows; ++i) {
    if (windows[i].used && windows[i].sdl != nullptr && SDL_GetWindowID(windows[i].sdl) == id) {
      return &windows[i];
    }
  }
  return nullptr;
}

WindowClass* findClass(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < kMaxClasses; ++i) {
    if (classes[i].used && SDL_strcasecmp(classes[i].name, name) == 0) return &classes[i];
  }
  return nullptr;
}

LPARAM packPoint(std::int32_t x, std::int32_t y) {
  return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF));
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (queueCount == kQueueSize) return;  // a full queue drops new messages
  MSG& m = queue[(queueHead + queueCount) % kQueueSize];
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = SDL_GetTicks();
  m.pt.x = 0;
  m.pt.y = 0;
  ++queueCount;
}

// Scan codes of a standard PC keyboard by SDL scancode.
struct KeyPair {
  SDL_Scancode sdl;
  BYTE dik;
};
const KeyPair keyPairs[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE}, {SDL_SCANCODE_1, DIK_1}, {SDL_SCANCODE_2, DIK_2},
    {SDL_SCANCODE_3, DIK_3}, {SDL_SCANCODE_4, DIK_4}, {SDL_SCANCODE_5, DIK_5},
    {SDL_SCANCODE_6, DIK_6}, {SDL_SCANCODE_7, DIK_7}, {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9}, {SDL_SCANCODE_0, DIK_0}, {SDL_SCANCODE_MINUS, DIK_MINUS},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS}, {SDL_SCANCODE_BACKSPACE, DIK_BACK},
    {SDL_SCANCODE_TAB, DIK_TAB}, {SDL_SCANCODE_Q, DIK_Q}, {SDL_SCANCODE_W, DIK_W},
    {SDL_SCANCODE_E, DIK_E}, {SDL_SCANCODE_R, DIK_R}, {SDL_SCANCODE_T, DIK_T},
    {SDL_SCANCODE_Y, DIK_Y}, {SDL_SCANCODE_U, DIK_U}, {SDL_SCANCODE_I, DIK_I},
    {SDL_SCANCODE_O, DIK_O}, {SDL_SCANCODE_P, DIK_P}, {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET}, {SDL_SCANCODE_RETURN, DIK_RETURN},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL}, {SDL_SCANCODE_A, DIK_A}, {SDL_SCANCODE_S, DIK_S},
    {SDL_SCANCODE_D, DIK_D}, {SDL_SCANCODE_F, DIK_F}, {SDL_SCANCODE_G, DIK_G},
    {SDL_SCANCODE_H, DIK_H}, {SDL_SCANCODE_J, DIK_J}, {SDL_SCANCODE_K, DIK_K},
    {SDL_SCANCODE_L, DIK_L}, {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE}, {SDL_SCANCODE_GRAVE, DIK_GRAVE},
    {SDL_SCANCODE_LSHIFT, DIK_LSHIFT}, {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH}, {SDL_SCANCODE_Z, DIK_Z}, {SDL_SCANCODE_X, DIK_X},
    {SDL_SCANCODE_C, DIK_C}, {SDL_SCANCODE_V, DIK_V}, {SDL_SCANCODE_B, DIK_B},
    {SDL_SCANCODE_N, DIK_N}, {SDL_SCANCODE_M, DIK_M}, {SDL_SCANCODE_COMMA, DIK_COMMA},
    {SDL_SCANCODE_PERIOD, DIK_PERIOD}, {SDL_SCANCODE_SLASH, DIK_SLASH},
    {SDL_SCANCODE_RSHIFT, DIK_RSHIFT}, {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
    {SDL_SCANCODE_LALT, DIK_LMENU}, {SDL_SCANCODE_SPACE, DIK_SPACE},
    {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL}, {SDL_SCANCODE_F1, DIK_F1}, {SDL_SCANCODE_F2, DIK_F2},
    {SDL_SCANCODE_F3, DIK_F3}, {SDL_SCANCODE_F4, DIK_F4}, {SDL_SCANCODE_F5, DIK_F5},
    {SDL_SCANCODE_F6, DIK_F6}, {SDL_SCANCODE_F7, DIK_F7}, {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9}, {SDL_SCANCODE_F10, DIK_F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK}, {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7}, {SDL_SCANCODE_KP_8, DIK_NUMPAD8},
    {SDL_SCANCODE_KP_9, DIK_NUMPAD9}, {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
    {SDL_SCANCODE_KP_4, DIK_NUMPAD4}, {SDL_SCANCODE_KP_5, DIK_NUMPAD5},
    {SDL_SCANCODE_KP_6, DIK_NUMPAD6}, {SDL_SCANCODE_KP_PLUS, DIK_ADD},
    {SDL_SCANCODE_KP_1, DIK_NUMPAD1}, {SDL_SCANCODE_KP_2, DIK_NUMPAD2},
    {SDL_SCANCODE_KP_3, DIK_NUMPAD3}, {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL}, {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
    {SDL_SCANCODE_F11, DIK_F11}, {SDL_SCANCODE_F12, DIK_F12}, {SDL_SCANCODE_F13, DIK_F13},
    {SDL_SCANCODE_F14, DIK_F14}, {SDL_SCANCODE_F15, DIK_F15},
    {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA}, {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1},
    {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT}, {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT},
    {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN}, {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS},
    {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK}, {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK},
    {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER}, {SDL_SCANCODE_RCTRL, DIK_RCONTROL},
    {SDL_SCANCODE_MUTE, DIK_MUTE}, {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR},
    {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE}, {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP},
    {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN}, {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP},
    {SDL_SCANCODE_AC_HOME, DIK_WEBHOME}, {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA},
    {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE}, {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ},
    {SDL_SCANCODE_SYSREQ, DIK_SYSRQ}, {SDL_SCANCODE_RALT, DIK_RMENU},
    {SDL_SCANCODE_PAUSE, DIK_PAUSE}, {SDL_SCANCODE_HOME, DIK_HOME}, {SDL_SCANCODE_UP, DIK_UP},
    {SDL_SCANCODE_PAGEUP, DIK_PRIOR}, {SDL_SCANCODE_LEFT, DIK_LEFT},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT}, {SDL_SCANCODE_END, DIK_END}, {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_PAGEDOWN, DIK_NEXT}, {SDL_SCANCODE_INSERT, DIK_INSERT},
    {SDL_SCANCODE_DELETE, DIK_DELETE}, {SDL_SCANCODE_LGUI, DIK_LWIN},
    {SDL_SCANCODE_RGUI, DIK_RWIN}, {SDL_SCANCODE_APPLICATION, DIK_APPS},
    {SDL_SCANCODE_POWER, DIK_POWER}, {SDL_SCANCODE_SLEEP, DIK_SLEEP},
    {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH}, {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES},
    {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH}, {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP},
    {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD}, {SDL_SCANCODE_AC_BACK, DIK_WEBBACK},
    {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER}, {SDL_SCANCODE_MAIL, DIK_MAIL},
    {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
};

BYTE dikOf(SDL_Scancode code) {
  for (const KeyPair& pair : keyPairs) {
    if (pair.sdl == code) return pair.dik;
  }
  return 0;
}

// One event into the buffer of every acquired device of the given kind.
void bufferEvent(bool keyboard, DWORD offset, DWORD data, Uint32 time) {
  ++eventSequence;
  for (IDirectInputDeviceA& d : devices) {
    if (!d.used || d.keyboard != keyboard || !d.acquired || d.bufferSize == 0) continue;
    if (d.count == static_cast<int>(d.bufferSize)) {
      d.overflow = true;  // the newest events are lost
      continue;
    }
    DIDEVICEOBJECTDATA& e = d.buffer[(d.head + d.count) % kMaxEvents];
    e.dwOfs = offset;
    e.dwData = data;
    e.dwTimeStamp = time;
    e.dwSequence = eventSequence;
    ++d.count;
  }
}

void mouseMotion(std::int32_t dx, std::int32_t dy, std::int32_t dz) {
  for (IDirectInputDeviceA& d : devices) {
    if (d.used && !d.keyboard && d.acquired) {
      d.dx += dx;
      d.dy += dy;
      d.dz += dz;
    }
  }
}

void mouseButton(int index, bool down) {
  for (IDirectInputDeviceA& d : devices) {
    if (d.used && !d.keyboard && d.acquired) d.buttons[index] = down ? 0x80 : 0;
  }
}

// A window lost the keyboard focus: foreground devices that cooperate with
// it lose their acquisition.
void focusLost(HWND window) {
  for (IDirectInputDeviceA& d : devices) {
    if (d.used && d.acquired && d.window == window && (d.cooperation & DISCL_FOREGROUND)) {
      d.acquired = false;
      d.lost = true;
      d.count = 0;
      d.overflow = false;
    }
  }
}

int buttonIndex(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
  }
}

void translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      HWND window = windowOfSdl(e.window.windowID);
      if (window == nullptr) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: post(window, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          focusWindow = window;
          post(window, WM_SETFOCUS, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (focusWindow == window) focusWindow = nullptr;
          focusLost(window);
          post(window, WM_KILLFOCUS, 0, 0);
          break;
        case SDL_WINDOWEVENT_MOVED: post(window, WM_MOVE, 0, packPoint(e.window.data1, e.window.data2)); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: post(window, WM_SIZE, 0, packPoint(e.window.data1, e.window.data2)); break;
        case SDL_WINDOWEVENT_EXPOSED: post(window, WM_PAINT, 0, 0); break;
        default: break;
      }
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      BYTE dik = dikOf(e.key.keysym.scancode);
      bool down = e.type == SDL_KEYDOWN;
      if (dik != 0 && !e.key.repeat) bufferEvent(true, dik, down ? 0x80 : 0, e.key.timestamp);
      HWND window = windowOfSdl(e.key.windowID);
      if (window != nullptr) {
        LPARAM l = static_cast<LPARAM>((static_cast<DWORD>(dik & 0x7F) << 16) | 1u |
                                       ((dik & 0x80) ? (1u << 24) : 0u) |
                                       (down ? 0u : 0xC0000000u));
        post(window, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(e.key.keysym.sym), l);
      }
      return;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.xrel != 0) bufferEvent(false, DIMOFS_X, static_cast<DWORD>(e.motion.xrel), e.motion.timestamp);
      if (e.motion.yrel != 0) bufferEvent(false, DIMOFS_Y, static_cast<DWORD>(e.motion.yrel), e.motion.timestamp);
      mouseMotion(e.motion.xrel, e.motion.yrel, 0);
      HWND window = windowOfSdl(e.motion.windowID);
      if (window != nullptr) post(window, WM_MOUSEMOVE, 0, packPoint(e.motion.x, e.motion.y));
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      int index = buttonIndex(e.button.button);
      if (index >= 0) {
        bufferEvent(false, DIMOFS_BUTTON0 + static_cast<DWORD>(index), down ? 0x80 : 0, e.button.timestamp);
        mouseButton(index, down);
      }
      HWND window = windowOfSdl(e.button.windowID);
      UINT message = 0;
      if (index == 0) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      if (index == 1) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      if (index == 2) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      if (window != nullptr && message != 0) post(window, message, 0, packPoint(e.button.x, e.button.y));
      return;
    }
    case SDL_MOUSEWHEEL: {
      std::int32_t amount = e.wheel.y * 120;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) amount = -amount;
      if (amount != 0) {
        bufferEvent(false, DIMOFS_Z, static_cast<DWORD>(amount), e.wheel.timestamp);
        mouseMotion(0, 0, amount);
      }
      HWND window = windowOfSdl(e.wheel.windowID);
      if (window != nullptr && amount != 0) {
        post(window, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<DWORD>(amount & 0xFFFF) << 16), 0);
      }
      return;
    }
    default:
      return;  // the end-of-session request follows a window close; WM_CLOSE covers it
  }
}

void pump() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e);
  // A request to end waits for a window to close.
  if (endRequested) {
    for (HWND__& w : windows) {
      if (w.used) {
        endRequested = 0;
        post(&w, WM_CLOSE, 0, 0);
        break;
      }
    }
  }
}

bool matches(const MSG& m, HWND window, UINT low, UINT high) {
  if (window != nullptr && m.hwnd != window) return false;
  if ((low != 0 || high != 0) && (m.message < low || m.message > high)) return false;
  return true;
}

// Takes (or copies) the first queued message that passes the filter.
bool takeMessage(MSG* msg, HWND window, UINT low, UINT high, bool remove) {
  for (int i = 0; i < queueCount; ++i) {
    int at = (queueHead + i) % kQueueSize;
    if (!matches(queue[at], window, low, high)) continue;
    *msg = queue[at];
    if (remove) {
      for (int j = i; j > 0; --j) {
        queue[(queueHead + j) % kQueueSize] = queue[(queueHead + j - 1) % kQueueSize];
      }
      queueHead = (queueHead + 1) % kQueueSize;
      --queueCount;
    }
    return true;
  }
  return false;
}

void dropMessagesOf(HWND window) {
  int kept = 0;
  for (int i = 0; i < queueCount; ++i) {
    MSG m = queue[(queueHead + i) % kQueueSize];
    if (m.hwnd == window) continue;
    queue[(queueHead + kept) % kQueueSize] = m;
    ++kept;
  }
  queueCount = kept;
}

Uint32 windowFlags(const HWND__& w) {
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (!w.visible) flags |= SDL_WINDOW_HIDDEN;
  if (w.style & WS_POPUP) {
    flags |= SDL_WINDOW_BORDERLESS;
    if (displaySwitched) flags |= SDL_WINDOW_FULLSCREEN;
  } else if (w.style & WS_THICKFRAME) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  return flags;
}

SDL_Window* makeSdlWindow(const HWND__& w) {
  SDL_Window* sdl = SDL_CreateWindow(w.title, w.x, w.y, w.width, w.height, windowFlags(w));
  if (sdl != nullptr && (windowFlags(w) & SDL_WINDOW_FULLSCREEN)) {
    SDL_SetWindowDisplayMode(sdl, &switchedMode);
  }
  return sdl;
}

void setColourBits(const PIXELFORMATDESCRIPTOR& p) {
  int red = p.cRedBits, green = p.cGreenBits, blue = p.cBlueBits;
  if (red == 0 && green == 0 && blue == 0) {
    if (p.cColorBits <= 16 && p.cColorBits > 8) {
      red = 5;
      green = 6;
      blue = 5;
    } else if (p.cColorBits <= 8) {
      red = 3;
      green = 3;
      blue = 2;
    } else {
      red = green = blue = 8;
    }
  }
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, p.cAlphaBits);
}

void setAccumBits(const PIXELFORMATDESCRIPTOR& p, bool wanted) {
  int red = 0, green = 0, blue = 0, alpha = 0;
  if (wanted && p.cAccumBits != 0) {
    red = p.cAccumRedBits;
    green = p.cAccumGreenBits;
    blue = p.cAccumBlueBits;
    alpha = p.cAccumAlphaBits;
    if (red == 0 && green == 0 && blue == 0) red = green = blue = p.cAccumBits / 3;
  }
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, red);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, green);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, blue);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, alpha);
}

}  // namespace

// ---------------------------------------------------------------------------
// Windows.
HINSTANCE GetModuleHandleA(const char* moduleName) {
  return moduleName == nullptr ? &module : nullptr;
}

HICON LoadIconA(HINSTANCE instance, const char* name) {
  std::uintptr_t id = reinterpret_cast<std::uintptr_t>(name);
  if (instance != nullptr || id < 32512 || id > 32518) return nullptr;
  return &systemIcon;
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
  std::uintptr_t id = reinterpret_cast<std::uintptr_t>(name);
  if (instance != nullptr || id < 32512 || id > 32651) return nullptr;
  return &systemCursor;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
      windowClass->lpszClassName == nullptr ||
      std::strlen(windowClass->lpszClassName) >= sizeof classes[0].name ||
      findClass(windowClass->lpszClassName) != nullptr) {
    return 0;
  }
  for (int i = 0; i < kMaxClasses; ++i) {
    if (classes[i].used) continue;
    classes[i].used = true;
    std::strcpy(classes[i].name, windowClass->lpszClassName);
    classes[i].wc = *windowClass;
    classes[i].wc.lpszClassName = classes[i].name;
    classes[i].wc.lpszMenuName = nullptr;
    return static_cast<ATOM>(0xC000 + i);
  }
  return 0;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
  WindowClass* c = findClass(className);
  if (c == nullptr) return FALSE;
  for (const HWND__& w : windows) {
    if (w.used && w.proc == c->wc.lpfnWndProc) return FALSE;  // still in use
  }
  c->used = false;
  return TRUE;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD) {
  if (mode == nullptr) {
    if (displaySwitched) {
      for (HWND__& w : windows) {
        if (w.used && w.sdl != nullptr && (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_FULLSCREEN)) {
          SDL_SetWindowFullscreen(w.sdl, 0);
        }
      }
      displaySwitched = false;
    }
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (!ensureVideo()) return DISP_CHANGE_FAILED;
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    if ((mode->dmFields & DM_PELSWIDTH) && m.w != static_cast<int>(mode->dmPelsWidth)) continue;
    if ((mode->dmFields & DM_PELSHEIGHT) && m.h != static_cast<int>(mode->dmPelsHeight)) continue;
    if (mode->dmFields & DM_BITSPERPEL) {
      // 32 bits per pixel: 8 bits per colour stored in four bytes.
      bool fits = mode->dmBitsPerPel == 32
                      ? SDL_BYTESPERPIXEL(m.format) == 4 && SDL_BITSPERPIXEL(m.format) >= 24
                      : static_cast<DWORD>(SDL_BITSPERPIXEL(m.format)) == mode->dmBitsPerPel;
      if (!fits) continue;
    }
    switchedMode = m;
    displaySwitched = true;
    return DISP_CHANGE_SUCCESSFUL;
  }
  return DISP_CHANGE_BADMODE;
}

// The window system draws any frame outside the client area, so the outer
// rectangle that a window is asked for is its client rectangle.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect != nullptr ? TRUE : FALSE; }

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     HWND, HMENU, HINSTANCE, void*) {
  WindowClass* c = findClass(className);
  if (c == nullptr || width <= 0 || height <= 0 || !ensureVideo()) return nullptr;
  HWND w = nullptr;
  for (HWND__& candidate : windows) {
    if (!candidate.used) {
      w = &candidate;
      break;
    }
  }
  if (w == nullptr) return nullptr;
  std::memset(w, 0, sizeof *w);
  w->proc = c->wc.lpfnWndProc;
  w->style = style;
  w->exStyle = exStyle;
  w->x = x;
  w->y = y;
  w->width = width;
  w->height = height;
  SDL_strlcpy(w->title, title != nullptr ? title : "", sizeof w->title);
  w->dc.window = w;
  w->sdl = makeSdlWindow(*w);
  if (w->sdl == nullptr) {
    std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    return nullptr;
  }
  w->used = true;
  if (w->proc(w, WM_CREATE, 0, 0) == -1) {
    SDL_DestroyWindow(w->sdl);
    w->used = false;
    return nullptr;
  }
  return w;
}

BOOL DestroyWindow(HWND window) {
  HWND w = liveWindow(window);
  if (w == nullptr) return FALSE;
  w->proc(w, WM_DESTROY, 0, 0);
  for (HGLRC__& rc : contexts) {
    if (rc.used && rc.window == w) rc.window = nullptr;
  }
  for (IDirectInputDeviceA& d : devices) {
    if (d.used && d.window == w) d.window = nullptr;
  }
  if (focusWindow == w) focusWindow = nullptr;
  if (SDL_GL_GetCurrentWindow() == w->sdl) SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  w->used = false;
  dropMessagesOf(w);
  return TRUE;
}

BOOL ShowWindow(HWND window, std::int32_t command) {
  HWND w = liveWindow(window);
  if (w == nullptr) return FALSE;
  BOOL wasVisible = w->visible ? TRUE : FALSE;
  bool show = command != SW_HIDE;
  if (show == w->visible) return wasVisible;
  w->visible = show;
  if (show) {
    SDL_ShowWindow(w->sdl);
  } else {
    SDL_HideWindow(w->sdl);
  }
  w->proc(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  return wasVisible;
}

BOOL SetForegroundWindow(HWND window) {
  HWND w = liveWindow(window);
  if (w == nullptr) return FALSE;
  SDL_RaiseWindow(w->sdl);
  return TRUE;
}

HWND SetFocus(HWND window) {
  HWND previous = focusWindow;
  HWND w = liveWindow(window);
  if (w == nullptr) return nullptr;
  if (w->visible) {
    SDL_SetWindowInputFocus(w->sdl);
    // The window has the focus from here on, as it would at once on the
    // platform; the display's notice of it comes later, and any change
    // after it as an event.
    focusWindow = w;
  }
  return previous;
}

HDC GetDC(HWND window) {
  HWND w = liveWindow(window);
  return w != nullptr ? &w->dc : nullptr;
}

std::int32_t ReleaseDC(HWND window, HDC dc) {
  HWND w = liveWindow(window);
  return (w != nullptr && dc == &w->dc) ? 1 : 0;
}

std::int32_t ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
  if (dc == nullptr || liveWindow(dc->window) == nullptr || request == nullptr) return 0;
  if (request->nSize != sizeof(PIXELFORMATDESCRIPTOR) || request->nVersion != 1) return 0;
  if (!(request->dwFlags & PFD_SUPPORT_OPENGL) || !(request->dwFlags & PFD_DRAW_TO_WINDOW)) return 0;
  if (request->iPixelType != PFD_TYPE_RGBA) return 0;
  return 1;  // the one format: whatever the request asks for, as near as the display gives
}

// The window's surface takes the buffers of the request. The display fixes
// a window's visual when the window is made, so the hidden window is made
// anew with the request in force; what the display cannot give (an
// accumulation buffer, more than 8 stencil bits) is dropped, as a closest
// match would.
BOOL SetPixelFormat(HDC dc, std::int32_t format, const PIXELFORMATDESCRIPTOR* request) {
  if (dc == nullptr || request == nullptr || format != 1) return FALSE;
  HWND w = liveWindow(dc->window);
  if (w == nullptr || w->pixelFormatSet) return FALSE;
  SDL_GL_ResetAttributes();
  setColourBits(*request);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request->cDepthBits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (request->dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
  int stencil = request->cStencilBits > 8 ? 8 : request->cStencilBits;
  SDL_Window* sdl = nullptr;
  for (int attempt = 0; attempt < 3 && sdl == nullptr; ++attempt) {
    setAccumBits(*request, attempt == 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attempt < 2 ? stencil : 0);
    sdl = makeSdlWindow(*w);
  }
  if (sdl == nullptr) return FALSE;
  SDL_DestroyWindow(w->sdl);
  w->sdl = sdl;
  w->pixelFormatSet = true;
  return TRUE;
}

HGLRC wglCreateContext(HDC dc) {
  if (dc == nullptr) return nullptr;
  HWND w = liveWindow(dc->window);
  if (w == nullptr || !w->pixelFormatSet) return nullptr;
  HGLRC rc = nullptr;
  for (HGLRC__& candidate : contexts) {
    if (!candidate.used) {
      rc = &candidate;
      break;
    }
  }
  if (rc == nullptr) return nullptr;
  // Creating a context makes it current; the thread keeps what it had.
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_GLContext context = SDL_GL_CreateContext(w->sdl);
  if (context == nullptr) {
    std::fprintf(stderr, "SDL GL context: %s\n", SDL_GetError());
    return nullptr;
  }
  SDL_GL_MakeCurrent(previousWindow, previous);
  rc->used = true;
  rc->context = context;
  rc->window = w;
  return rc;
}

BOOL wglMakeCurrent(HDC dc, HGLRC rc) {
  if (rc == nullptr) {
    if (SDL_GL_GetCurrentContext() != nullptr) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    return TRUE;
  }
  if (dc == nullptr || !rc->used) return FALSE;
  HWND w = liveWindow(dc->window);
  if (w == nullptr || !w->pixelFormatSet) return FALSE;
  return SDL_GL_MakeCurrent(w->sdl, rc->context) == 0 ? TRUE : FALSE;
}

BOOL wglDeleteContext(HGLRC rc) {
  if (rc == nullptr || !rc->used) return FALSE;
  if (SDL_GL_GetCurrentContext() == rc->context) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
  SDL_GL_DeleteContext(rc->context);
  rc->used = false;
  rc->context = nullptr;
  rc->window = nullptr;
  return TRUE;
}

BOOL SwapBuffers(HDC dc) {
  if (dc == nullptr) return FALSE;
  HWND w = liveWindow(dc->window);
  if (w == nullptr) return FALSE;
  SDL_GL_SwapWindow(w->sdl);
  return TRUE;
}

std::int32_t MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
  HWND w = liveWindow(owner);
  const char* t = text != nullptr ? text : "";
  const char* c = caption != nullptr ? caption : "Error";
  if (SDL_ShowSimpleMessageBox(flags, c, t, w != nullptr ? w->sdl : nullptr) != 0) {
    // No box can be shown (no display): the text goes to the error stream.
    std::fprintf(stderr, "%s: %s\n", c, t);
    return 0;
  }
  return IDOK;
}

// ---------------------------------------------------------------------------
// Messages.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (msg == nullptr) return FALSE;
  pump();
  return takeMessage(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) return -1;
  for (;;) {
    pump();
    if (takeMessage(msg, window, filterMin, filterMax, true)) {
      return msg->message == WM_QUIT ? 0 : 1;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
      SDL_WaitEventTimeout(nullptr, 100);
    } else {
      SDL_Delay(10);
    }
  }
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  HWND w = liveWindow(msg->hwnd);
  if (w == nullptr) return 0;
  return w->proc(w, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && liveWindow(window) == nullptr) return FALSE;
  if (queueCount == kQueueSize) return FALSE;
  post(window, message, wParam, lParam);
  return TRUE;
}

void PostQuitMessage(std::int32_t exitCode) {
  post(nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<DWORD>(exitCode)), 0);
}

// ---------------------------------------------------------------------------
// Cursor.
BOOL GetCursorPos(POINT* point) {
  if (point == nullptr || !ensureVideo()) return FALSE;
  int x = 0, y = 0;
  SDL_Window* focus = SDL_GetMouseFocus();
  if (focus != nullptr) {
    // Over one of our windows: the position that the latest events gave,
    // which follows warps exactly.
    int wx = 0, wy = 0;
    SDL_GetMouseState(&x, &y);
    SDL_GetWindowPosition(focus, &wx, &wy);
    x += wx;
    y += wy;
  } else {
    SDL_GetGlobalMouseState(&x, &y);
  }
  point->x = x;
  point->y = y;
  return TRUE;
}

BOOL SetCursorPos(std::int32_t x, std::int32_t y) {
  if (!ensureVideo()) return FALSE;
  return SDL_WarpMouseGlobal(x, y) == 0 ? TRUE : FALSE;
}

std::int32_t ShowCursor(BOOL show) {
  cursorCount += show ? 1 : -1;
  if (ensureVideo()) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return cursorCount;
}

std::uint32_t timeGetTime() { return static_cast<std::uint32_t>(SDL_GetTicks()); }

// ---------------------------------------------------------------------------
// Input devices.
HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInputA** out, void* outer) {
  if (out == nullptr) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (instance == nullptr || outer != nullptr || version > 0x0700) return DIERR_INVALIDPARAM;
  for (IDirectInputA& candidate : inputs) {
    if (!candidate.used) {
      candidate.used = true;
      *out = &candidate;
      return DI_OK;
    }
  }
  return DIERR_OUTOFMEMORY;
}

HRESULT IDirectInput_CreateDevice(IDirectInputA* input, const GUID& which,
                                  IDirectInputDeviceA** out, void* outer) {
  if (out == nullptr) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (input == nullptr || !input->used || outer != nullptr) return DIERR_INVALIDPARAM;
  bool keyboard = which == GUID_SysKeyboard;
  if (!keyboard && !(which == GUID_SysMouse)) return DIERR_DEVICENOTREG;
  for (IDirectInputDeviceA& d : devices) {
    if (d.used) continue;
    std::memset(&d, 0, sizeof d);
    d.used = true;
    d.keyboard = keyboard;
    *out = &d;
    return DI_OK;
  }
  return DIERR_OUTOFMEMORY;
}

ULONG IDirectInput_Release(IDirectInputA* input) {
  if (input != nullptr) input->used = false;
  return 0;
}

HRESULT IDirectInputDevice_SetDataFormat(IDirectInputDeviceA* device, const DIDATAFORMAT* format) {
  if (device == nullptr || !device->used || format == nullptr) return DIERR_INVALIDPARAM;
  if (device->acquired) return DIERR_ACQUIRED;
  DWORD expected = device->keyboard ? c_dfDIKeyboard.dwDataSize : c_dfDIMouse.dwDataSize;
  if (format->dwDataSize != expected) return DIERR_INVALIDPARAM;
  device->formatSet = true;
  return DI_OK;
}

HRESULT IDirectInputDevice_SetCooperativeLevel(IDirectInputDeviceA* device, HWND window,
                                               DWORD flags) {
  if (device == nullptr || !device->used || liveWindow(window) == nullptr) return DIERR_INVALIDPARAM;
  bool exclusive = (flags & DISCL_EXCLUSIVE) != 0, nonexclusive = (flags & DISCL_NONEXCLUSIVE) != 0;
  bool foreground = (flags & DISCL_FOREGROUND) != 0, background = (flags & DISCL_BACKGROUND) != 0;
  if (exclusive == nonexclusive || foreground == background) return DIERR_INVALIDPARAM;
  device->window = window;
  device->cooperation = flags;
  return DI_OK;
}

HRESULT IDirectInputDevice_SetProperty(IDirectInputDeviceA* device, DIPROPID property,
                                       const DIPROPHEADER* header) {
  if (device == nullptr || !device->used || header == nullptr) return DIERR_INVALIDPARAM;
  if (property != DIPROP_BUFFERSIZE) return DIERR_INVALIDPARAM;
  if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
      header->dwObj != 0 || header->dwHow != DIPH_DEVICE) {
    return DIERR_INVALIDPARAM;
  }
  if (device->acquired) return DIERR_ACQUIRED;
  DWORD size = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
  if (size > static_cast<DWORD>(kMaxEvents)) return DIERR_INVALIDPARAM;
  device->bufferSize = size;
  return DI_OK;
}

HRESULT IDirectInputDevice_Acquire(IDirectInputDeviceA* device) {
  if (device == nullptr || !device->used || !device->formatSet) return DIERR_INVALIDPARAM;
  if (device->acquired) return DI_NOEFFECT;
  // A foreground device is its window's only while the window has the
  // keyboard focus. Asked for while another window has it, the device is
  // refused and its input stays lost: the next read reports the loss again.
  if (device->cooperation & DISCL_FOREGROUND) {
    pump();
    if (focusWindow == nullptr || focusWindow != device->window) {
      device->lost = true;
      return DIERR_NOTACQUIRED;
    }
  }
  device->acquired = true;
  device->lost = false;
  device->head = 0;
  device->count = 0;
  device->overflow = false;
  device->dx = device->dy = device->dz = 0;
  return DI_OK;
}

HRESULT IDirectInputDevice_Unacquire(IDirectInputDeviceA* device) {
  if (device == nullptr || !device->used) return DIERR_INVALIDPARAM;
  if (!device->acquired) return DI_NOEFFECT;
  device->acquired = false;
  return DI_OK;
}

HRESULT IDirectInputDevice_GetDeviceState(IDirectInputDeviceA* device, DWORD size, void* data) {
  if (device == nullptr || !device->used || data == nullptr) return DIERR_INVALIDPARAM;
  pump();
  if (!device->acquired) {
    if (device->lost) return DIERR_INPUTLOST;
    return DIERR_NOTACQUIRED;
  }
  BYTE* out = static_cast<BYTE*>(data);
  if (device->keyboard) {
    if (size != 256) return DIERR_INVALIDPARAM;
    std::memset(out, 0, 256);
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (const KeyPair& pair : keyPairs) {
      if (static_cast<int>(pair.sdl) < count && state[pair.sdl]) out[pair.dik] = 0x80;
    }
    return DI_OK;
  }
  if (size != 16) return DIERR_INVALIDPARAM;
  std::int32_t motion[3] = {device->dx, device->dy, device->dz};
  std::memcpy(out, motion, sizeof motion);
  std::memcpy(out + 12, device->buttons, 4);
  device->dx = device->dy = device->dz = 0;
  return DI_OK;
}

HRESULT IDirectInputDevice_GetDeviceData(IDirectInputDeviceA* device, DWORD objectSize,
                                         DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) {
  if (device == nullptr || !device->used || count == nullptr) return DIERR_INVALIDPARAM;
  if (objectSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
  pump();
  if (!device->acquired) {
    *count = 0;
    if (device->lost) {
      device->lost = false;  // reported once; later reads say not acquired
      return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
  }
  if (device->bufferSize == 0) {
    *count = 0;
    return DIERR_NOTBUFFERED;
  }
  DWORD taken = 0;
  while (taken < *count && static_cast<int>(taken) < device->count) {
    if (data != nullptr) data[taken] = device->buffer[(device->head + static_cast<int>(taken)) % kMaxEvents];
    ++taken;
  }
  *count = taken;
  if (!(flags & DIGDD_PEEK)) {
    device->head = (device->head + static_cast<int>(taken)) % kMaxEvents;
    device->count -= static_cast<int>(taken);
  }
  if (device->overflow) {
    if (!(flags & DIGDD_PEEK)) device->overflow = false;
    return DI_BUFFEROVERFLOW;
  }
  return DI_OK;
}

ULONG IDirectInputDevice_Release(IDirectInputDeviceA* device) {
  if (device != nullptr) {
    device->used = false;
    device->acquired = false;
  }
  return 0;
}

}  // namespace llhost
