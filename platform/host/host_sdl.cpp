// The platform stand-in over SDL2, for the real program: one window class,
// one window (an SDL window with an OpenGL surface, its client area at the
// given position; the window system draws any frame outside it) and its
// one rendering context. Every key, pointer, button, wheel, focus, repaint
// and close event of the window is one message in the queue, in the order
// the events came; text input is none. The keyboard device reads SDL's key
// state, the mouse device buffers SDL's motion, button and wheel events.
#include <SDL.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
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
  std::int32_t x, y, width, height;
  char title[256];
  bool pixelFormatSet;
  bool visible;
  HDC__ dc;
};
struct HGLRC__ {
  bool used;
  SDL_GLContext context;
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
};

namespace {

HINSTANCE__ module = {0};
HICON__ systemIcon = {32517};
HICON__ systemCursor = {32512};

struct WindowClass {
  bool used;
  char name[64];
  WNDPROC proc;
};
WindowClass windowClass;

HWND__ theWindow;
HGLRC__ theContext;
HWND focusWindow = nullptr;

IDirectInputA theInput;
// The keyboard device, then the mouse device.
IDirectInputDeviceA devices[2];
DWORD eventSequence = 0;

// The window's messages wait here for PeekMessageA/GetMessageA. Events are
// taken out of SDL's own queue only while there is room here for what one
// event can make (two wheel messages), so a program that does not keep up
// finds the rest still waiting there, in order, none dropped.
constexpr int kQueueSize = 1024;
constexpr int kMessagesPerEvent = 2;
MSG queue[kQueueSize];
int queueHead = 0;
int queueCount = 0;

// What the pointer messages report beside the event itself: the buttons
// and modifier keys held after the latest event that told them, and the
// pointer's screen position, which every message carries.
Uint32 buttonsHeld = 0;
Uint16 keysHeld = KMOD_NONE;
POINT pointerAt = {0, 0};

bool displaySwitched = false;
SDL_DisplayMode switchedMode;

std::int32_t cursorCount = 0;  // display count of ShowCursor; shown while >= 0

// Where SDL looks for the class of the X windows it makes.
constexpr const char* kX11Class = "SDL_VIDEO_X11_WMCLASS";

// Ctrl+C, `kill` and a closed terminal ask the program to end the way the
// window's close button does, while a window takes its messages: the
// handler only notes the signal, and the next look at the events turns it
// into WM_CLOSE for the window. While none does (no window, or an error box
// is up), the signal ends the process as if it were not caught.
//
// Both flags are lock-free atomics, signal-safe, and ordered across
// threads: the handler may run on any thread that does not block the
// signal. It notes the signal before it looks at the window flag, and
// whatever clears the flag looks for a noted signal after it, so one of
// the two always ends the process.
std::atomic<int> windowTakesMessages{0};
std::atomic<int> endRequested{0};  // the signal not yet turned into WM_CLOSE, or 0
static_assert(std::atomic<int>::is_always_lock_free, "signal-safe flags");

// Ends the process by the signal's default action.
void endBySignal(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

extern "C" void onEndSignal(int sig) {
  endRequested.store(sig);
  // In the handler the signal is blocked: raised again, it ends the
  // process as soon as the handler returns.
  if (windowTakesMessages.load() == 0) endBySignal(sig);
}

// From here on no window takes the end request: one that came and waits
// ends the process now.
void stopTakingEndRequests() {
  windowTakesMessages.store(0);
  const int sig = endRequested.load();
  if (sig != 0) endBySignal(sig);
}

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
  return windowClass.used ? windowClass.name : nullptr;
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
  return (window == &theWindow && theWindow.used) ? window : nullptr;
}

HWND windowOfSdl(Uint32 id) {
  if (theWindow.used && theWindow.sdl != nullptr && SDL_GetWindowID(theWindow.sdl) == id) {
    return &theWindow;
  }
  return nullptr;
}

WindowClass* findClass(const char* name) {
  if (name == nullptr || !windowClass.used) return nullptr;
  return SDL_strcasecmp(windowClass.name, name) == 0 ? &windowClass : nullptr;
}

bool queueHasRoom() { return queueCount + kMessagesPerEvent <= kQueueSize; }

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Uint32 time) {
  MSG& m = queue[(queueHead + queueCount) % kQueueSize];
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = time;
  m.pt = pointerAt;
  ++queueCount;
}

