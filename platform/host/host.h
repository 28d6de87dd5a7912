// The seam between the LL layer and the platform: the operations the layer
// calls to make its window, pixel format and OpenGL context, pump window
// messages, read the keyboard and the buffered mouse, move and show the
// cursor and read the millisecond clock, with the records and constants
// that pass through them. Nothing else. It is private to the layer
// (platform/*.cpp) and its stand-ins; the layer's own headers name only
// opaque handles. A namespace of its own keeps every name clear of a real
// platform header.
//
// Two stand-ins, one linked into each program: host_sdl.cpp (SDL2, for
// the real program: one window, one class) and the scripted one under
// tests/host/ (recorded calls, injected failures, a clock the test moves).
//
// Handles are pointers to records that each stand-in defines for itself.
// The input objects are plain records with free functions taking the object
// as their first argument.
#ifndef LLHOST_HOST_H
#define LLHOST_HOST_H

#include <cstddef>
#include <cstdint>

namespace llhost {

// ---------------------------------------------------------------------------
// Scalar types.
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;
using ATOM = std::uint16_t;
using HRESULT = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// Handles.
struct HINSTANCE__;
struct HWND__;
struct HDC__;
struct HGLRC__;
struct HICON__;
struct HMENU__;
struct HBRUSH__;
using HINSTANCE = HINSTANCE__*;
using HWND = HWND__*;
using HDC = HDC__*;
using HGLRC = HGLRC__*;
using HICON = HICON__*;
using HCURSOR = HICON__*;
using HMENU = HMENU__*;
using HBRUSH = HBRUSH__*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// Records.
struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  std::int32_t cbClsExtra;
  std::int32_t cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// The pixel-format request: 40 bytes, fields back to back.
struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "pixel-format request is 40 bytes");

// A display mode: 148 bytes. Only the fields a display-mode switch uses are
// named; the others are kept as reserved bytes at their places.
struct DEVMODEA {
  BYTE dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  BYTE dmReserved0[58];   // device position and orientation, printer fields
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  BYTE dmReserved1[24];   // colour-matching and dithering fields
};
static_assert(sizeof(DEVMODEA) == 148, "display-mode record is 148 bytes");
static_assert(offsetof(DEVMODEA, dmFields) == 40 && offsetof(DEVMODEA, dmBitsPerPel) == 104,
              "display-mode field places");

// ---------------------------------------------------------------------------
// Constants.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_OWNDC = 0x0020;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100u;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001u;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004u;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020u;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

constexpr DWORD DM_BITSPERPEL = 0x00040000u;
constexpr DWORD DM_PELSWIDTH = 0x00080000u;
constexpr DWORD DM_PELSHEIGHT = 0x00100000u;
constexpr DWORD CDS_FULLSCREEN = 0x00000004u;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;

constexpr UINT MB_OK = 0x00000000u;
constexpr int IDOK = 1;

// Window messages. The window procedure answers WM_CREATE and WM_CLOSE
// itself and hands every other one to the default processing; the pump
// looks for WM_QUIT. Every key, pointer, button, wheel, focus and repaint
// event of the window is one message to it.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_SETFOCUS = 0x0007;   // wParam: the window that lost the focus, or none
constexpr UINT WM_KILLFOCUS = 0x0008;  // wParam: the window that gets the focus, or none
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
// Keys. lParam: repeat count (bits 0-15), scan code (16-23), extended key
// (24), Alt held (29), key already down (30), key going up (31). The
// system forms come while Alt is held, and for F10.
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
// The pointer. lParam: client x in the low 16 bits, y in the high 16 bits
// (screen coordinates for the wheels); wParam: the MK_ bits held, with the
// wheel's turn (WHEEL_DELTA a notch) or the X button's number in the high
// 16 bits.
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;
constexpr WPARAM XBUTTON1 = 0x0001;
constexpr WPARAM XBUTTON2 = 0x0002;
constexpr std::int32_t WHEEL_DELTA = 120;

constexpr UINT PM_REMOVE = 0x0001;

// Resource identifiers of the system's icon and cursor: small integers
// passed where a name would go.
inline const char* const IDI_WINLOGO = reinterpret_cast<const char*>(std::uintptr_t{32517});
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(std::uintptr_t{32512});

