// Test controls of the scripted platform stand-in (host_scripted.cpp), a
// test double of platform/host/host.h that the tests and the benchmarks link
// in place of the SDL2 one.
//
// Every platform call is recorded as one line of text, "Name(arguments)",
// in the order made. Handles are written by name: the module "inst", the
// windows "wnd1", "wnd2", ..., their device contexts "dc1", ..., rendering
// contexts "rc1", ..., the input object "di1", ..., devices "keyboard",
// "mouse" (a second one of a kind: "keyboard2"), icon and cursor "icon",
// "cursor"; a null handle is "0". Text arguments are quoted, style and flag
// words are hexadecimal.
#ifndef LLHOST_SCRIPTED_H
#define LLHOST_SCRIPTED_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace llhost {

// Messages beyond those of host.h: WM_DESTROY, which DestroyWindow sends
// to the window procedure of the window it destroys, and messages a test
// queues to show that the window procedure gives them the default
// processing.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;

namespace script {

// The clock reads `now` and then moves on by `step` after every reading.
void setClock(std::uint32_t now, std::uint32_t step = 0);
// How many times the clock has been read since the last setClock.
unsigned long clockReads();

// Forgets everything but the clock: calls, failures, classes, windows,
// contexts, devices, queued messages and mouse events, the key state, the
// cursor (back at (0, 0), display count 0) and the display mode.
void reset();

// The calls recorded since the last reset or clearCalls.
const std::vector<std::string>& calls();
void clearCalls();
// The recorded calls whose name starts with `prefix`.
std::vector<std::string> callsNamed(const std::string& prefix);

// Makes the nth call of `name` from now on (1: the very next) fail. It then
// returns the call's ordinary failure (null handle, 0, FALSE,
// DISP_CHANGE_FAILED, DIERR_GENERIC, ...) or, when given, `result`.
void failCall(const std::string& name, int nth = 1);
void failCallWith(const std::string& name, std::int64_t result, int nth = 1);

// Records passed in, as the latest call of each kind saw them.
const PIXELFORMATDESCRIPTOR& lastPixelFormat();  // ChoosePixelFormat
const DEVMODEA& lastDisplayMode();               // ChangeDisplaySettingsA with a mode
const WNDCLASSA& lastWindowClass();              // RegisterClassA

// Message boxes shown, with what stood when each opened.
struct MessageBox {
  std::string text;
  std::string caption;
  UINT type;
  int windows;         // windows in existence
  int visibleWindows;  // of those, shown
  bool displaySwitched;
};
const std::vector<MessageBox>& messageBoxes();

// Current platform state.
bool displaySwitched();      // a display-mode switch is in force
int windowCount();           // windows in existence
bool windowVisible(HWND window);
bool classRegistered(const std::string& name);
HGLRC currentContext();      // the rendering context current on the thread
int inputObjectCount();      // input objects not yet released
int deviceCount();           // input devices not yet released
bool deviceAcquired(const std::string& name);  // "keyboard", "mouse"
std::int32_t cursorDisplayCount();
POINT cursor();

// Sets the cursor position (screen coordinates) without recording a call.
void setCursor(std::int32_t x, std::int32_t y);
// The keyboard device's state: bit 0x80 of a key's byte while it is down.
void setKey(std::uint8_t code, bool down);
// The result that DefWindowProcA gives.
void setDefWindowProcResult(LRESULT result);

// Messages: queued ones are seen by PeekMessageA and GetMessageA in order;
// a late one arrives only while GetMessageA waits on an empty queue.
void queueMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void queueLateMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
int queuedMessageCount();
// The messages that reached a window procedure through DispatchMessageA.
const std::vector<MSG>& dispatched();

// The mouse device's buffer, read one entry per GetDeviceData call (for a
// request of more than one event, as many entries as the request asks).
// An event; when it is read, the cursor moves to (cursorX, cursorY) first if
// moveCursor is set.
void queueMouseEvent(DWORD offset, DWORD data);
void queueMouseMove(DWORD offset, DWORD data, std::int32_t cursorX, std::int32_t cursorY);
// A read that gives `result`, with the event (count 1) or without (count 0).
void queueMouseResult(HRESULT result, bool withEvent = false, DWORD offset = 0, DWORD data = 0);
int queuedMouseEntries();

}  // namespace script
}  // namespace llhost

#endif
