// The window half of the LL layer over the scripted platform: the creation
// steps, their failures and teardowns, the pixel-format request, the display
// switch and the window procedure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scripted_layer.h"

namespace {

using llhost::DEVMODEA;
using llhost::PIXELFORMATDESCRIPTOR;
using Calls = std::vector<std::string>;

// Each test here starts from the ScriptedLayer fixture; loops that run several creations in one
// test reset the layer and the script themselves between cases.
class LlWindow : public ScriptedLayer {};

// The exact platform log of a windowed creation with double and depth buffers: the window steps
// first, then the input setup. CreateWindowExA gets 656 by 519, the outer size AdjustWindowRectEx
// reported for the 640 by 480 client area, not the client size itself.
const Calls kWindowedCreation = {
    "GetModuleHandleA(0)",
    "LoadIconA(0, 32517)",
    "LoadCursorA(0, 32512)",
    "RegisterClassA(\"OpenGL\")",
    "AdjustWindowRectEx(0, 0, 640, 480, 0xcf0000, 0, 0x40100)",
    "CreateWindowExA(0x40100, \"OpenGL\", \"VYX Particle Test  By: Quarnfelt\", 0x6cf0000, 100, "
    "100, 656, 519, 0, 0, inst, 0)",
    "GetDC(wnd1)",
    "ChoosePixelFormat(dc1)",
    "SetPixelFormat(dc1, 7)",
    "wglCreateContext(dc1)",
    "wglMakeCurrent(dc1, rc1)",
    "ShowWindow(wnd1, 5)",
    "SetForegroundWindow(wnd1)",
    "SetFocus(wnd1)",
    "DirectInputCreateA(inst, 0x500, 0)",
    "IDirectInput_CreateDevice(di1, GUID_SysKeyboard, 0)",
    "IDirectInputDevice_SetDataFormat(keyboard, c_dfDIKeyboard)",
    "IDirectInputDevice_SetCooperativeLevel(keyboard, wnd1, 10)",
    "IDirectInputDevice_Acquire(keyboard)",
    "IDirectInput_CreateDevice(di1, GUID_SysMouse, 0)",
    "IDirectInputDevice_SetDataFormat(mouse, c_dfDIMouse)",
    "IDirectInputDevice_SetCooperativeLevel(mouse, wnd1, 6)",
    "IDirectInputDevice_SetProperty(mouse, DIPROP_BUFFERSIZE, {20, 16, 0, 0}, 16)",
    "IDirectInputDevice_Acquire(mouse)",
    "GetCursorPos()",
};

TEST_F(LlWindow, CreationRunsEveryStepInOrderAndFillsTheState) {
  script::setCursor(150, 130);
  // A return of 0 means success; the failure cases below expect 1.
  ASSERT_EQ(llCreateOpenGLWindow(kProgramTitle, LL_DOUBLEBUFFER | LL_DEPTHBUFFER, 100, 100, 640, 480), 0);
  EXPECT_EQ(script::calls(), kWindowedCreation);
  EXPECT_TRUE(script::messageBoxes().empty());

  EXPECT_NE(llInstance, nullptr);
  EXPECT_NE(llWindow, nullptr);
  EXPECT_NE(llDC, nullptr);
  EXPECT_NE(llRC, nullptr);
  EXPECT_EQ(script::currentContext(), llRC);
  EXPECT_TRUE(script::windowVisible(llWindow));
  EXPECT_EQ(llWindowX, 100);
  EXPECT_EQ(llWindowY, 100);
  EXPECT_EQ(llWidth, 640);
  EXPECT_EQ(llHeight, 480);
  EXPECT_EQ(llFullscreen, 0);
  EXPECT_FALSE(script::displaySwitched());

  const llhost::WNDCLASSA& wc = script::lastWindowClass();
  EXPECT_EQ(wc.style, llhost::CS_HREDRAW | llhost::CS_VREDRAW | llhost::CS_OWNDC);
  EXPECT_EQ(wc.lpfnWndProc, &llWndProc);
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_EQ(wc.cbWndExtra, 0);
  EXPECT_EQ(wc.hInstance, llInstance);
  EXPECT_NE(wc.hIcon, nullptr);
  EXPECT_NE(wc.hCursor, nullptr);
  EXPECT_EQ(wc.hbrBackground, nullptr);
  EXPECT_EQ(wc.lpszMenuName, nullptr);
  EXPECT_STREQ(wc.lpszClassName, "OpenGL");

  // Input: both devices acquired, no home, no buttons, the cursor in window
  // coordinates, every key up until the first poll.
  EXPECT_TRUE(script::deviceAcquired("keyboard"));
  EXPECT_TRUE(script::deviceAcquired("mouse"));
  EXPECT_EQ(llHomeX, -1);
  EXPECT_EQ(llHomeY, -1);
  // The cursor was put at screen (150, 130) and the window's corner is at (100, 100), so the
  // stored position is 150 - 100 = 50 and 130 - 100 = 30.
  EXPECT_EQ(llMouseX, 50);
  EXPECT_EQ(llMouseY, 30);
  // The getters measure from the centre of the 640 by 480 client area, so x is 50 - 320 = -270 and
  // y is 30 - 240 = -210.
  EXPECT_EQ(llMouseGetXPos(), 50 - 320);
  EXPECT_EQ(llMouseGetYPos(), 30 - 240);
  EXPECT_EQ(llButtons, 0);
  EXPECT_EQ(llLastButtons, 0);
  ASSERT_NE(llKeyBuffer, nullptr);
  for (int code = 0; code < 256; ++code) EXPECT_EQ(llKeyDown(static_cast<std::uint8_t>(code)), 0);
  // One live allocation is the key-state buffer; the window path itself takes nothing from the
  // heap.
  EXPECT_EQ(vyxMemCount(), 1u);  // the key state, and nothing else from the heap
}

// One row of the pixel-format table: the option bits passed in and the descriptor flags and
// accumulation, depth and stencil bits they must produce.
struct FormatCase {
  std::uint8_t options;
  llhost::DWORD flags;
  llhost::BYTE accum, depth, stencil;
};

TEST_F(LlWindow, PixelFormatRequestFollowsTheOptionBits) {
  using namespace llhost;
  const DWORD base = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  // The 0xE0 rows show that bits outside the four named options add nothing to the request.
  const FormatCase cases[] = {
      {LL_DOUBLEBUFFER | LL_DEPTHBUFFER, base | PFD_DOUBLEBUFFER, 0, 16, 0},
      {0, base, 0, 0, 0},
      {LL_STENCILBUFFER, base, 0, 0, 24},
      {LL_ACCUMBUFFER, base, 24, 0, 0},
      {LL_DOUBLEBUFFER | LL_DEPTHBUFFER | LL_ACCUMBUFFER | LL_STENCILBUFFER, base | PFD_DOUBLEBUFFER, 24, 16, 24},
      {0xE0 | LL_DOUBLEBUFFER | LL_DEPTHBUFFER, base | PFD_DOUBLEBUFFER, 0, 16, 0},
      {0xE0, base, 0, 0, 0},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "options " << int(c.options));
    // Both the layer globals and the script log start fresh for each case, so handles are numbered
    // from 1 again and callsNamed finds this case's calls only.
    llResetLayerState();
    script::reset();
    ASSERT_EQ(llCreateOpenGLWindow("t", c.options, 100, 100, 640, 480), 0);
    PIXELFORMATDESCRIPTOR expected;
    // Zeroing the whole struct first makes the memcmp below also check padding and every unnamed
    // field, which must be zero in the request too.
    std::memset(&expected, 0, sizeof expected);
    expected.nSize = 40;
    expected.nVersion = 1;
    expected.dwFlags = c.flags;
    expected.iPixelType = PFD_TYPE_RGBA;
    expected.cColorBits = 24;
    expected.cAccumBits = c.accum;
    expected.cDepthBits = c.depth;
    expected.cStencilBits = c.stencil;
    expected.iLayerType = PFD_MAIN_PLANE;
    const PIXELFORMATDESCRIPTOR& got = script::lastPixelFormat();
    EXPECT_EQ(got.dwFlags, expected.dwFlags);
    EXPECT_EQ(got.cAccumBits, expected.cAccumBits);
    EXPECT_EQ(got.cDepthBits, expected.cDepthBits);
    EXPECT_EQ(got.cStencilBits, expected.cStencilBits);
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof expected), 0) << "some other field differs";
    // Never full screen: windowed styles, the display left alone.
    EXPECT_TRUE(script::callsNamed("ChangeDisplaySettingsA").empty());
    // The first CreateWindowExA carries the windowed extended style and style, so none of these
    // option sets chose full screen.
    EXPECT_NE(script::callsNamed("CreateWindowExA").at(0).find("(0x40100, \"OpenGL\", \"t\", 0x6cf0000, "),
              std::string::npos);
    llDestroyOpenGLWindow();
  }
}

