// The input half of the LL layer: keyboard and mouse devices, the event
// pump, the mouse home point and the cursor.
#include <cstring>

#include "host/host.h"
#include "ll.h"
#include "llgl.h"
#include "vyxmem.h"

using namespace llhost;

IDirectInputA* llDirectInput = nullptr;
IDirectInputDeviceA* llKeyboard = nullptr;
IDirectInputDeviceA* llMouse = nullptr;
std::uint8_t* llKeyBuffer = nullptr;
std::int16_t llMouseX = 0;
std::int16_t llMouseY = 0;
std::int16_t llHomeX = 0;
std::int16_t llHomeY = 0;
std::uint8_t llButtons = 0;
std::uint8_t llLastButtons = 0;

namespace {

// Sums and differences are formed in 32 bits and wrap like the platform's
// own integers (a result stored in 16 bits keeps its low 16 bits).
std::int32_t llAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t llSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t llHalf(std::int32_t value) { return value >> 1; }

// The cursor position in window coordinates.
void llReadCursor() {
  POINT cursor = {0, 0};
  GetCursorPos(&cursor);
  llMouseX = static_cast<std::int16_t>(llSub(cursor.x, llWindowX));
  llMouseY = static_cast<std::int16_t>(llSub(cursor.y, llWindowY));
}

}  // namespace

// Returns 1 at the first failed step without releasing what was already made; llCreateOpenGLWindow
// then runs llDestroyOpenGLWindow, whose shutdownLL releases each non-null device. llInstance and
// llWindow must already be set.
std::int32_t setupLL() {
  // Cleared first so that a failure before the allocation leaves shutdownLL no stale buffer to
  // free.
  llKeyBuffer = nullptr;
  if (DirectInputCreateA(llInstance, DIRECTINPUT_VERSION, &llDirectInput, nullptr) != DI_OK) {
    return 1;
  }

  if (IDirectInput_CreateDevice(llDirectInput, GUID_SysKeyboard, &llKeyboard, nullptr) != DI_OK) {
    return 1;
  }
  if (IDirectInputDevice_SetDataFormat(llKeyboard, &c_dfDIKeyboard) != DI_OK) return 1;
  if (IDirectInputDevice_SetCooperativeLevel(llKeyboard, llWindow,
                                             DISCL_NONEXCLUSIVE | DISCL_BACKGROUND) != DI_OK) {
    return 1;
  }
  if (IDirectInputDevice_Acquire(llKeyboard) != DI_OK) return 1;
  // Every key starts up: the state is cleared until the first poll reads it.
  llKeyBuffer = static_cast<std::uint8_t*>(vyxCalloc(256, 1));
  if (llKeyBuffer == nullptr) return 1;

  if (IDirectInput_CreateDevice(llDirectInput, GUID_SysMouse, &llMouse, nullptr) != DI_OK) {
    return 1;
  }
  if (IDirectInputDevice_SetDataFormat(llMouse, &c_dfDIMouse) != DI_OK) return 1;
  if (IDirectInputDevice_SetCooperativeLevel(llMouse, llWindow,
                                             DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) != DI_OK) {
    return 1;
  }
  DIPROPDWORD bufferSize;
  bufferSize.diph.dwSize = sizeof(DIPROPDWORD);
  bufferSize.diph.dwHeaderSize = sizeof(DIPROPHEADER);
  bufferSize.diph.dwObj = 0;
  bufferSize.diph.dwHow = DIPH_DEVICE;
  // The mouse is read as buffered events rather than as one state, and up to 16 of them are held
  // between pumps.
  bufferSize.dwData = 16;
  if (IDirectInputDevice_SetProperty(llMouse, DIPROP_BUFFERSIZE, &bufferSize.diph) != DI_OK) {
    return 1;
  }
  if (IDirectInputDevice_Acquire(llMouse) != DI_OK) return 1;

  // With -1 there is no home point. The cursor is read once here so that llMouseX and llMouseY are
  // valid before the first pump.
  llHomeY = -1;
  llHomeX = -1;
  llReadCursor();
  llButtons = 0;
  llLastButtons = 0;
  return 0;
}

void shutdownLL() {
  if (llKeyboard != nullptr) {
    IDirectInputDevice_Unacquire(llKeyboard);
    IDirectInputDevice_Release(llKeyboard);
    llKeyboard = nullptr;
  }
  if (llMouse != nullptr) {
    IDirectInputDevice_Unacquire(llMouse);
    IDirectInputDevice_Release(llMouse);
    llMouse = nullptr;
  }
  if (llDirectInput != nullptr) {
    IDirectInput_Release(llDirectInput);
    llDirectInput = nullptr;
  }
  if (llKeyBuffer != nullptr) {
    vyxFree(llKeyBuffer);
    llKeyBuffer = nullptr;
  }
}