// Keyboard scan codes: the index of a key's byte in the 256-byte keyboard
// state (standard PC keyboard, set 1; extended keys have bit 0x80 set).
enum : BYTE {
  DIK_ESCAPE = 0x01, DIK_1 = 0x02, DIK_2 = 0x03, DIK_3 = 0x04, DIK_4 = 0x05, DIK_5 = 0x06,
  DIK_6 = 0x07, DIK_7 = 0x08, DIK_8 = 0x09, DIK_9 = 0x0A, DIK_0 = 0x0B, DIK_MINUS = 0x0C,
  DIK_EQUALS = 0x0D, DIK_BACK = 0x0E, DIK_TAB = 0x0F,
  DIK_Q = 0x10, DIK_W = 0x11, DIK_E = 0x12, DIK_R = 0x13, DIK_T = 0x14, DIK_Y = 0x15,
  DIK_U = 0x16, DIK_I = 0x17, DIK_O = 0x18, DIK_P = 0x19, DIK_LBRACKET = 0x1A,
  DIK_RBRACKET = 0x1B, DIK_RETURN = 0x1C, DIK_LCONTROL = 0x1D,
  DIK_A = 0x1E, DIK_S = 0x1F, DIK_D = 0x20, DIK_F = 0x21, DIK_G = 0x22, DIK_H = 0x23,
  DIK_J = 0x24, DIK_K = 0x25, DIK_L = 0x26, DIK_SEMICOLON = 0x27, DIK_APOSTROPHE = 0x28,
  DIK_GRAVE = 0x29, DIK_LSHIFT = 0x2A, DIK_BACKSLASH = 0x2B,
  DIK_Z = 0x2C, DIK_X = 0x2D, DIK_C = 0x2E, DIK_V = 0x2F, DIK_B = 0x30, DIK_N = 0x31,
  DIK_M = 0x32, DIK_COMMA = 0x33, DIK_PERIOD = 0x34, DIK_SLASH = 0x35, DIK_RSHIFT = 0x36,
  DIK_MULTIPLY = 0x37, DIK_LMENU = 0x38, DIK_SPACE = 0x39, DIK_CAPITAL = 0x3A,
  DIK_F1 = 0x3B, DIK_F2 = 0x3C, DIK_F3 = 0x3D, DIK_F4 = 0x3E, DIK_F5 = 0x3F, DIK_F6 = 0x40,
  DIK_F7 = 0x41, DIK_F8 = 0x42, DIK_F9 = 0x43, DIK_F10 = 0x44, DIK_NUMLOCK = 0x45,
  DIK_SCROLL = 0x46, DIK_NUMPAD7 = 0x47, DIK_NUMPAD8 = 0x48, DIK_NUMPAD9 = 0x49,
  DIK_SUBTRACT = 0x4A, DIK_NUMPAD4 = 0x4B, DIK_NUMPAD5 = 0x4C, DIK_NUMPAD6 = 0x4D,
  DIK_ADD = 0x4E, DIK_NUMPAD1 = 0x4F, DIK_NUMPAD2 = 0x50, DIK_NUMPAD3 = 0x51,
  DIK_NUMPAD0 = 0x52, DIK_DECIMAL = 0x53, DIK_OEM_102 = 0x56, DIK_F11 = 0x57, DIK_F12 = 0x58,
  DIK_F13 = 0x64, DIK_F14 = 0x65, DIK_F15 = 0x66, DIK_KANA = 0x70, DIK_ABNT_C1 = 0x73,
  DIK_CONVERT = 0x79, DIK_NOCONVERT = 0x7B, DIK_YEN = 0x7D, DIK_NUMPADEQUALS = 0x8D,
  DIK_PREVTRACK = 0x90, DIK_NEXTTRACK = 0x99, DIK_NUMPADENTER = 0x9C, DIK_RCONTROL = 0x9D,
  DIK_MUTE = 0xA0, DIK_CALCULATOR = 0xA1, DIK_PLAYPAUSE = 0xA2, DIK_MEDIASTOP = 0xA4,
  DIK_VOLUMEDOWN = 0xAE, DIK_VOLUMEUP = 0xB0, DIK_WEBHOME = 0xB2, DIK_NUMPADCOMMA = 0xB3,
  DIK_DIVIDE = 0xB5, DIK_SYSRQ = 0xB7, DIK_RMENU = 0xB8, DIK_PAUSE = 0xC5, DIK_HOME = 0xC7,
  DIK_UP = 0xC8, DIK_PRIOR = 0xC9, DIK_LEFT = 0xCB, DIK_RIGHT = 0xCD, DIK_END = 0xCF,
  DIK_DOWN = 0xD0, DIK_NEXT = 0xD1, DIK_INSERT = 0xD2, DIK_DELETE = 0xD3, DIK_LWIN = 0xDB,
  DIK_RWIN = 0xDC, DIK_APPS = 0xDD, DIK_POWER = 0xDE, DIK_SLEEP = 0xDF, DIK_WAKE = 0xE3,
  DIK_WEBSEARCH = 0xE5, DIK_WEBFAVORITES = 0xE6, DIK_WEBREFRESH = 0xE7, DIK_WEBSTOP = 0xE8,
  DIK_WEBFORWARD = 0xE9, DIK_WEBBACK = 0xEA, DIK_MYCOMPUTER = 0xEB, DIK_MAIL = 0xEC,
  DIK_MEDIASELECT = 0xED
};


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