// The full-screen runs are compared with each other rather than with a fixed list, so only the
// effect of the high bits is tested.
TEST_F(LlWindow, HighOptionBitsChangeNothing) {
  ASSERT_EQ(llCreateOpenGLWindow(kProgramTitle, 0xE0 | LL_DOUBLEBUFFER | LL_DEPTHBUFFER, 100, 100, 640, 480), 0);
  EXPECT_EQ(script::calls(), kWindowedCreation);
  llDestroyOpenGLWindow();
  llResetLayerState();
  script::reset();
  ASSERT_EQ(llCreateOpenGLWindow(kProgramTitle, 0xE0 | LL_FULLSCREEN, 100, 100, 640, 480), 0);
  std::vector<std::string> withHighBits = script::calls();
  llDestroyOpenGLWindow();
  llResetLayerState();
  script::reset();
  ASSERT_EQ(llCreateOpenGLWindow(kProgramTitle, LL_FULLSCREEN, 100, 100, 640, 480), 0);
  EXPECT_EQ(script::calls(), withHighBits);
  llDestroyOpenGLWindow();
}

TEST_F(LlWindow, FullScreenSwitchesTheDisplayAndPlacesAPopupAtTheGivenCorner) {
  using namespace llhost;
  ASSERT_EQ(llCreateOpenGLWindow(kProgramTitle, LL_FULLSCREEN | LL_DOUBLEBUFFER | LL_DEPTHBUFFER,
                                 100, 100, 640, 480),
            0);
  Calls calls = script::calls();
  ASSERT_GE(calls.size(), 6u);
  // In full screen the display switch comes right after the class is registered (index 4), before
  // the window rectangle is adjusted.
  EXPECT_EQ(calls[4], "ChangeDisplaySettingsA(640x480x32, 0x4)");
  EXPECT_EQ(calls[5], "AdjustWindowRectEx(0, 0, 640, 480, 0x80000000, 0, 0x40000)");
  EXPECT_EQ(calls[6],
            "CreateWindowExA(0x40000, \"OpenGL\", \"VYX Particle Test  By: Quarnfelt\", 0x86000000, "
            "100, 100, 640, 480, 0, 0, inst, 0)");
  DEVMODEA expected;
  std::memset(&expected, 0, sizeof expected);
  expected.dmSize = 148;
  expected.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  expected.dmBitsPerPel = 32;
  expected.dmPelsWidth = 640;
  expected.dmPelsHeight = 480;
  // The same three field flags as set below, checked here as one literal value.
  EXPECT_EQ(script::lastDisplayMode().dmFields, 0x1C0000u);
  // The expected mode is zeroed first, so every field other than the five set here must be zero in
  // the request.
  EXPECT_EQ(std::memcmp(&script::lastDisplayMode(), &expected, sizeof expected), 0)
      << "only size, fields, depth and resolution are set";
  EXPECT_EQ(llFullscreen, 1);
  EXPECT_TRUE(script::displaySwitched());
  EXPECT_EQ(llWindowX, 100);
  EXPECT_EQ(llWindowY, 100);

  // Closing the layer gives the display back first.
  script::clearCalls();
  llDestroyOpenGLWindow();
  ASSERT_FALSE(script::calls().empty());
  // The display mode is restored before any window or context is released.
  EXPECT_EQ(script::calls()[0], "ChangeDisplaySettingsA(0, 0x0)");
  EXPECT_FALSE(script::displaySwitched());
  EXPECT_EQ(llFullscreen, 0);
}

