// The scripted platform stand-in, for tests: every call is recorded, any
// single call can be made to fail, and messages, mouse events, the key state,
// the cursor and the clock are whatever the test sets.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/scripted.h"

namespace llhost {

// ---------------------------------------------------------------------------
// Records behind the handles.
struct HINSTANCE__ {
  int unused;
};
struct HICON__ {
  const char* name;
};
struct HDC__ {
  int number;
  HWND__* window;
};
struct HWND__ {
  int number;
  bool alive;
  bool visible;
  WNDPROC proc;
  // Each window embeds its device context, so GetDC hands out a pointer into the window record and
  // dc N always belongs to wnd N; the dc's window field points back to its owner.
  HDC__ dc;
};
struct HGLRC__ {
  int number;
  bool alive;
};
struct IDirectInputA {
  int number;
  bool alive;
};
struct IDirectInputDeviceA {
  std::string name;
  bool keyboard;
  bool alive;
  // Set by Acquire and cleared by Unacquire, Release or a DIERR_INPUTLOST mouse entry;
  // GetDeviceState and GetDeviceData refuse with DIERR_NOTACQUIRED while it is false.
  bool acquired;
};

namespace {

// The clock lives outside State, so reset() leaves it alone; timeGetTime returns clockNow and then
// adds clockStep, and clockReadCount counts those reads until setClock zeroes it.
std::uint32_t clockNow = 0;
std::uint32_t clockStep = 0;
unsigned long clockReadCount = 0;

HINSTANCE__ module = {0};
HICON__ systemIcon = {"icon"};
HICON__ systemCursor = {"cursor"};

struct Failure {
  std::string name;
  // Decremented on every call of the named function; the call that brings it to zero fails, so 1
  // means the next call and 3 the third from now.
  int countdown;
  // When false the failing call returns its function's ordinary failure value; when true, result
  // replaces it.
  bool hasResult;
  std::int64_t result;
};

struct MouseEntry {
  // A non-DI_OK result ends the GetDeviceData read that reaches this entry and is returned from
  // it; withEvent decides whether the entry still delivers one event first.
  HRESULT result;
  bool withEvent;
  DWORD offset;
  DWORD data;
  // When set, taking this entry moves the scripted cursor to `cursor`, so a test can pair a mouse
  // event with the position GetCursorPos reports afterwards.
  bool moveCursor;
  POINT cursor;
};

struct WindowClass {
  std::string name;
  WNDPROC proc;
};

// Everything a test can reset. Windows, contexts and devices are kept until
// reset so that their handles stay valid to look at.
struct State {
  std::vector<std::string> calls;
  std::vector<Failure> failures;
  std::vector<WindowClass> classes;
  // Deques, because push_back never moves existing elements: the HWND, HGLRC and device pointers
  // handed to callers stay valid while later ones are created.
  std::deque<HWND__> windows;
  std::deque<HGLRC__> contexts;
  std::deque<IDirectInputA> inputs;
  std::deque<IDirectInputDeviceA> devices;
  HGLRC current = nullptr;
  bool displaySwitched = false;
  PIXELFORMATDESCRIPTOR pixelFormat = {};
  DEVMODEA displayMode = {};
  WNDCLASSA windowClass = {};
  std::vector<script::MessageBox> boxes;
  std::deque<MSG> queue;
  // Messages held back until GetMessageA finds the main queue empty; PeekMessageA never sees them.
  std::deque<MSG> lateQueue;
  std::vector<MSG> dispatched;
  std::deque<MouseEntry> mouse;
  BYTE keys[256] = {};
  POINT cursor = {0, 0};
  std::int32_t cursorCount = 0;
  LRESULT defResult = 0;
};

State& state() {
  // Allocated once and never deleted, so the state is not destroyed at program exit and reset()
  // can rebuild it in place at the same address.
  static State* s = new State();
  return *s;
}

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  // Formatted into a fixed 512-byte buffer; vsnprintf truncates longer lines rather than
  // overrunning it.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  state().calls.emplace_back(line);
}

// True when this call of `name` is to fail; `result` then holds the result
// the test asked for, if any.
bool failing(const char* name, std::int64_t* result = nullptr) {
  // Every pending entry for `name` ticks down on each call, not just the first. If two reach zero
  // together both are removed and the call fails once, with the first entry's result. Example:
  // failCall("GetDC", 2) lets the first GetDC through (2 to 1) and fails the second (1 to 0).
  std::vector<Failure>& failures = state().failures;
  bool fail = false;
  for (size_t i = 0; i < failures.size();) {
    if (failures[i].name == name && --failures[i].countdown == 0) {
      if (!fail) {
        fail = true;
        if (result != nullptr && failures[i].hasResult) *result = failures[i].result;
      }
      failures.erase(failures.begin() + static_cast<long>(i));
      // No ++i here: erase has shifted the next entry into slot i.
      continue;
    }
    ++i;
  }
  return fail;
}

std::string nameOf(HINSTANCE h) { return h == nullptr ? "0" : h == &module ? "inst" : "?inst"; }
// Handles print as their creation numbers (wnd1, dc1, rc2) so recorded call lines can be compared
// as plain strings; a null handle prints as 0.
std::string nameOf(HWND h) { return h == nullptr ? "0" : "wnd" + std::to_string(h->number); }
std::string nameOf(HDC h) { return h == nullptr ? "0" : "dc" + std::to_string(h->number); }
std::string nameOf(HGLRC h) { return h == nullptr ? "0" : "rc" + std::to_string(h->number); }
std::string nameOf(IDirectInputA* h) { return h == nullptr ? "0" : "di" + std::to_string(h->number); }
std::string nameOf(IDirectInputDeviceA* h) { return h == nullptr ? "0" : h->name; }
std::string textOf(const char* s) {
  if (s == nullptr) return "0";
  std::uintptr_t value = reinterpret_cast<std::uintptr_t>(s);
  if (value < 0x10000) return std::to_string(value);  // a resource number
  return std::string("\"") + s + "\"";
}

// Compares addresses against the windows this file created, so a destroyed window or a pointer it
// never made yields null without being read.
HWND liveWindow(HWND window) {
  for (HWND__& w : state().windows) {
    if (&w == window && w.alive) return window;
  }
  return nullptr;
}

const WindowClass* findClass(const char* name) {
  if (name == nullptr) return nullptr;
  for (const WindowClass& c : state().classes) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Windows.
HINSTANCE GetModuleHandleA(const char* moduleName) {
  record("GetModuleHandleA(%s)", textOf(moduleName).c_str());
  if (failing("GetModuleHandleA")) return nullptr;
  return &module;
}

HICON LoadIconA(HINSTANCE instance, const char* name) {
  record("LoadIconA(%s, %s)", nameOf(instance).c_str(), textOf(name).c_str());
  if (failing("LoadIconA")) return nullptr;
  return &systemIcon;
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
  record("LoadCursorA(%s, %s)", nameOf(instance).c_str(), textOf(name).c_str());
  if (failing("LoadCursorA")) return nullptr;
  return &systemCursor;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  record("RegisterClassA(%s)", windowClass != nullptr ? textOf(windowClass->lpszClassName).c_str() : "0");
  if (windowClass == nullptr) return 0;
  // Saved before any failure or duplicate check, so lastWindowClass shows what was asked for even
  // when registration is refused.
  state().windowClass = *windowClass;
  if (failing("RegisterClassA")) return 0;
  if (findClass(windowClass->lpszClassName) != nullptr || windowClass->lpszClassName == nullptr) return 0;
  state().classes.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc});
  // Atoms follow the number of registered classes: the first class gets 0xC001, the second 0xC002.
  return static_cast<ATOM>(0xC000 + state().classes.size());
}