// One event into the mouse device's buffer, while it is acquired.
void bufferMouseEvent(DWORD offset, DWORD data, Uint32 time) {
  ++eventSequence;
  IDirectInputDeviceA& d = devices[1];
  if (!d.used || !d.acquired || d.bufferSize == 0) return;
  if (d.count == static_cast<int>(d.bufferSize)) {
    d.overflow = true;  // the newest events are lost
    return;
  }
  DIDEVICEOBJECTDATA& e = d.buffer[(d.head + d.count) % kMaxEvents];
  e.dwOfs = offset;
  e.dwData = data;
  e.dwTimeStamp = time;
  e.dwSequence = eventSequence;
  ++d.count;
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

// The mouse buttons by SDL button: the mouse device's button (its state
// has four; -1 for none) and the window's messages.
struct ButtonPair {
  Uint8 sdl;
  int device;
  UINT down;
  UINT up;
  WPARAM which;  // an X button's number, for the high 16 bits of wParam
};
const ButtonPair buttonPairs[] = {
    {SDL_BUTTON_LEFT, 0, WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
    {SDL_BUTTON_RIGHT, 1, WM_RBUTTONDOWN, WM_RBUTTONUP, 0},
    {SDL_BUTTON_MIDDLE, 2, WM_MBUTTONDOWN, WM_MBUTTONUP, 0},
    {SDL_BUTTON_X1, 3, WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON1},
    {SDL_BUTTON_X2, -1, WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON2},
};

// The pair of an SDL button; null for a button with no message.
const ButtonPair* buttonOf(Uint8 sdlButton) {
  for (const ButtonPair& pair : buttonPairs) {
    if (pair.sdl == sdlButton) return &pair;
  }
  return nullptr;
}

// The scan code of an SDL key as the keyboard state indexes it; 0 for a key
// a standard PC keyboard does not have.
BYTE scanCodeOf(SDL_Scancode key) {
  for (const KeyPair& pair : keyPairs) {
    if (pair.sdl == key) return pair.dik;
  }
  return 0;
}

// A key going down or up. A key held down repeats its down message with the
// key-already-down bit. The scan code in lParam names the key; wParam, where
// the platform puts a layout's virtual-key code, stays 0: nothing here
// reads it.
void postKey(HWND window, const SDL_KeyboardEvent& k) {
  keysHeld = k.keysym.mod;
  const bool down = k.type == SDL_KEYDOWN;
  const bool alt = (k.keysym.mod & KMOD_ALT) != 0 || k.keysym.scancode == SDL_SCANCODE_LALT ||
                   k.keysym.scancode == SDL_SCANCODE_RALT;
  const bool system = alt || k.keysym.scancode == SDL_SCANCODE_F10;
  const BYTE scan = scanCodeOf(k.keysym.scancode);
  DWORD bits = 1 | (static_cast<DWORD>(scan & 0x7F) << 16);
  if (scan & 0x80) bits |= 1u << 24;
  if (alt) bits |= 1u << 29;
  if (!down || k.repeat) bits |= 1u << 30;
  if (!down) bits |= 1u << 31;
  const UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  post(window, message, 0, static_cast<LPARAM>(static_cast<std::int32_t>(bits)), k.timestamp);
}

// The buttons and modifier keys held, as a pointer message's wParam.
WPARAM pointerKeys() {
  WPARAM keys = 0;
  if (buttonsHeld & SDL_BUTTON_LMASK) keys |= MK_LBUTTON;
  if (buttonsHeld & SDL_BUTTON_RMASK) keys |= MK_RBUTTON;
  if (buttonsHeld & SDL_BUTTON_MMASK) keys |= MK_MBUTTON;
  if (buttonsHeld & SDL_BUTTON_X1MASK) keys |= MK_XBUTTON1;
  if (buttonsHeld & SDL_BUTTON_X2MASK) keys |= MK_XBUTTON2;
  if (keysHeld & KMOD_SHIFT) keys |= MK_SHIFT;
  if (keysHeld & KMOD_CTRL) keys |= MK_CONTROL;
  return keys;
}

// Two signed 16-bit coordinates in one lParam, x low.
LPARAM pointParam(std::int32_t x, std::int32_t y) {
  const DWORD packed = static_cast<DWORD>(static_cast<WORD>(x)) |
                       (static_cast<DWORD>(static_cast<WORD>(y)) << 16);
  return static_cast<LPARAM>(static_cast<std::int32_t>(packed));
}

// The pointer at client point (x, y) of the window, on the screen.
void notePointer(HWND window, std::int32_t x, std::int32_t y) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window->sdl, &wx, &wy);
  pointerAt.x = wx + x;
  pointerAt.y = wy + y;
}