TEST_F(LlWindow, TeardownReleasesEverythingInOrderAndClearsTheHandles) {
  ASSERT_EQ(llCreateOpenGLWindow(kProgramTitle, LL_DOUBLEBUFFER | LL_DEPTHBUFFER, 100, 100, 640, 480), 0);
  script::clearCalls();
  llDestroyOpenGLWindow();
  // The context is made not current and deleted before its DC is released, and the DC is released
  // before the window is destroyed. DestroyWindow delivers message 0x2, WM_DESTROY, to llWndProc,
  // which passes it to DefWindowProcA. The input objects go last, each device unacquired before it
  // is released.
  EXPECT_EQ(script::calls(), (Calls{
                                 "wglMakeCurrent(0, 0)",
                                 "wglDeleteContext(rc1)",
                                 "ReleaseDC(wnd1, dc1)",
                                 "DestroyWindow(wnd1)",
                                 "DefWindowProcA(wnd1, 0x2, 0, 0)",
                                 "UnregisterClassA(\"OpenGL\", inst)",
                                 "IDirectInputDevice_Unacquire(keyboard)",
                                 "IDirectInputDevice_Release(keyboard)",
                                 "IDirectInputDevice_Unacquire(mouse)",
                                 "IDirectInputDevice_Release(mouse)",
                                 "IDirectInput_Release(di1)",
                             }));
  EXPECT_EQ(script::windowCount(), 0);
  EXPECT_EQ(script::deviceCount(), 0);
  EXPECT_EQ(script::inputObjectCount(), 0);
  EXPECT_EQ(script::currentContext(), nullptr);
  EXPECT_FALSE(script::classRegistered("OpenGL"));
  EXPECT_EQ(llRC, nullptr);
  EXPECT_EQ(llDC, nullptr);
  EXPECT_EQ(llWindow, nullptr);
  EXPECT_EQ(llKeyboard, nullptr);
  EXPECT_EQ(llMouse, nullptr);
  EXPECT_EQ(llDirectInput, nullptr);
  EXPECT_EQ(llKeyBuffer, nullptr);

  // A second teardown meets nothing released twice: only the two calls that
  // always run.
  script::clearCalls();
  llDestroyOpenGLWindow();
  // With every handle already null, only the unconditional unbind and class unregistration run
  // again.
  EXPECT_EQ(script::calls(), (Calls{"wglMakeCurrent(0, 0)", "UnregisterClassA(\"OpenGL\", inst)"}));
  script::clearCalls();
  // shutdownLL finds no input objects left and makes no platform call at all.
  shutdownLL();
  EXPECT_TRUE(script::calls().empty());
}