BOOL UnregisterClassA(const char* className, HINSTANCE instance) {
  record("UnregisterClassA(%s, %s)", textOf(className).c_str(), nameOf(instance).c_str());
  if (failing("UnregisterClassA")) return FALSE;
  std::vector<WindowClass>& classes = state().classes;
  for (size_t i = 0; i < classes.size(); ++i) {
    // Only the name matters; the instance argument is recorded but not compared.
    if (className != nullptr && classes[i].name == className) {
      classes.erase(classes.begin() + static_cast<long>(i));
      return TRUE;
    }
  }
  return FALSE;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  if (mode == nullptr) {
    record("ChangeDisplaySettingsA(0, 0x%x)", flags);
  } else {
    record("ChangeDisplaySettingsA(%ux%ux%u, 0x%x)", mode->dmPelsWidth, mode->dmPelsHeight,
           mode->dmBitsPerPel, flags);
    state().displayMode = *mode;
  }
  // An injected failure returns DISP_CHANGE_FAILED unless failCallWith gave another code; a failed
  // switch leaves displaySwitched as it was.
  std::int64_t result = DISP_CHANGE_FAILED;
  if (failing("ChangeDisplaySettingsA", &result)) return static_cast<LONG>(result);
  // Success with a null mode clears the flag and with any mode sets it, whatever the flags.
  state().displaySwitched = mode != nullptr;
  return DISP_CHANGE_SUCCESSFUL;
}