// A button going down or up; `pair` is its pair, null for a button with no
// message.
void postButton(HWND window, const SDL_MouseButtonEvent& b, const ButtonPair* pair) {
  const bool down = b.type == SDL_MOUSEBUTTONDOWN;
  if (down) {
    buttonsHeld |= SDL_BUTTON(b.button);
  } else {
    buttonsHeld &= ~static_cast<Uint32>(SDL_BUTTON(b.button));
  }
  notePointer(window, b.x, b.y);
  if (pair == nullptr) return;
  post(window, down ? pair->down : pair->up, pointerKeys() | (pair->which << 16),
       pointParam(b.x, b.y), b.timestamp);
}

// A wheel's turn of `notches`, WHEEL_DELTA a notch: the vertical wheel is
// positive away from the user, the horizontal one to the right.
std::int32_t wheelTurn(const SDL_MouseWheelEvent& w, std::int32_t notches) {
  return (w.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches) * WHEEL_DELTA;
}

// One message for each wheel that turned.
void postWheel(HWND window, const SDL_MouseWheelEvent& w) {
  const std::int32_t turns[2] = {wheelTurn(w, w.y), wheelTurn(w, w.x)};
  const UINT messages[2] = {WM_MOUSEWHEEL, WM_MOUSEHWHEEL};
  for (int i = 0; i < 2; ++i) {
    if (turns[i] == 0) continue;
    const WPARAM turn = static_cast<WORD>(turns[i]);
    post(window, messages[i], pointerKeys() | (turn << 16), pointParam(pointerAt.x, pointerAt.y),
         w.timestamp);
  }
}

// One SDL event: the window's message for it, and what the mouse device and
// the focus follow.
void translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      HWND window = windowOfSdl(e.window.windowID);
      if (window == nullptr) return;
      const Uint32 time = e.window.timestamp;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: post(window, WM_CLOSE, 0, 0, time); break;
        case SDL_WINDOWEVENT_EXPOSED: post(window, WM_PAINT, 0, 0, time); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          focusWindow = window;
          post(window, WM_SETFOCUS, 0, 0, time);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (focusWindow == window) focusWindow = nullptr;
          focusLost(window);
          post(window, WM_KILLFOCUS, 0, 0, time);
          break;
        default: break;
      }
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND window = windowOfSdl(e.key.windowID);
      if (window != nullptr) postKey(window, e.key);
      return;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.xrel != 0) bufferMouseEvent(DIMOFS_X, static_cast<DWORD>(e.motion.xrel), e.motion.timestamp);
      if (e.motion.yrel != 0) bufferMouseEvent(DIMOFS_Y, static_cast<DWORD>(e.motion.yrel), e.motion.timestamp);
      HWND window = windowOfSdl(e.motion.windowID);
      if (window == nullptr) return;
      buttonsHeld = e.motion.state;
      notePointer(window, e.motion.x, e.motion.y);
      post(window, WM_MOUSEMOVE, pointerKeys(), pointParam(e.motion.x, e.motion.y), e.motion.timestamp);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      const ButtonPair* pair = buttonOf(e.button.button);
      if (pair != nullptr && pair->device >= 0) {
        bufferMouseEvent(DIMOFS_BUTTON0 + static_cast<DWORD>(pair->device), down ? 0x80 : 0,
                         e.button.timestamp);
      }
      HWND window = windowOfSdl(e.button.windowID);
      if (window != nullptr) postButton(window, e.button, pair);
      return;
    }
    case SDL_MOUSEWHEEL: {
      const std::int32_t amount = wheelTurn(e.wheel, e.wheel.y);
      if (amount != 0) bufferMouseEvent(DIMOFS_Z, static_cast<DWORD>(amount), e.wheel.timestamp);
      HWND window = windowOfSdl(e.wheel.windowID);
      if (window != nullptr) postWheel(window, e.wheel);
      return;
    }
    default:
      // Text input is no message; the end-of-session request follows a
      // window close, which WM_CLOSE covers.
      return;
  }
}