TEST_F(LlWindow, SwapBuffersPresentsTheWindowsDeviceContextAndGivesItsResult) {
  ASSERT_EQ(llCreateOpenGLWindow(kProgramTitle, LL_DOUBLEBUFFER, 100, 100, 640, 480), 0);
  script::clearCalls();
  EXPECT_NE(llSwapBuffers(), 0);
  // The second SwapBuffers is scripted to fail; llSwapBuffers passes that failure on as 0.
  script::failCall("SwapBuffers");
  EXPECT_EQ(llSwapBuffers(), 0);
  EXPECT_EQ(script::calls(), (Calls{"SwapBuffers(dc1)", "SwapBuffers(dc1)"}));
  llDestroyOpenGLWindow();
}

// ---------------------------------------------------------------------------
// Failures of the creation steps.
enum Kind { A, B, C };

struct FailCase {
  const char* call;  // the platform call made to fail
  int nth;           // which call of that name
  const char* text;
  Kind kind;
};

// The rows follow the creation order. nth 2 picks the mouse's call where the keyboard makes the
// same call first. "key state allocation" is not a platform call; runFailure makes the heap
// allocation fail instead.
const FailCase kFailures[] = {
    {"GetModuleHandleA", 1, "Was not able to get instance handle.", A},
    {"LoadIconA", 1, "Cursor and/or Icon not loaded properly.", A},
    {"LoadCursorA", 1, "Cursor and/or Icon not loaded properly.", A},
    {"RegisterClassA", 1, "Wasn't able to regiser windowclass.", A},
    {"ChangeDisplaySettingsA", 1, "Wasn't able to change screen mode.", A},
    {"AdjustWindowRectEx", 1, "Was not able to calculate proper size of window.", A},
    {"CreateWindowExA", 1, "Could not create window.", B},
    {"GetDC", 1, "Could not get the device context for window.", B},
    {"ChoosePixelFormat", 1, "Could not find a good pixel format.", B},
    {"SetPixelFormat", 1, "Could not set pixel format.", B},
    {"wglCreateContext", 1, "Wasn't able to create rendering context.", B},
    {"wglMakeCurrent", 1, "Could not activate rendering context.", B},
    {"DirectInputCreateA", 1, "setupLL failed!!", C},
    {"IDirectInput_CreateDevice", 1, "setupLL failed!!", C},
    {"IDirectInputDevice_SetDataFormat", 1, "setupLL failed!!", C},
    {"IDirectInputDevice_SetCooperativeLevel", 1, "setupLL failed!!", C},
    {"IDirectInputDevice_Acquire", 1, "setupLL failed!!", C},
    {"key state allocation", 1, "setupLL failed!!", C},
    {"IDirectInput_CreateDevice", 2, "setupLL failed!!", C},
    {"IDirectInputDevice_SetDataFormat", 2, "setupLL failed!!", C},
    {"IDirectInputDevice_SetCooperativeLevel", 2, "setupLL failed!!", C},
    {"IDirectInputDevice_SetProperty", 1, "setupLL failed!!", C},
    {"IDirectInputDevice_Acquire", 2, "setupLL failed!!", C},
};