// A framed window's outer rectangle reaches 8 pixels past the client area
// on the left, right and bottom and 31 above it (frame and caption); a
// popup has no frame.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
  record("AdjustWindowRectEx(%d, %d, %d, %d, 0x%x, %d, 0x%x)", rect ? rect->left : 0,
         rect ? rect->top : 0, rect ? rect->right : 0, rect ? rect->bottom : 0, style, menu, exStyle);
  if (failing("AdjustWindowRectEx") || rect == nullptr) return FALSE;
  if (style & WS_THICKFRAME) {
    rect->left -= 8;
    rect->right += 8;
    rect->bottom += 8;
    // WS_CAPTION spans two style bits, so both must be present for the 31-pixel top. Example:
    // client 0,0,640,480 with WS_THICKFRAME and WS_CAPTION becomes -8,-31,648,488; without
    // WS_THICKFRAME the rectangle is left unchanged.
    rect->top -= (style & WS_CAPTION) == WS_CAPTION ? 31 : 8;
  }
  return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  record("CreateWindowExA(0x%x, %s, %s, 0x%x, %d, %d, %d, %d, %s, %s, %s, %s)", exStyle,
         textOf(className).c_str(), textOf(title).c_str(), style, x, y, width, height,
         nameOf(parent).c_str(), menu == nullptr ? "0" : "menu", nameOf(instance).c_str(),
         param == nullptr ? "0" : "param");
  const WindowClass* c = findClass(className);
  // The call is recorded before the class lookup, so refused creations still appear in calls().
  if (failing("CreateWindowExA") || c == nullptr) return nullptr;
  State& s = state();
  s.windows.push_back(HWND__{});
  HWND w = &s.windows.back();
  // Numbers count every window record made since the last reset, dead ones included, so a window
  // refused in WM_CREATE still uses up its number.
  w->number = static_cast<int>(s.windows.size());
  w->alive = true;
  w->visible = false;
  w->proc = c->proc;
  w->dc.number = w->number;
  w->dc.window = w;
  // The class procedure gets WM_CREATE before the handle is returned; -1 refuses creation, leaving
  // a dead record behind and returning null.
  if (w->proc(w, WM_CREATE, 0, 0) == -1) {
    w->alive = false;
    return nullptr;
  }
  return w;
}

BOOL DestroyWindow(HWND window) {
  record("DestroyWindow(%s)", nameOf(window).c_str());
  HWND w = liveWindow(window);
  if (failing("DestroyWindow") || w == nullptr) return FALSE;
  // WM_DESTROY goes to the procedure while the window is still alive, so code it runs can still
  // use the handle; an injected failure leaves the window alive.
  w->proc(w, WM_DESTROY, 0, 0);
  w->alive = false;
  w->visible = false;
  return TRUE;
}

BOOL ShowWindow(HWND window, std::int32_t command) {
  record("ShowWindow(%s, %d)", nameOf(window).c_str(), command);
  HWND w = liveWindow(window);
  if (failing("ShowWindow") || w == nullptr) return FALSE;
  BOOL was = w->visible ? TRUE : FALSE;
  // Any command but SW_HIDE shows the window; the earlier visibility is what the call returns.
  w->visible = command != SW_HIDE;
  return was;
}

