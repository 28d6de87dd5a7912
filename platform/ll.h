// The LL layer: the program's input, its event pump and its clock. The
// window and its OpenGL context are in llgl.h.
//
// Where it lives: llinput.cpp (setupLL, shutdownLL, llHandleEvents, the
// mouse operations and the input state), llclock.cpp (llGetTime,
// llLimitFrameRate), llwindow.cpp (everything in llgl.h). The layer reaches
// the platform only through the stand-in in host/host.h, which is private to
// these files and to the stand-ins: host/host_sdl.cpp (SDL2) and the scripted
// one under tests/host/.
#ifndef LL_H
#define LL_H

#include <cstdint>

// The input objects of the platform stand-in (platform/host/host.h), opaque
// here: callers hold the layer's pointers but never look inside.
namespace llhost {
struct IDirectInputA;
struct IDirectInputDeviceA;
}  // namespace llhost

// llHandleEvents modes and result.
constexpr std::int32_t LL_EVENT_WAIT = 0;   // wait for one message and handle it
constexpr std::int32_t LL_EVENT_CHECK = 1;  // handle every pending message (any nonzero mode)
constexpr std::int32_t LL_QUIT = 2;         // the quit message was taken from the queue

// llMouseToggleCursor arguments.
constexpr std::uint8_t LL_HIDE = 0;
constexpr std::uint8_t LL_SHOW = 1;  // any nonzero value shows

// Mouse-button masks.
constexpr std::uint8_t LL_BUTTON_LEFT = 1;   // device button 0
constexpr std::uint8_t LL_BUTTON_RIGHT = 2;  // device button 1

// Key codes: keyboard scan codes, the index of a key's byte in llKeyBuffer.
constexpr std::uint8_t LL_KEY_ESC = 0x01;
constexpr std::uint8_t LL_KEY_W = 0x11;
constexpr std::uint8_t LL_KEY_A = 0x1E;
constexpr std::uint8_t LL_KEY_S = 0x1F;
constexpr std::uint8_t LL_KEY_D = 0x20;
constexpr std::uint8_t LL_KEY_UP = 0xC8;
constexpr std::uint8_t LL_KEY_LEFT = 0xCB;
constexpr std::uint8_t LL_KEY_RIGHT = 0xCD;
constexpr std::uint8_t LL_KEY_DOWN = 0xD0;

// Input state, one set per process.
extern llhost::IDirectInputA* llDirectInput;
extern llhost::IDirectInputDeviceA* llKeyboard;
extern llhost::IDirectInputDeviceA* llMouse;
// 256 bytes, one per scan code; bit 0x80 is set while the key is down.
extern std::uint8_t* llKeyBuffer;
// Mouse position and home point in window coordinates; no home: both -1.
extern std::int16_t llMouseX;
extern std::int16_t llMouseY;
extern std::int16_t llHomeX;
extern std::int16_t llHomeY;
// Button bits after the latest poll, and as they stood when it began.
extern std::uint8_t llButtons;
extern std::uint8_t llLastButtons;

// Sets up the keyboard and mouse for llWindow: 0 when both are ready, 1 at
// the first step that fails (what was made stays for shutdownLL).
std::int32_t setupLL();
// Releases the devices and the key state that exist.
void shutdownLL();
// One poll: window messages (LL_EVENT_WAIT: exactly one, waiting for it;
// otherwise all pending), then the key state and the mouse events. LL_QUIT
// when the quit message was seen, else 0.
std::int32_t llHandleEvents(std::int32_t mode);

// 0x80 while the key is down as of the latest llHandleEvents, else 0.
inline std::uint8_t llKeyDown(std::uint8_t code) { return llKeyBuffer[code] & 0x80; }

// Mouse position relative to the window centre.
std::int32_t llMouseGetXPos();
std::int32_t llMouseGetYPos();
// Moves the cursor to a point given relative to the window centre.
void llMouseSetPosition(std::int16_t x, std::int16_t y);
// Sets the home point (relative to the window centre); a point outside the
// client area clears it.
void llMouseSetHome(std::int16_t x, std::int16_t y);
std::uint8_t llMouseButtonDown(std::uint8_t mask);
// 1 when a masked button was down after the poll before the latest one and
// none is down after the latest one.
std::uint8_t llMouseButtonClicked(std::uint8_t mask);
void llMouseToggleCursor(std::uint8_t show);

// Millisecond clock. Readings are unsigned 32-bit and wrap after 2^32 ms;
// take differences of two readings in unsigned 32-bit arithmetic.
std::uint32_t llGetTime();
// Busy-waits until at least `minimum` ms have passed since the mark of the
// previous call, then records a fresh mark and returns it. The first call
// (or a mark of 0) only records.
std::uint32_t llLimitFrameRate(std::uint32_t minimum);

#endif