// The teardown that follows a failure: what the failed step leaves behind.
Calls expectedTeardown(const FailCase& f, bool fullscreen) {
  Calls out;
  // Only meaningful for kinds B and C. If the display was switched, restoring it comes first in
  // any teardown.
  if (fullscreen) out.push_back("ChangeDisplaySettingsA(0, 0x0)");
  out.push_back("wglMakeCurrent(0, 0)");
  std::string call = f.call;
  // Each handle exists only if the step that makes it and every step before it succeeded. For
  // example, a failing GetDC leaves a window but no DC and no context.
  bool window = call != "CreateWindowExA";
  bool dc = window && call != "GetDC";
  // A failing wglMakeCurrent still leaves a created context to delete.
  bool rc = dc && call != "ChoosePixelFormat" && call != "SetPixelFormat" && call != "wglCreateContext";
  if (rc) out.push_back("wglDeleteContext(rc1)");
  if (dc) out.push_back("ReleaseDC(wnd1, dc1)");
  if (window) {
    out.push_back("DestroyWindow(wnd1)");
    out.push_back("DefWindowProcA(wnd1, 0x2, 0, 0)");
  }
  out.push_back("UnregisterClassA(\"OpenGL\", inst)");
  if (f.kind == C) {
    // Exactly what setupLL had made before its failing step.
    bool keyboard = !(call == "DirectInputCreateA" || (call == "IDirectInput_CreateDevice" && f.nth == 1));
    // The mouse exists once the second CreateDevice succeeds. Any later mouse step (nth 2, or
    // SetProperty, which only the mouse makes) leaves it to release. The key-state allocation
    // falls between the devices, so it leaves the keyboard only.
    bool mouse = keyboard && (call == "IDirectInputDevice_SetProperty" ||
                              (f.nth == 2 && call != "IDirectInput_CreateDevice"));
    if (keyboard) {
      out.push_back("IDirectInputDevice_Unacquire(keyboard)");
      out.push_back("IDirectInputDevice_Release(keyboard)");
    }
    if (mouse) {
      out.push_back("IDirectInputDevice_Unacquire(mouse)");
      out.push_back("IDirectInputDevice_Release(mouse)");
    }
    // The input object exists unless its own creation failed.
    if (call != "DirectInputCreateA") out.push_back("IDirectInput_Release(di1)");
  }
  return out;
}