BOOL SetForegroundWindow(HWND window) {
  record("SetForegroundWindow(%s)", nameOf(window).c_str());
  if (failing("SetForegroundWindow")) return FALSE;
  return liveWindow(window) != nullptr ? TRUE : FALSE;
}

HWND SetFocus(HWND window) {
  record("SetFocus(%s)", nameOf(window).c_str());
  // The check only moves any countdown set for SetFocus along; the result is null whether or not
  // this call was marked to fail.
  failing("SetFocus");
  return nullptr;
}

HDC GetDC(HWND window) {
  record("GetDC(%s)", nameOf(window).c_str());
  HWND w = liveWindow(window);
  if (failing("GetDC") || w == nullptr) return nullptr;
  return &w->dc;
}

std::int32_t ReleaseDC(HWND window, HDC dc) {
  record("ReleaseDC(%s, %s)", nameOf(window).c_str(), nameOf(dc).c_str());
  // Neither handle is checked: releasing succeeds unless a failure was injected.
  if (failing("ReleaseDC")) return 0;
  return 1;
}

std::int32_t ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
  record("ChoosePixelFormat(%s)", nameOf(dc).c_str());
  // The request is kept even when the call then fails, for lastPixelFormat.
  if (request != nullptr) state().pixelFormat = *request;
  if (failing("ChoosePixelFormat") || dc == nullptr || request == nullptr) return 0;
  // Success returns a fixed format number, and SetPixelFormat accepts any number it is given.
  return 7;
}

BOOL SetPixelFormat(HDC dc, std::int32_t format, const PIXELFORMATDESCRIPTOR*) {
  record("SetPixelFormat(%s, %d)", nameOf(dc).c_str(), format);
  if (failing("SetPixelFormat") || dc == nullptr) return FALSE;
  return TRUE;
}

HGLRC wglCreateContext(HDC dc) {
  record("wglCreateContext(%s)", nameOf(dc).c_str());
  if (failing("wglCreateContext") || dc == nullptr) return nullptr;
  State& s = state();
  // Context numbers start at 1 and follow creation order; deleted contexts keep theirs.
  s.contexts.push_back(HGLRC__{static_cast<int>(s.contexts.size()) + 1, true});
  return &s.contexts.back();
}

BOOL wglMakeCurrent(HDC dc, HGLRC rc) {
  record("wglMakeCurrent(%s, %s)", nameOf(dc).c_str(), nameOf(rc).c_str());
  if (failing("wglMakeCurrent")) return FALSE;
  // A null context is accepted without a device context and clears the current one; a non-null one
  // needs a DC and must not have been deleted.
  if (rc != nullptr && (dc == nullptr || !rc->alive)) return FALSE;
  state().current = rc;
  return TRUE;
}

BOOL wglDeleteContext(HGLRC rc) {
  record("wglDeleteContext(%s)", nameOf(rc).c_str());
  if (failing("wglDeleteContext") || rc == nullptr) return FALSE;
  // Deleting a context that was already deleted still succeeds.
  rc->alive = false;
  if (state().current == rc) state().current = nullptr;
  return TRUE;
}

BOOL SwapBuffers(HDC dc) {
  record("SwapBuffers(%s)", nameOf(dc).c_str());
  if (failing("SwapBuffers") || dc == nullptr) return FALSE;
  return TRUE;
}

std::int32_t MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  record("MessageBoxA(%s, %s, %s, 0x%x)", nameOf(owner).c_str(), textOf(text).c_str(),
         textOf(caption).c_str(), type);
  State& s = state();
  script::MessageBox box;
  box.text = text != nullptr ? text : "";
  box.caption = caption != nullptr ? caption : "";
  box.type = type;
  // Each box captures how many windows were alive and visible and whether the display was switched
  // when it appeared, so tests can check the state it was shown in; the box is stored even when
  // the call then fails.
  box.windows = script::windowCount();
  box.visibleWindows = 0;
  for (const HWND__& w : s.windows) {
    if (w.alive && w.visible) ++box.visibleWindows;
  }
  box.displaySwitched = s.displaySwitched;
  s.boxes.push_back(box);
  if (failing("MessageBoxA")) return 0;
  return IDOK;
}