// ---------------------------------------------------------------------------
// Window, device-context, pixel-format and rendering-context operations.
HINSTANCE GetModuleHandleA(const char* moduleName);
HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
ATOM RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, std::int32_t command);
BOOL SetForegroundWindow(HWND window);
HWND SetFocus(HWND window);
HDC GetDC(HWND window);
std::int32_t ReleaseDC(HWND window, HDC dc);
std::int32_t ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);
BOOL SetPixelFormat(HDC dc, std::int32_t format, const PIXELFORMATDESCRIPTOR* request);
HGLRC wglCreateContext(HDC dc);
BOOL wglMakeCurrent(HDC dc, HGLRC rc);
BOOL wglDeleteContext(HGLRC rc);
BOOL SwapBuffers(HDC dc);
std::int32_t MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// Messages.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// 1 for a message, 0 for WM_QUIT, -1 on error.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
LRESULT DispatchMessageA(const MSG* msg);

// Cursor.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(std::int32_t x, std::int32_t y);
std::int32_t ShowCursor(BOOL show);

// Millisecond clock: an unsigned 32-bit count that wraps after 2^32 ms.
std::uint32_t timeGetTime();

// ---------------------------------------------------------------------------
// Keyboard and mouse input devices.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

inline constexpr GUID GUID_SysMouse = {0x6F1D2B60u, 0xD5A0u, 0x11CFu,
                                       {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_SysKeyboard = {0x6F1D2B61u, 0xD5A0u, 0x11CFu,
                                          {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// A data format: how a device lays out its state. Only the two standard
// formats exist here; dwDataSize is the size of the device state.
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DWORD dwNumObjs;
};
inline constexpr DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 2, 256, 256};
inline constexpr DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 16, 2, 16, 7};

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
static_assert(sizeof(DIPROPHEADER) == 16 && sizeof(DIPROPDWORD) == 20, "property records");

// Property identifiers are small integers passed where a GUID would go.
using DIPROPID = std::uintptr_t;
constexpr DIPROPID DIPROP_BUFFERSIZE = 1;
constexpr DWORD DIPH_DEVICE = 0;

// One buffered event: which object (offset in the standard state) and its data.
struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;
  DWORD dwData;
  DWORD dwTimeStamp;
  DWORD dwSequence;
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 16, "event record is 16 bytes");

constexpr DWORD DIRECTINPUT_VERSION = 0x0500;

constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;

constexpr DWORD DIMOFS_X = 0;
constexpr DWORD DIMOFS_Y = 4;
constexpr DWORD DIMOFS_Z = 8;
constexpr DWORD DIMOFS_BUTTON0 = 12;
constexpr DWORD DIMOFS_BUTTON1 = 13;
constexpr DWORD DIMOFS_BUTTON2 = 14;
constexpr DWORD DIMOFS_BUTTON3 = 15;

constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;
constexpr HRESULT DI_BUFFEROVERFLOW = 1;
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_GENERIC = static_cast<HRESULT>(0x80004005u);

struct IDirectInputA;
struct IDirectInputDeviceA;

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInputA** out, void* outer);
HRESULT IDirectInput_CreateDevice(IDirectInputA* input, const GUID& which,
                                  IDirectInputDeviceA** out, void* outer);
ULONG IDirectInput_Release(IDirectInputA* input);
HRESULT IDirectInputDevice_SetDataFormat(IDirectInputDeviceA* device, const DIDATAFORMAT* format);
HRESULT IDirectInputDevice_SetCooperativeLevel(IDirectInputDeviceA* device, HWND window,
                                               DWORD flags);
HRESULT IDirectInputDevice_SetProperty(IDirectInputDeviceA* device, DIPROPID property,
                                       const DIPROPHEADER* header);
HRESULT IDirectInputDevice_Acquire(IDirectInputDeviceA* device);
HRESULT IDirectInputDevice_Unacquire(IDirectInputDeviceA* device);
// Fills `size` bytes of the device state into `data`.
HRESULT IDirectInputDevice_GetDeviceState(IDirectInputDeviceA* device, DWORD size, void* data);
// Takes up to *count buffered events (record size objectSize) out of the
// device's buffer; *count comes back as the number taken.
HRESULT IDirectInputDevice_GetDeviceData(IDirectInputDeviceA* device, DWORD objectSize,
                                         DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags);
ULONG IDirectInputDevice_Release(IDirectInputDeviceA* device);

}  // namespace llhost

#endif