void runFailure(const FailCase& f, bool fullscreen) {
  // The message box call, written as the script logs it, so the log can be split at this point.
  const std::string box = std::string("MessageBoxA(0, \"") + f.text + "\", \"Error\", 0x0)";
  if (std::string(f.call) == "key state allocation") {
    vyxMemFailAt(1);
  } else {
    script::failCall(f.call, f.nth);
  }
  std::uint8_t options = LL_DOUBLEBUFFER | LL_DEPTHBUFFER | (fullscreen ? LL_FULLSCREEN : 0);
  // Every failing step makes creation return 1.
  ASSERT_EQ(llCreateOpenGLWindow(kProgramTitle, options, 100, 100, 640, 480), 1);

  // One box, caption "Error", the step's text.
  ASSERT_EQ(script::messageBoxes().size(), 1u);
  const script::MessageBox& shown = script::messageBoxes()[0];
  EXPECT_EQ(shown.text, f.text);
  EXPECT_EQ(shown.caption, "Error");
  EXPECT_EQ(shown.type, llhost::MB_OK);
  EXPECT_EQ(shown.visibleWindows, 0) << "no window is ever shown with the box";

  const Calls& calls = script::calls();
  // Calls before the box show what failed and why. Calls after it are the unwinding, which must
  // match the kind.
  size_t at = 0;
  while (at < calls.size() && calls[at] != box) ++at;
  ASSERT_LT(at, calls.size()) << "no message box call";
  Calls before(calls.begin(), calls.begin() + static_cast<long>(at));
  Calls after(calls.begin() + static_cast<long>(at) + 1, calls.end());

  if (f.kind == A) {
    EXPECT_EQ(shown.windows, 0);
    EXPECT_EQ(script::callsNamed("CreateWindowExA").size(), 0u);
    std::string call = f.call;
    // A failed icon load is only reported after the cursor load, so the two are checked together.
    if (call == "LoadIconA") {
      // Both are loaded before either is tested.
      EXPECT_EQ(before.back(), "LoadCursorA(0, 32512)");
    }
    // A failing display switch or rectangle adjustment happens after the class is registered, so
    // the class is unregistered after the box. The display is restored only when the switch had
    // succeeded, that is, when AdjustWindowRectEx fails in full screen.
    if (call == "ChangeDisplaySettingsA" || call == "AdjustWindowRectEx") {
      // The class (and a switched display) are given back after the box.
      Calls undo;
      if (call == "AdjustWindowRectEx" && fullscreen) undo.push_back("ChangeDisplaySettingsA(0, 0x0)");
      undo.push_back("UnregisterClassA(\"OpenGL\", inst)");
      EXPECT_EQ(after, undo);
    } else {
      EXPECT_TRUE(after.empty()) << "kind A tears nothing down";
    }
    EXPECT_FALSE(script::classRegistered("OpenGL"));
  } else if (f.kind == B) {
    // The box first, while what was made still stands; then the teardown.
    EXPECT_EQ(shown.windows, std::string(f.call) == "CreateWindowExA" ? 0 : 1);
    EXPECT_EQ(shown.displaySwitched, fullscreen);
    EXPECT_EQ(after, expectedTeardown(f, fullscreen));
  } else {
    // The teardown first: the window is gone when the box opens.
    EXPECT_EQ(shown.windows, 0);
    EXPECT_FALSE(shown.displaySwitched);
    EXPECT_TRUE(after.empty());
    // The last calls before the box must be exactly the teardown, so the box is the final call of
    // the failed creation.
    Calls tail(before.end() - static_cast<long>(expectedTeardown(f, fullscreen).size()), before.end());
    EXPECT_EQ(tail, expectedTeardown(f, fullscreen));
    EXPECT_EQ(script::inputObjectCount(), 0);
    EXPECT_EQ(script::deviceCount(), 0);
    EXPECT_EQ(llKeyBuffer, nullptr);
  }
  // Whatever the kind, nothing is left: no window, no context, the display
  // back in its mode.
  EXPECT_EQ(script::windowCount(), 0);
  EXPECT_EQ(script::currentContext(), nullptr);
  EXPECT_FALSE(script::displaySwitched());
  EXPECT_EQ(llFullscreen, 0);
}