// ---------------------------------------------------------------------------
// Messages.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Records every message handed to default processing and returns whatever setDefWindowProcResult
  // set, 0 after reset; no failure can be injected here.
  record("DefWindowProcA(%s, 0x%x, %llu, %lld)", nameOf(window).c_str(), message,
         static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
  return state().defResult;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  record("PeekMessageA(%s, %u, %u, %u)", nameOf(window).c_str(), filterMin, filterMax, removeFlags);
  State& s = state();
  // Window and filter arguments are only recorded; the front message is copied either way and
  // removed only with PM_REMOVE.
  if (failing("PeekMessageA") || msg == nullptr || s.queue.empty()) return FALSE;
  *msg = s.queue.front();
  if (removeFlags & PM_REMOVE) s.queue.pop_front();
  return TRUE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  State& s = state();
  bool waited = false;
  // At most one late message moves per call, only when the main queue is empty, and before the
  // call is recorded, so the log line carries " waited" exactly when GetMessageA had to wait for
  // it.
  if (s.queue.empty() && !s.lateQueue.empty()) {
    s.queue.push_back(s.lateQueue.front());
    s.lateQueue.pop_front();
    waited = true;
  }
  record("GetMessageA(%s, %u, %u)%s", nameOf(window).c_str(), filterMin, filterMax,
         waited ? " waited" : "");
  std::int64_t result = -1;
  // An injected failure returns -1 unless failCallWith gave another value, and takes no message
  // off the queue.
  if (failing("GetMessageA", &result)) return static_cast<BOOL>(result);
  if (msg == nullptr) return -1;
  if (s.queue.empty()) {
    std::fprintf(stderr, "scripted GetMessageA: nothing queued, it would wait for ever\n");
    std::abort();
  }
  *msg = s.queue.front();
  s.queue.pop_front();
  // WM_QUIT is taken off the queue and reported as 0; every other message as 1.
  return msg->message == WM_QUIT ? 0 : 1;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  record("DispatchMessageA(%s, 0x%x)", nameOf(msg->hwnd).c_str(), msg->message);
  // Every dispatched message is kept, even one for a destroyed or unknown window, whose procedure
  // is then not called.
  state().dispatched.push_back(*msg);
  HWND w = liveWindow(msg->hwnd);
  if (w == nullptr) return 0;
  return w->proc(w, msg->message, msg->wParam, msg->lParam);
}

// ---------------------------------------------------------------------------
// Cursor and clock.
BOOL GetCursorPos(POINT* point) {
  record("GetCursorPos()");
  if (failing("GetCursorPos") || point == nullptr) return FALSE;
  *point = state().cursor;
  return TRUE;
}

BOOL SetCursorPos(std::int32_t x, std::int32_t y) {
  record("SetCursorPos(%d, %d)", x, y);
  if (failing("SetCursorPos")) return FALSE;
  state().cursor.x = x;
  state().cursor.y = y;
  return TRUE;
}

std::int32_t ShowCursor(BOOL show) {
  record("ShowCursor(%d)", show);
  // The counter moves by one per successful call, up for TRUE and down for FALSE; an injected
  // failure returns it unchanged.
  if (failing("ShowCursor")) return state().cursorCount;
  state().cursorCount += show ? 1 : -1;
  return state().cursorCount;
}

std::uint32_t timeGetTime() {
  ++clockReadCount;
  // Returns the time before stepping: after setClock(100, 16) reads give 100, 116, 132. Arithmetic
  // wraps at 2^32, and reads are counted but not recorded in calls().
  std::uint32_t now = clockNow;
  clockNow += clockStep;
  return now;
}

// ---------------------------------------------------------------------------
// Input devices.
namespace {
HRESULT deviceFailure(const char* name, HRESULT ordinary = DIERR_GENERIC) {
  // An injected failure returns `ordinary` unless failCallWith supplied a result; otherwise DI_OK
  // lets the caller go on with its own checks.
  std::int64_t result = ordinary;
  if (failing(name, &result)) return static_cast<HRESULT>(result);
  return DI_OK;
}
}  // namespace

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInputA** out, void* outer) {
  record("DirectInputCreateA(%s, 0x%x, %s)", nameOf(instance).c_str(), version,
         outer == nullptr ? "0" : "outer");
  // A null out pointer is refused before the failure countdown is touched, and *out is cleared
  // first, so on any later failure the caller sees null.
  if (out == nullptr) return DIERR_INVALIDPARAM;
  *out = nullptr;
  HRESULT failure = deviceFailure("DirectInputCreateA");
  if (failure != DI_OK) return failure;
  State& s = state();
  s.inputs.push_back(IDirectInputA{static_cast<int>(s.inputs.size()) + 1, true});
  *out = &s.inputs.back();
  return DI_OK;
}