// In LL_EVENT_WAIT mode it blocks for one message; otherwise it drains the queue. A GetMessageA
// error (-1) is neither dispatched nor reported as LL_QUIT. The key and mouse polls run in both
// modes.
std::int32_t llHandleEvents(std::int32_t mode) {
  std::int32_t result = 0;

  // Window messages, dispatched as they come (no translation).
  MSG msg;
  std::memset(&msg, 0, sizeof msg);
  if (mode == LL_EVENT_WAIT) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      result = LL_QUIT;
    } else if (got > 0) {
      DispatchMessageA(&msg);
    }
  } else {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        result = LL_QUIT;
      } else {
        DispatchMessageA(&msg);
      }
    }
  }

  // The whole key state.
  IDirectInputDevice_GetDeviceState(llKeyboard, 256, llKeyBuffer);

  // The mouse: back on the home, then the buffered events one by one.
  if (llHomeX != -1) {
    // With a home point set, each pump starts from the home position. Cursor events then replace
    // it, so the position read afterwards shows how far the cursor strayed during this pump.
    llMouseX = llHomeX;
    llMouseY = llHomeY;
  }
  // Snapshot taken before this pump's events, so that llMouseButtonClicked compares against the
  // state at the end of the previous pump.
  llLastButtons = llButtons;

  HRESULT read;
  for (;;) {
    DIDEVICEOBJECTDATA event;
    std::memset(&event, 0, sizeof event);
    DWORD count = 1;
    read = IDirectInputDevice_GetDeviceData(llMouse, sizeof(DIDEVICEOBJECTDATA), &event, &count, 0);
    // A count of 0 means the buffer is empty. Any other result code also ends the loop.
    if (read != DI_OK || count == 0) break;
    switch (event.dwOfs) {
      case DIMOFS_X:
      case DIMOFS_Y:
        // The event's relative movement is not used; the absolute cursor position is read instead.
        llReadCursor();
        break;
      case DIMOFS_BUTTON0:
        // The high bit of the button data is set while the button is pressed.
        if (event.dwData & 0x80) {
          llButtons |= LL_BUTTON_LEFT;
        } else {
          llButtons &= static_cast<std::uint8_t>(~LL_BUTTON_LEFT);
        }
        break;
      case DIMOFS_BUTTON1:
        if (event.dwData & 0x80) {
          llButtons |= LL_BUTTON_RIGHT;
        } else {
          llButtons &= static_cast<std::uint8_t>(~LL_BUTTON_RIGHT);
        }
        break;
      default:
        break;
    }
  }
  // The mouse is re-acquired when input was lost, for example after a focus change. Events from
  // before the loss are not recovered.
  if (read == DIERR_INPUTLOST) IDirectInputDevice_Acquire(llMouse);

  // Off the home: put the cursor back on it.
  if (llHomeX != -1 && (llMouseX != llHomeX || llMouseY != llHomeY)) {
    // llMouseSetPosition takes coordinates relative to the window centre. For example, home
    // (320,240) in a 640x480 window passes (0,0), which SetCursorPos turns back into
    // llWindowX+320, llWindowY+240.
    llMouseSetPosition(static_cast<std::int16_t>(llSub(llHomeX, llHalf(llWidth))),
                       static_cast<std::int16_t>(llSub(llHomeY, llHalf(llHeight))));
  }
  return result;
}

// Relative to the centre: llMouseX 400 with llWidth 640 gives 400-320 = 80.
std::int32_t llMouseGetXPos() { return llSub(llMouseX, llHalf(llWidth)); }

std::int32_t llMouseGetYPos() { return llSub(llMouseY, llHalf(llHeight)); }

void llMouseSetPosition(std::int16_t x, std::int16_t y) {
  SetCursorPos(llAdd(llAdd(x, llWindowX), llHalf(llWidth)),
               llAdd(llAdd(y, llWindowY), llHalf(llHeight)));
}

// x and y are relative to the centre: (0,0) in a 640x480 window gives a home of (320,240). A
// result outside [0,width] by [0,height], bounds inclusive, turns the home off.
void llMouseSetHome(std::int16_t x, std::int16_t y) {
  llHomeX = static_cast<std::int16_t>(llAdd(x, llHalf(llWidth)));
  llHomeY = static_cast<std::int16_t>(llAdd(y, llHalf(llHeight)));
  if (llHomeX > llWidth || llHomeX < 0 || llHomeY > llHeight || llHomeY < 0) {
    llHomeX = -1;
    llHomeY = -1;
  }
}

std::uint8_t llMouseButtonDown(std::uint8_t mask) {
  return static_cast<std::uint8_t>(llButtons & mask);
}

std::uint8_t llMouseButtonClicked(std::uint8_t mask) {
  // Reports 1 only when some masked button was held at the start of this pump and none is held
  // now, that is, on its release.
  return ((llLastButtons & mask) != 0 && (llButtons & mask) == 0) ? 1 : 0;
}

// ShowCursor moves the system display counter by one per call, so repeated hides need as many
// shows.
void llMouseToggleCursor(std::uint8_t show) { ShowCursor(show == 0 ? FALSE : TRUE); }