TEST_F(LlWindow, EveryFailingStepShowsItsTextThenTearsDownByItsKind) {
  for (const FailCase& f : kFailures) {
    for (bool fullscreen : {false, true}) {
      // A windowed creation never calls ChangeDisplaySettingsA, so that failure has no windowed
      // case.
      if (std::string(f.call) == "ChangeDisplaySettingsA" && !fullscreen) continue;
      SCOPED_TRACE(testing::Message() << f.call << " #" << f.nth << (fullscreen ? ", full screen" : ""));
      llResetLayerState();
      script::reset();
      // The heap failure point is set back to 0 before each run; only the allocation case moves it
      // to 1.
      vyxMemFailAt(0);
      runFailure(f, fullscreen);
    }
  }
}

TEST_F(LlWindow, AnyRefusalOfTheDisplaySwitchFailsBeforeAWindowIsMade) {
  // A positive code and an arbitrary negative one, besides DISP_CHANGE_BADMODE: all of them count
  // as a refusal.
  for (llhost::LONG refusal : {llhost::DISP_CHANGE_BADMODE, llhost::LONG{1}, llhost::LONG{-5}}) {
    SCOPED_TRACE(refusal);
    llResetLayerState();
    script::reset();
    script::failCallWith("ChangeDisplaySettingsA", refusal);
    EXPECT_EQ(llCreateOpenGLWindow(kProgramTitle, LL_FULLSCREEN, 100, 100, 640, 480), 1);
    ASSERT_EQ(script::messageBoxes().size(), 1u);
    EXPECT_EQ(script::messageBoxes()[0].text, "Wasn't able to change screen mode.");
    EXPECT_TRUE(script::callsNamed("CreateWindowExA").empty());
    EXPECT_EQ(llFullscreen, 0);
  }
}

// ---------------------------------------------------------------------------
// The window procedure.
TEST_F(LlWindow, ProcedureAnswersCreateItselfAndPassesOtherMessagesOn) {
  ASSERT_EQ(llCreateOpenGLWindow(kProgramTitle, LL_DOUBLEBUFFER, 100, 100, 640, 480), 0);
  script::clearCalls();
  // A distinct default result shows that passed-on messages return DefWindowProcA's value
  // unchanged.
  script::setDefWindowProcResult(0x5A5A);
  // WM_CREATE is answered with 0 and no platform call, whatever its parameters.
  EXPECT_EQ(llWndProc(llWindow, llhost::WM_CREATE, 3, 4), 0);
  EXPECT_TRUE(script::calls().empty());
  struct Passed {
    llhost::UINT message;
    const char* call;
  };
  // Known messages and one arbitrary number all take the same path, with both parameters passed
  // through.
  const Passed passed[] = {
      {llhost::WM_SIZE, "DefWindowProcA(wnd1, 0x5, 7, 9)"},
      {llhost::WM_PAINT, "DefWindowProcA(wnd1, 0xf, 7, 9)"},
      {llhost::WM_DESTROY, "DefWindowProcA(wnd1, 0x2, 7, 9)"},
      {llhost::WM_KEYDOWN, "DefWindowProcA(wnd1, 0x100, 7, 9)"},
      {0x7FFF, "DefWindowProcA(wnd1, 0x7fff, 7, 9)"},
  };
  for (const Passed& p : passed) {
    script::clearCalls();
    EXPECT_EQ(llWndProc(llWindow, p.message, 7, 9), 0x5A5A);
    EXPECT_EQ(script::calls(), Calls{p.call});
  }
  llDestroyOpenGLWindow();
}