HRESULT IDirectInput_CreateDevice(IDirectInputA* input, const GUID& which,
                                  IDirectInputDeviceA** out, void* outer) {
  bool keyboard = which == GUID_SysKeyboard;
  bool mouse = which == GUID_SysMouse;
  record("IDirectInput_CreateDevice(%s, %s, %s)", nameOf(input).c_str(),
         keyboard ? "GUID_SysKeyboard" : mouse ? "GUID_SysMouse" : "?", outer == nullptr ? "0" : "outer");
  if (out == nullptr) return DIERR_INVALIDPARAM;
  *out = nullptr;
  HRESULT failure = deviceFailure("IDirectInput_CreateDevice");
  if (failure != DI_OK) return failure;
  // An unknown device GUID is refused only after the failure countdown has ticked.
  if (!keyboard && !mouse) return DIERR_INVALIDPARAM;
  State& s = state();
  int same = 0;
  for (const IDirectInputDeviceA& d : s.devices) {
    if (d.keyboard == keyboard) ++same;
  }
  std::string name = keyboard ? "keyboard" : "mouse";
  // The first device of a kind is named keyboard or mouse, the next keyboard2 or mouse2; released
  // devices still count, so names within a kind do not repeat until reset.
  if (same > 0) name += std::to_string(same + 1);
  s.devices.push_back(IDirectInputDeviceA{name, keyboard, true, false});
  *out = &s.devices.back();
  return DI_OK;
}

ULONG IDirectInput_Release(IDirectInputA* input) {
  record("IDirectInput_Release(%s)", nameOf(input).c_str());
  // Marks the object dead for inputObjectCount; the reference count reported is always 0.
  if (input != nullptr) input->alive = false;
  return 0;
}

HRESULT IDirectInputDevice_SetDataFormat(IDirectInputDeviceA* device, const DIDATAFORMAT* format) {
  record("IDirectInputDevice_SetDataFormat(%s, %s)", nameOf(device).c_str(),
         format == &c_dfDIKeyboard ? "c_dfDIKeyboard" : format == &c_dfDIMouse ? "c_dfDIMouse" : "?");
  return deviceFailure("IDirectInputDevice_SetDataFormat");
}

HRESULT IDirectInputDevice_SetCooperativeLevel(IDirectInputDeviceA* device, HWND window,
                                               DWORD flags) {
  record("IDirectInputDevice_SetCooperativeLevel(%s, %s, %u)", nameOf(device).c_str(),
         nameOf(window).c_str(), flags);
  return deviceFailure("IDirectInputDevice_SetCooperativeLevel");
}

HRESULT IDirectInputDevice_SetProperty(IDirectInputDeviceA* device, DIPROPID property,
                                       const DIPROPHEADER* header) {
  // A null header returns before anything is recorded or any countdown moves.
  if (header == nullptr) return DIERR_INVALIDPARAM;
  record("IDirectInputDevice_SetProperty(%s, %s, {%u, %u, %u, %u}, %u)", nameOf(device).c_str(),
         property == DIPROP_BUFFERSIZE ? "DIPROP_BUFFERSIZE" : "?", header->dwSize,
         header->dwHeaderSize, header->dwObj, header->dwHow,
         header->dwSize == sizeof(DIPROPDWORD) ? reinterpret_cast<const DIPROPDWORD*>(header)->dwData : 0u);
  return deviceFailure("IDirectInputDevice_SetProperty");
}

HRESULT IDirectInputDevice_Acquire(IDirectInputDeviceA* device) {
  record("IDirectInputDevice_Acquire(%s)", nameOf(device).c_str());
  // The failure countdown is checked before the device pointer, so a null device still consumes an
  // injected failure.
  HRESULT failure = deviceFailure("IDirectInputDevice_Acquire");
  if (failure != DI_OK) return failure;
  if (device == nullptr) return DIERR_INVALIDPARAM;
  device->acquired = true;
  return DI_OK;
}