// Takes SDL's events into the queue while it has room for them.
void pump() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event e;
  while (queueHasRoom() && SDL_PollEvent(&e)) translate(e);
  // A request to end waits for room.
  if (theWindow.used && queueHasRoom() && endRequested.exchange(0) != 0) {
    post(&theWindow, WM_CLOSE, 0, 0, SDL_GetTicks());
  }
}

// Takes the oldest queued message.
bool takeMessage(MSG* msg) {
  if (queueCount == 0) return false;
  *msg = queue[queueHead];
  queueHead = (queueHead + 1) % kQueueSize;
  --queueCount;
  return true;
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

// The layer asks for colour and accumulation bits as totals, without sizes
// per channel: a third of each total goes to red, green and blue.
void setColourBits(const PIXELFORMATDESCRIPTOR& p) {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, p.cColorBits / 3);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, p.cColorBits / 3);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, p.cColorBits / 3);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, p.cAlphaBits);
}

void setAccumBits(const PIXELFORMATDESCRIPTOR& p, bool wanted) {
  int bits = wanted ? p.cAccumBits / 3 : 0;
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, bits);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, bits);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, bits);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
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

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr ||
      std::strlen(wc->lpszClassName) >= sizeof windowClass.name || windowClass.used) {
    return 0;
  }
  windowClass.used = true;
  std::strcpy(windowClass.name, wc->lpszClassName);
  windowClass.proc = wc->lpfnWndProc;
  return 0xC000;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
  WindowClass* c = findClass(className);
  if (c == nullptr || theWindow.used) return FALSE;  // a window of the class still stands
  c->used = false;
  return TRUE;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD) {
  if (mode == nullptr) {
    if (displaySwitched) {
      if (theWindow.used && theWindow.sdl != nullptr &&
          (SDL_GetWindowFlags(theWindow.sdl) & SDL_WINDOW_FULLSCREEN)) {
        SDL_SetWindowFullscreen(theWindow.sdl, 0);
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

HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD style,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     HWND, HMENU, HINSTANCE, void*) {
  WindowClass* c = findClass(className);
  if (c == nullptr || width <= 0 || height <= 0 || !ensureVideo()) return nullptr;
  HWND w = &theWindow;
  if (w->used) return nullptr;  // the program has one window
  std::memset(w, 0, sizeof *w);
  w->proc = c->proc;
  w->style = style;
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
  windowTakesMessages.store(1);
  if (w->proc(w, WM_CREATE, 0, 0) == -1) {
    stopTakingEndRequests();
    SDL_DestroyWindow(w->sdl);
    w->used = false;
    return nullptr;
  }
  return w;
}

BOOL DestroyWindow(HWND window) {
  HWND w = liveWindow(window);
  if (w == nullptr) return FALSE;
  stopTakingEndRequests();
  for (IDirectInputDeviceA& d : devices) {
    if (d.used && d.window == w) d.window = nullptr;
  }
  if (focusWindow == w) focusWindow = nullptr;
  if (SDL_GL_GetCurrentWindow() == w->sdl) SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  w->used = false;
  queueHead = queueCount = 0;  // its messages go with it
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
  HGLRC rc = &theContext;
  if (rc->used) return nullptr;  // one context, for the one window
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
  return TRUE;
}

BOOL SwapBuffers(HDC dc) {
  if (dc == nullptr) return FALSE;
  HWND w = liveWindow(dc->window);
  if (w == nullptr) return FALSE;
  SDL_GL_SwapWindow(w->sdl);
  return TRUE;
}

// A box with an OK button (the one type the layer asks for). While it is
// up nothing takes the window's messages, so an end signal ends the
// process.
std::int32_t MessageBoxA(HWND owner, const char* text, const char* caption, UINT) {
  HWND w = liveWindow(owner);
  const char* t = text != nullptr ? text : "";
  const char* c = caption != nullptr ? caption : "Error";
  stopTakingEndRequests();
  std::int32_t answer = IDOK;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, c, t, w != nullptr ? w->sdl : nullptr) != 0) {
    // No box can be shown (no display): the text goes to the error stream.
    std::fprintf(stderr, "%s: %s\n", c, t);
    answer = 0;
  }
  if (theWindow.used) windowTakesMessages.store(1);
  return answer;
}

// ---------------------------------------------------------------------------
// Messages.
// The default processing of the messages this window gets: the window
// procedure answers WM_CREATE and WM_CLOSE itself, and nothing else needs
// an answer or an action here (no menu, no system keys; a repaint needs no
// validating, since each exposure is one message and no more follow).
LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The layer drains the whole queue (no window filter, no message range) and
// takes every message out of it.
BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT) {
  if (msg == nullptr) return FALSE;
  pump();
  return takeMessage(msg) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
  if (msg == nullptr) return -1;
  for (;;) {
    pump();
    if (takeMessage(msg)) {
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
  if (theInput.used) return DIERR_GENERIC;  // one input object, for the one window
  theInput.used = true;
  *out = &theInput;
  return DI_OK;
}

HRESULT IDirectInput_CreateDevice(IDirectInputA* input, const GUID& which,
                                  IDirectInputDeviceA** out, void* outer) {
  if (out == nullptr) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (input == nullptr || !input->used || outer != nullptr) return DIERR_INVALIDPARAM;
  bool keyboard = which == GUID_SysKeyboard;
  if (!keyboard && !(which == GUID_SysMouse)) return DIERR_INVALIDPARAM;
  IDirectInputDeviceA& d = devices[keyboard ? 0 : 1];
  if (d.used) return DIERR_GENERIC;  // one device of each kind
  std::memset(&d, 0, sizeof d);
  d.used = true;
  d.keyboard = keyboard;
  *out = &d;
  return DI_OK;
}

ULONG IDirectInput_Release(IDirectInputA* input) {
  if (input != nullptr) input->used = false;
  return 0;
}

HRESULT IDirectInputDevice_SetDataFormat(IDirectInputDeviceA* device, const DIDATAFORMAT* format) {
  if (device == nullptr || !device->used || format == nullptr) return DIERR_INVALIDPARAM;
  DWORD expected = device->keyboard ? c_dfDIKeyboard.dwDataSize : c_dfDIMouse.dwDataSize;
  if (format->dwDataSize != expected) return DIERR_INVALIDPARAM;
  device->formatSet = true;
  return DI_OK;
}

HRESULT IDirectInputDevice_SetCooperativeLevel(IDirectInputDeviceA* device, HWND window,
                                               DWORD flags) {
  if (device == nullptr || !device->used || liveWindow(window) == nullptr) return DIERR_INVALIDPARAM;
  bool foreground = (flags & DISCL_FOREGROUND) != 0, background = (flags & DISCL_BACKGROUND) != 0;
  if (!(flags & DISCL_NONEXCLUSIVE) || foreground == background) return DIERR_INVALIDPARAM;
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
  // The layer reads the keyboard's state; the mouse it reads by its events.
  if (!device->keyboard || size != 256) return DIERR_INVALIDPARAM;
  BYTE* out = static_cast<BYTE*>(data);
  std::memset(out, 0, 256);
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (const KeyPair& pair : keyPairs) {
    if (static_cast<int>(pair.sdl) < count && state[pair.sdl]) out[pair.dik] = 0x80;
  }
  return DI_OK;
}

HRESULT IDirectInputDevice_GetDeviceData(IDirectInputDeviceA* device, DWORD objectSize,
                                         DIDEVICEOBJECTDATA* data, DWORD* count, DWORD) {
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
  DWORD taken = 0;
  while (taken < *count && static_cast<int>(taken) < device->count) {
    if (data != nullptr) data[taken] = device->buffer[(device->head + static_cast<int>(taken)) % kMaxEvents];
    ++taken;
  }
  *count = taken;
  device->head = (device->head + static_cast<int>(taken)) % kMaxEvents;
  device->count -= static_cast<int>(taken);
  if (device->overflow) {
    device->overflow = false;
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