// Reads the whole file into one string; a missing file gives an empty one.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// These are globals because the atexit handler takes no arguments. The child writes them before it
// registers the handler.
FILE* closeLog = nullptr;
size_t callsAtClose = 0;

// Writes the calls logged after the close message was queued. It runs inside exit, after the
// teardown and before the standard library flushes closeLog, so its lines follow the
// still-buffered fps line.
void writeTeardownAtExit() {
  for (size_t i = callsAtClose; i < script::calls().size(); ++i) {
    std::fprintf(closeLog, "%s\n", script::calls()[i].c_str());
  }
}

// Closing the window, as the pump delivers it: teardown (full screen: the
// display back first), then the process ends with code 0 and the standard
// library flushes open streams.
TEST_F(LlWindow, CloseTearsDownThenExitsWithCodeZeroFlushingStreams) {
  // The child is forked from this process, so it writes to this path.
  GTEST_FLAG_SET(death_test_style, "fast");
  // mkstemp makes a unique file that the child reopens by name; the parent reads it back after the
  // child ends.
  char path[] = "/tmp/ll_window_close_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EXIT(
      {
        closeLog = std::fopen(path, "w");
        if (closeLog == nullptr) std::_Exit(3);
        if (llCreateOpenGLWindow(kProgramTitle, LL_FULLSCREEN | LL_DOUBLEBUFFER, 100, 100, 640, 480) != 0) {
          // Exit codes 3, 4 and 5 each mark where the child stopped, so a wrong code tells which
          // step went wrong.
          std::_Exit(4);
        }
        std::fprintf(closeLog, "Fps: 60\n");  // left in the stream's buffer
        std::atexit(writeTeardownAtExit);
        script::queueMessage(llWindow, llhost::WM_CLOSE);
        callsAtClose = script::calls().size();
        llHandleEvents(LL_EVENT_CHECK);
        std::_Exit(5);  // never reached
      },
      ::testing::ExitedWithCode(0), "");
  // The buffered fps line is present, so streams were flushed by a normal exit, not by _Exit. The
  // display is restored before the rest of the teardown, which is the same order as a plain
  // destroy.
  EXPECT_EQ(readFile(path),
            "Fps: 60\n"
            "PeekMessageA(0, 0, 0, 1)\n"
            "DispatchMessageA(wnd1, 0x10)\n"
            "ChangeDisplaySettingsA(0, 0x0)\n"
            "wglMakeCurrent(0, 0)\n"
            "wglDeleteContext(rc1)\n"
            "ReleaseDC(wnd1, dc1)\n"
            "DestroyWindow(wnd1)\n"
            "DefWindowProcA(wnd1, 0x2, 0, 0)\n"
            "UnregisterClassA(\"OpenGL\", inst)\n"
            "IDirectInputDevice_Unacquire(keyboard)\n"
            "IDirectInputDevice_Release(keyboard)\n"
            "IDirectInputDevice_Unacquire(mouse)\n"
            "IDirectInputDevice_Release(mouse)\n"
            "IDirectInput_Release(di1)\n");
  std::remove(path);
}

}  // namespace