HRESULT IDirectInputDevice_Unacquire(IDirectInputDeviceA* device) {
  record("IDirectInputDevice_Unacquire(%s)", nameOf(device).c_str());
  if (device != nullptr) device->acquired = false;
  return DI_OK;
}

HRESULT IDirectInputDevice_GetDeviceState(IDirectInputDeviceA* device, DWORD size, void* data) {
  record("IDirectInputDevice_GetDeviceState(%s, %u)", nameOf(device).c_str(), size);
  // Injected failures here default to DIERR_NOTACQUIRED rather than DIERR_GENERIC.
  HRESULT failure = deviceFailure("IDirectInputDevice_GetDeviceState", DIERR_NOTACQUIRED);
  if (failure != DI_OK) return failure;
  if (device == nullptr || data == nullptr) return DIERR_INVALIDPARAM;
  if (!device->acquired) return DIERR_NOTACQUIRED;
  // Only a keyboard read with a 256-byte buffer succeeds; it copies the key table, where setKey
  // stores 0x80 for a key that is down.
  if (!device->keyboard || size != 256) return DIERR_INVALIDPARAM;
  std::memcpy(data, state().keys, 256);
  return DI_OK;
}

HRESULT IDirectInputDevice_GetDeviceData(IDirectInputDeviceA* device, DWORD objectSize,
                                         DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) {
  record("IDirectInputDevice_GetDeviceData(%s, %u, %u, 0x%x)", nameOf(device).c_str(), objectSize,
         count != nullptr ? *count : 0u, flags);
  // Argument checks come before the failure countdown, so invalid calls do not consume an injected
  // failure; any later failure reports zero entries.
  if (device == nullptr || count == nullptr || objectSize != sizeof(DIDEVICEOBJECTDATA)) {
    return DIERR_INVALIDPARAM;
  }
  HRESULT failure = deviceFailure("IDirectInputDevice_GetDeviceData");
  if (failure != DI_OK) {
    *count = 0;
    return failure;
  }
  if (!device->acquired) {
    *count = 0;
    return DIERR_NOTACQUIRED;
  }
  State& s = state();
  DWORD wanted = *count;
  DWORD taken = 0;
  // Entries are consumed up to the caller's *count; with a null data pointer they are still taken
  // and counted, just not copied.
  while (taken < wanted && !s.mouse.empty()) {
    MouseEntry entry = s.mouse.front();
    s.mouse.pop_front();
    if (entry.moveCursor) s.cursor = entry.cursor;
    // A DI_OK entry always yields an event, an error entry only when queued withEvent, and that
    // event is counted before the error is returned. Example: wanted 4, queue event, event,
    // DIERR_INPUTLOST without event: count becomes 2 and the result is DIERR_INPUTLOST.
    if (entry.withEvent || entry.result == DI_OK) {
      if (data != nullptr) {
        data[taken].dwOfs = entry.offset;
        data[taken].dwData = entry.data;
        // Events take the current clock without advancing it, and sequence numbers restart at 0
        // with each call.
        data[taken].dwTimeStamp = clockNow;
        data[taken].dwSequence = taken;
      }
      ++taken;
    }
    if (entry.result != DI_OK) {
      *count = taken;
      // Losing input also unacquires the device, so the next read fails with DIERR_NOTACQUIRED
      // until Acquire runs again.
      if (entry.result == DIERR_INPUTLOST) device->acquired = false;
      return entry.result;
    }
  }
  *count = taken;
  return DI_OK;
}

ULONG IDirectInputDevice_Release(IDirectInputDeviceA* device) {
  record("IDirectInputDevice_Release(%s)", nameOf(device).c_str());
  if (device != nullptr) {
    device->alive = false;
    device->acquired = false;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Test controls.
namespace script {

void setClock(std::uint32_t now, std::uint32_t step) {
  clockNow = now;
  clockStep = step;
  // Setting the clock also zeroes the read count, so clockReads() counts from this point.
  clockReadCount = 0;
}

unsigned long clockReads() { return clockReadCount; }

void reset() {
  State& s = state();
  // Destroyed and rebuilt in place so state() keeps returning the same object; every handle handed
  // out before becomes dangling, and the clock variables are not touched.
  s.~State();
  new (&s) State();
}

const std::vector<std::string>& calls() { return state().calls; }

void clearCalls() { state().calls.clear(); }

std::vector<std::string> callsNamed(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : state().calls) {
    // Prefix match: "Show" returns both ShowWindow and ShowCursor lines.
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  }
  return out;
}

// nth counts calls of `name` from now, 1 being the next; an nth of 0 or below never counts down to
// zero, so that entry never makes a call fail.
void failCall(const std::string& name, int nth) { state().failures.push_back({name, nth, false, 0}); }

void failCallWith(const std::string& name, std::int64_t result, int nth) {
  state().failures.push_back({name, nth, true, result});
}

const PIXELFORMATDESCRIPTOR& lastPixelFormat() { return state().pixelFormat; }
const DEVMODEA& lastDisplayMode() { return state().displayMode; }
const WNDCLASSA& lastWindowClass() { return state().windowClass; }
const std::vector<MessageBox>& messageBoxes() { return state().boxes; }

bool displaySwitched() { return state().displaySwitched; }

int windowCount() {
  int n = 0;
  // Only live windows count; MessageBoxA stores this count in each box.
  for (const HWND__& w : state().windows) n += w.alive ? 1 : 0;
  return n;
}

// liveWindow runs first, so visible is only read for a window this file made and has not
// destroyed.
bool windowVisible(HWND window) { return liveWindow(window) != nullptr && window->visible; }

bool classRegistered(const std::string& name) { return findClass(name.c_str()) != nullptr; }

HGLRC currentContext() { return state().current; }

int inputObjectCount() {
  int n = 0;
  for (const IDirectInputA& i : state().inputs) n += i.alive ? 1 : 0;
  return n;
}

int deviceCount() {
  int n = 0;
  for (const IDirectInputDeviceA& d : state().devices) n += d.alive ? 1 : 0;
  return n;
}

bool deviceAcquired(const std::string& name) {
  for (const IDirectInputDeviceA& d : state().devices) {
    // The first live device of that name answers; a released or unknown name reads as not
    // acquired.
    if (d.name == name && d.alive) return d.acquired;
  }
  return false;
}

std::int32_t cursorDisplayCount() { return state().cursorCount; }

POINT cursor() { return state().cursor; }

void setCursor(std::int32_t x, std::int32_t y) {
  state().cursor.x = x;
  state().cursor.y = y;
}

void setKey(std::uint8_t code, bool down) { state().keys[code] = down ? 0x80 : 0; }

void setDefWindowProcResult(LRESULT result) { state().defResult = result; }

namespace {
MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m = {};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  // Stamped with clockNow when queued, read directly so clockReads() is not affected.
  m.time = clockNow;
  return m;
}
}  // namespace

void queueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  state().queue.push_back(makeMessage(window, message, wParam, lParam));
}

void queueLateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Reaches the main queue only when GetMessageA finds it empty, one message per call.
  state().lateQueue.push_back(makeMessage(window, message, wParam, lParam));
}

int queuedMessageCount() { return static_cast<int>(state().queue.size()); }

const std::vector<MSG>& dispatched() { return state().dispatched; }

void queueMouseEvent(DWORD offset, DWORD data) {
  state().mouse.push_back({DI_OK, true, offset, data, false, {0, 0}});
}

void queueMouseMove(DWORD offset, DWORD data, std::int32_t cursorX, std::int32_t cursorY) {
  state().mouse.push_back({DI_OK, true, offset, data, true, {cursorX, cursorY}});
}

void queueMouseResult(HRESULT result, bool withEvent, DWORD offset, DWORD data) {
  // With result DI_OK the entry delivers its event whatever withEvent says; otherwise it ends the
  // read that reaches it.
  state().mouse.push_back({result, withEvent, offset, data, false, {0, 0}});
}

int queuedMouseEntries() { return static_cast<int>(state().mouse.size()); }

}  // namespace script
}  // namespace llhost
