// The LL layer over SDL2 in a real X server (each case gets a private Xvfb
// without a window manager).
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "ll.h"
#include "llgl.h"
#include "x11.h"

namespace {

const char kTitle[] = "LL window test";

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    display = sbOpenDisplay(&err);
    ASSERT_NE(display, nullptr) << err;
  }
  void TearDown() override {
    if (display != nullptr) sbCloseDisplay(display);
  }
  // Polls the layer until `done` holds, for up to `ms` milliseconds.
  template <typename Done>
  bool pollUntil(Done done, int ms = 3000) {
    for (int waited = 0; waited <= ms; waited += 10) {
      EXPECT_EQ(llHandleEvents(LL_EVENT_CHECK), 0);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Opens the layer's window and waits until the server shows it; 0 when
  // either fails.
  Window openWindow() {
    if (llCreateOpenGLWindow(kTitle, LL_DOUBLEBUFFER, 100, 100, 640, 480) != 0) return 0;
    Window window = sbFindWindow(display, kTitle, 2.0);
    // Give the server a moment with the freshly mapped window.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return window;
  }
  Display* display = nullptr;
};

TEST_F(SdlWindow, OpensAt100x100WithA640x480ClientAreaAndACurrentContext) {
  ASSERT_EQ(llCreateOpenGLWindow(kTitle, LL_DOUBLEBUFFER | LL_DEPTHBUFFER, 100, 100, 640, 480), 0);
  EXPECT_NE(llInstance, nullptr);
  EXPECT_NE(llWindow, nullptr);
  EXPECT_NE(llDC, nullptr);
  EXPECT_NE(llRC, nullptr);
  EXPECT_EQ(llFullscreen, 0);
  EXPECT_EQ(llWindowX, 100);
  EXPECT_EQ(llWindowY, 100);
  EXPECT_EQ(llWidth, 640);
  EXPECT_EQ(llHeight, 480);
  ASSERT_NE(llKeyBuffer, nullptr);

  // The context is current: GL answers, with the buffers asked for and a
  // viewport over the whole client area.
  const GLubyte* version = glGetString(GL_VERSION);
  ASSERT_NE(version, nullptr);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 480);
  GLboolean doubleBuffered = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  EXPECT_EQ(doubleBuffered, GL_TRUE);
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_GE(depthBits, 16);

  // The X server shows the window where it was asked for, at its size.
  Window window = sbFindWindow(display, kTitle, 2.0);
  ASSERT_NE(window, 0u);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(sbGeometry(display, window, &x, &y, &width, &height));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);

  // A frame drawn and swapped reaches the screen.
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_NE(llSwapBuffers(), 0);
  glFinish();
  sbSync(display);
  unsigned long pixel = 0;
  for (int i = 0; i < 100 && (pixel = sbWindowPixel(display, window, 320, 240)) != 0xFF0000ul; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(pixel, 0xFF0000ul);

  llDestroyOpenGLWindow();
  EXPECT_EQ(llWindow, nullptr);
  EXPECT_EQ(llKeyBuffer, nullptr);
  sbSync(display);
  EXPECT_EQ(sbFindWindow(display, kTitle, 0), 0u);
}

TEST_F(SdlWindow, KeysPressedThroughTheServerShowInTheKeyBuffer) {
  ASSERT_EQ(llCreateOpenGLWindow(kTitle, LL_DOUBLEBUFFER | LL_DEPTHBUFFER, 100, 100, 640, 480), 0);
  ASSERT_NE(sbFindWindow(display, kTitle, 2.0), 0u);
  // Every key starts up.
  for (int code = 0; code < 256; ++code) ASSERT_EQ(llKeyDown(static_cast<std::uint8_t>(code)), 0) << code;
  // Give the server a moment with the freshly mapped window.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  llHandleEvents(LL_EVENT_CHECK);

  struct Key {
    unsigned long keysym;
    std::uint8_t code;
  };
  const Key keys[] = {{XK_Escape, LL_KEY_ESC}, {XK_w, LL_KEY_W},     {XK_a, LL_KEY_A},
                      {XK_s, LL_KEY_S},        {XK_d, LL_KEY_D},     {XK_Up, LL_KEY_UP},
                      {XK_Left, LL_KEY_LEFT},  {XK_Right, LL_KEY_RIGHT}, {XK_Down, LL_KEY_DOWN},
                      {XK_1, 0x02},            {XK_space, 0x39},     {XK_Return, 0x1C},
                      {XK_F1, 0x3B},           {XK_KP_Enter, 0x9C},  {XK_Control_R, 0x9D}};
  for (const Key& key : keys) {
    SCOPED_TRACE(testing::Message() << "scan code 0x" << std::hex << int(key.code));
    ASSERT_TRUE(sbKeyDown(display, key.keysym));
    EXPECT_TRUE(pollUntil([&] { return llKeyDown(key.code) == 0x80; }));
    // Only that key is down.
    for (int code = 0; code < 256; ++code) {
      if (code != key.code) {
        EXPECT_EQ(llKeyBuffer[code] & 0x80, 0) << "also down: " << code;
      }
    }
    ASSERT_TRUE(sbKeyUp(display, key.keysym));
    EXPECT_TRUE(pollUntil([&] { return llKeyDown(key.code) == 0; }));
  }
  // Two keys held together.
  sbKeyDown(display, XK_w);
  sbKeyDown(display, XK_Left);
  EXPECT_TRUE(pollUntil([&] { return llKeyDown(LL_KEY_W) && llKeyDown(LL_KEY_LEFT); }));
  sbKeyUp(display, XK_w);
  sbKeyUp(display, XK_Left);
  EXPECT_TRUE(pollUntil([&] { return !llKeyDown(LL_KEY_W) && !llKeyDown(LL_KEY_LEFT); }));
  llDestroyOpenGLWindow();
}

// The mouse over SDL: the home point at the centre of a 640 x 480 window at
// (100, 100), a real pointer moved through the server.
TEST_F(SdlWindow, PointerMotionIsReportedFromTheHomeAndThePointerPutBack) {
  ASSERT_EQ(llCreateOpenGLWindow(kTitle, LL_DOUBLEBUFFER | LL_DEPTHBUFFER, 100, 100, 640, 480), 0);
  ASSERT_NE(sbFindWindow(display, kTitle, 2.0), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  llMouseSetHome(0, 0);
  llMouseSetPosition(0, 0);
  int x = 0, y = 0;
  for (int i = 0; i < 100 && !(sbPointer(display, &x, &y) && x == 420 && y == 340); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(x, 420);
  EXPECT_EQ(y, 340);
  EXPECT_TRUE(pollUntil([] { return llMouseGetXPos() == 0 && llMouseGetYPos() == 0; }));

  sbFakeMotion(display, 430, 335);
  EXPECT_TRUE(pollUntil([] { return llMouseGetXPos() == 10 && llMouseGetYPos() == -5; }));
  // The poll that saw the motion put the pointer back on the home.
  sbSync(display);
  for (int i = 0; i < 100 && !(sbPointer(display, &x, &y) && x == 420 && y == 340); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(x, 420);
  EXPECT_EQ(y, 340);
  EXPECT_TRUE(pollUntil([] { return llMouseGetXPos() == 0 && llMouseGetYPos() == 0; }));

  // Buttons: X buttons 1 and 3 are the left and right buttons.
  sbFakeButton(display, 1, true);
  EXPECT_TRUE(pollUntil([] { return llMouseButtonDown(LL_BUTTON_LEFT) != 0; }));
  sbFakeButton(display, 3, true);
  EXPECT_TRUE(pollUntil([] { return llMouseButtonDown(LL_BUTTON_RIGHT) != 0; }));
  sbFakeButton(display, 1, false);
  EXPECT_TRUE(pollUntil([] { return llMouseButtonClicked(LL_BUTTON_LEFT) == 1; }));
  EXPECT_EQ(llMouseButtonDown(LL_BUTTON_RIGHT), LL_BUTTON_RIGHT);
  sbFakeButton(display, 3, false);
  EXPECT_TRUE(pollUntil([] { return llButtons == 0; }));
  llDestroyOpenGLWindow();
}

// Reads the mouse device's buffer directly, as the layer does.
llhost::HRESULT readMouse(llhost::DIDEVICEOBJECTDATA* event, llhost::DWORD* count) {
  *count = 1;
  return llhost::IDirectInputDevice_GetDeviceData(llMouse, sizeof *event, event, count, 0);
}

TEST_F(SdlWindow, MouseBufferHolds16EventsThenReportsTheOverflow) {
  ASSERT_EQ(llCreateOpenGLWindow(kTitle, LL_DOUBLEBUFFER, 100, 100, 640, 480), 0);
  ASSERT_NE(sbFindWindow(display, kTitle, 2.0), 0u);
  sbFakeMotion(display, 300, 300);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  llhost::DIDEVICEOBJECTDATA event = {};
  llhost::DWORD count = 0;
  for (int i = 0; i < 1000; ++i) {  // empty the buffer
    llhost::HRESULT hr = readMouse(&event, &count);
    if (hr == llhost::DI_OK && count == 0) break;
  }
  // Twelve clicks: 24 button events between two reads.
  for (int i = 0; i < 12; ++i) {
    sbFakeButton(display, 1, true);
    sbFakeButton(display, 1, false);
  }
  sbSync(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The oldest event comes with the overflow; 15 more follow; the rest were lost.
  EXPECT_EQ(readMouse(&event, &count), llhost::DI_BUFFEROVERFLOW);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(event.dwOfs, llhost::DIMOFS_BUTTON0);
  EXPECT_EQ(event.dwData & 0x80, 0x80u);
  int more = 0;
  while (readMouse(&event, &count) == llhost::DI_OK && count == 1) {
    EXPECT_EQ(event.dwOfs, llhost::DIMOFS_BUTTON0);
    EXPECT_EQ(event.dwData & 0x80, (more % 2 == 0) ? 0u : 0x80u);
    ++more;
  }
  EXPECT_EQ(more, 15);
  llDestroyOpenGLWindow();
}

TEST_F(SdlWindow, FocusLossTakesTheMouseAwayAndReportsInputLostOnce) {
  Window window = openWindow();
  ASSERT_NE(window, 0u);
  llHandleEvents(LL_EVENT_CHECK);
  sbFocusElsewhere(display);
  llhost::DIDEVICEOBJECTDATA event = {};
  llhost::DWORD count = 0;
  llhost::HRESULT hr = llhost::DI_OK;
  for (int i = 0; i < 300 && (hr = readMouse(&event, &count)) != llhost::DIERR_INPUTLOST; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(hr, llhost::DIERR_INPUTLOST);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(readMouse(&event, &count), llhost::DIERR_NOTACQUIRED);

  // Asked for while another window has the focus, the mouse is refused and
  // its input stays lost: the next read reports the loss again.
  EXPECT_EQ(llhost::IDirectInputDevice_Acquire(llMouse), llhost::DIERR_NOTACQUIRED);
  EXPECT_EQ(readMouse(&event, &count), llhost::DIERR_INPUTLOST);
  EXPECT_EQ(readMouse(&event, &count), llhost::DIERR_NOTACQUIRED);

  // With the focus back it is the window's again.
  sbFocus(display, window);
  EXPECT_TRUE(sbWaitFor(
      [] { return llhost::IDirectInputDevice_Acquire(llMouse) == llhost::DI_OK; }, 3.0, 10));
  EXPECT_EQ(readMouse(&event, &count), llhost::DI_OK);
  llDestroyOpenGLWindow();
}

// The mouse is a foreground device: while another program has the focus,
// moving the pointer over the window leaves it where it is; once the window
// has the focus back, the layer keeps the pointer on its home again.
TEST_F(SdlWindow, PointerIsHomedOnlyWhileTheWindowHasTheFocus) {
  Window window = openWindow();
  ASSERT_NE(window, 0u);
  llMouseSetHome(0, 0);  // the window centre, the screen point (420, 340)
  // Polls the layer while the pointer is moved over the window, and tells
  // whether a poll put it back on the home.
  auto homedAfterMoveTo = [&](int x, int y) {
    sbFakeMotion(display, x, y);
    return pollUntil([&] {
      int px = 0, py = 0;
      return sbPointer(display, &px, &py) && px == 420 && py == 340;
    }, 1000);
  };
  EXPECT_TRUE(homedAfterMoveTo(430, 335)) << "not homed with the focus";

  sbFocusElsewhere(display);
  // However long the layer polls, and wherever the pointer goes over the
  // window, it is neither acquired nor homed.
  for (int x : {200, 300, 500, 600}) {
    EXPECT_FALSE(homedAfterMoveTo(x, 200)) << "homed at x " << x << " without the focus";
    int px = 0, py = 0;
    ASSERT_TRUE(sbPointer(display, &px, &py));
    EXPECT_EQ(px, x);
    EXPECT_EQ(py, 200);
  }
  EXPECT_EQ(llhost::IDirectInputDevice_Acquire(llMouse), llhost::DIERR_NOTACQUIRED);

  // The focus back: the layer's next poll that meets the loss acquires the
  // mouse, and a move is homed again.
  sbFocus(display, window);
  int x = 250;
  EXPECT_TRUE(sbWaitFor([&] { return homedAfterMoveTo(x++, 250); }, 5.0, 0))
      << "not homed once the focus is back";
  llDestroyOpenGLWindow();
}

// The keyboard reads only keys typed into the window: while another window
// has the focus, a held key does not show in the key state.
TEST_F(SdlWindow, KeysTypedIntoAnotherWindowDoNotShow) {
  Window window = openWindow();
  ASSERT_NE(window, 0u);
  sbFocusElsewhere(display);
  ASSERT_TRUE(sbKeyDown(display, XK_w));
  EXPECT_FALSE(pollUntil([] { return llKeyDown(LL_KEY_W) != 0; }, 500));
  ASSERT_TRUE(sbKeyUp(display, XK_w));

  sbFocus(display, window);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(sbKeyDown(display, XK_w));
  EXPECT_TRUE(pollUntil([] { return llKeyDown(LL_KEY_W) == 0x80; }));
  ASSERT_TRUE(sbKeyUp(display, XK_w));
  EXPECT_TRUE(pollUntil([] { return llKeyDown(LL_KEY_W) == 0; }));
  llDestroyOpenGLWindow();
}

// ---- Window events are messages ---------------------------------------------

// The messages queued for the layer's window, taken straight from the
// stand-in's queue until none has come for `quietMs`.
std::vector<llhost::MSG> takeMessages(int quietMs) {
  std::vector<llhost::MSG> taken;
  for (int quiet = 0; quiet < quietMs; quiet += 10) {
    llhost::MSG msg = {};
    while (llhost::PeekMessageA(&msg, nullptr, 0, 0, llhost::PM_REMOVE)) {
      taken.push_back(msg);
      quiet = 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return taken;
}

// A key message's lParam: repeat count 1, the scan code (bit 0x80 of the
// layer's codes is the extended-key bit), Alt, already down, going up.
llhost::LPARAM keyBits(std::uint8_t code, bool alt, bool down) {
  std::uint32_t bits = 1u | (static_cast<std::uint32_t>(code & 0x7F) << 16);
  if (code & 0x80) bits |= 1u << 24;
  if (alt) bits |= 1u << 29;
  if (!down) bits |= (1u << 30) | (1u << 31);
  return static_cast<llhost::LPARAM>(static_cast<std::int32_t>(bits));
}

// Client point (x, y) as a pointer message's lParam.
llhost::LPARAM at(int x, int y) { return static_cast<llhost::LPARAM>(y * 65536 + x); }

struct Expected {
  llhost::UINT message;
  llhost::WPARAM wParam;
  llhost::LPARAM lParam;
};

// Each user action through the server is one message to the window, with
// its own kind and parameters, in the order the actions came; text input
// (the letters typed) is none.
TEST_F(SdlWindow, EveryWindowEventIsOneMessageInTheOrderTheyCame) {
  using namespace llhost;
  Window window = openWindow();
  ASSERT_NE(window, 0u);
  takeMessages(300);  // what showing the window brought
  // A user's actions, milliseconds apart (the display takes a key released
  // and pressed again within 2 ms for a repeat). Screen (300, 200) is
  // client (200, 100); the wheel messages carry the screen point.
  const std::function<void()> actions[] = {
      [&] { sbFakeMotion(display, 300, 200); },
      [&] { sbKeyDown(display, XK_w); },
      [&] { sbKeyUp(display, XK_w); },
      [&] { sbKeyDown(display, XK_Up); },
      [&] { sbKeyUp(display, XK_Up); },
      [&] { sbKeyDown(display, XK_Alt_L); },
      [&] { sbKeyDown(display, XK_w); },
      [&] { sbKeyUp(display, XK_w); },
      [&] { sbKeyUp(display, XK_Alt_L); },
      [&] { sbFakeButton(display, 1, true); },
      [&] { sbFakeButton(display, 1, false); },
      [&] { sbFakeButton(display, 3, true); },
      [&] { sbFakeButton(display, 2, true); },
      [&] { sbFakeButton(display, 2, false); },
      [&] { sbFakeButton(display, 3, false); },
      [&] { sbFakeButton(display, 4, true); },  // the wheel a notch away from the user
      [&] { sbFakeButton(display, 4, false); },
      [&] { sbFakeButton(display, 5, true); },  // and back
      [&] { sbFakeButton(display, 5, false); },
      [&] { sbFocusElsewhere(display); },
      [&] { sbFocus(display, window); },
      [&] { sbUncover(display, window); },
  };
  for (const auto& act : actions) {
    act();
    sbSleepMs(10);
  }
  sbSync(display);
  const Expected expected[] = {
      {WM_MOUSEMOVE, 0, at(200, 100)},
      {WM_KEYDOWN, 0, keyBits(LL_KEY_W, false, true)},
      {WM_KEYUP, 0, keyBits(LL_KEY_W, false, false)},
      {WM_KEYDOWN, 0, keyBits(LL_KEY_UP, false, true)},
      {WM_KEYUP, 0, keyBits(LL_KEY_UP, false, false)},
      {WM_SYSKEYDOWN, 0, keyBits(0x38, true, true)},
      {WM_SYSKEYDOWN, 0, keyBits(LL_KEY_W, true, true)},
      {WM_SYSKEYUP, 0, keyBits(LL_KEY_W, true, false)},
      {WM_SYSKEYUP, 0, keyBits(0x38, true, false)},
      {WM_LBUTTONDOWN, MK_LBUTTON, at(200, 100)},
      {WM_LBUTTONUP, 0, at(200, 100)},
      {WM_RBUTTONDOWN, MK_RBUTTON, at(200, 100)},
      {WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, at(200, 100)},
      {WM_MBUTTONUP, MK_RBUTTON, at(200, 100)},
      {WM_RBUTTONUP, 0, at(200, 100)},
      {WM_MOUSEWHEEL, 120u << 16, at(300, 200)},
      {WM_MOUSEWHEEL, 0xFF88u << 16, at(300, 200)},
      {WM_KILLFOCUS, 0, 0},
      {WM_SETFOCUS, 0, 0},
      {WM_PAINT, 0, 0},
  };
  const std::vector<MSG> taken = takeMessages(500);
  ASSERT_EQ(taken.size(), std::size(expected)) << "messages: " << [&] {
    std::ostringstream names;
    for (const MSG& m : taken) names << std::hex << "0x" << m.message << "/" << m.lParam << " ";
    return names.str();
  }();
  for (std::size_t i = 0; i < taken.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "message " << i << " 0x" << std::hex << expected[i].message);
    EXPECT_EQ(taken[i].hwnd, llWindow);
    EXPECT_EQ(taken[i].message, expected[i].message);
    EXPECT_EQ(taken[i].wParam, expected[i].wParam);
    EXPECT_EQ(taken[i].lParam, expected[i].lParam);
  }
  llDestroyOpenGLWindow();
}

// The side buttons (X buttons 8 and 9) are X-button messages that carry
// their number; the first is the mouse device's fourth button, the second
// none of its four.
TEST_F(SdlWindow, SideButtonsAreXButtonMessagesAndTheFirstIsTheMouseFourthButton) {
  using namespace llhost;
  Window window = openWindow();
  ASSERT_NE(window, 0u);
  sbFakeMotion(display, 300, 200);  // client (200, 100)
  takeMessages(300);
  DIDEVICEOBJECTDATA event = {};
  DWORD count = 0;
  for (int i = 0; i < 1000; ++i) {  // empty the mouse buffer
    if (readMouse(&event, &count) == DI_OK && count == 0) break;
  }
  for (unsigned int button : {8u, 9u}) {
    sbFakeButton(display, button, true);
    sbSleepMs(10);
    sbFakeButton(display, button, false);
    sbSleepMs(10);
  }
  sbSync(display);
  const Expected expected[] = {
      {WM_XBUTTONDOWN, MK_XBUTTON1 | (XBUTTON1 << 16), at(200, 100)},
      {WM_XBUTTONUP, XBUTTON1 << 16, at(200, 100)},
      {WM_XBUTTONDOWN, MK_XBUTTON2 | (XBUTTON2 << 16), at(200, 100)},
      {WM_XBUTTONUP, XBUTTON2 << 16, at(200, 100)},
  };
  const std::vector<MSG> taken = takeMessages(500);
  ASSERT_EQ(taken.size(), std::size(expected));
  for (std::size_t i = 0; i < taken.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "message " << i);
    EXPECT_EQ(taken[i].message, expected[i].message);
    EXPECT_EQ(taken[i].wParam, expected[i].wParam);
    EXPECT_EQ(taken[i].lParam, expected[i].lParam);
  }
  // The device: button 8 down and up as its fourth button, nothing more.
  for (DWORD data : {0x80u, 0u}) {
    ASSERT_EQ(readMouse(&event, &count), DI_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(event.dwOfs, DIMOFS_BUTTON3);
    EXPECT_EQ(event.dwData & 0x80, data);
  }
  EXPECT_EQ(readMouse(&event, &count), DI_OK);
  EXPECT_EQ(count, 0u);
  llDestroyOpenGLWindow();
}

// A program that does not keep up with its window loses no message: the
// events wait, in order, until it takes them, far more than the stand-in
// queues at once.
TEST_F(SdlWindow, MessagesWaitInOrderForAProgramThatDoesNotKeepUp) {
  Window window = openWindow();
  ASSERT_NE(window, 0u);
  takeMessages(300);
  constexpr int kMoves = 3000;
  // Client points (1 + i % 600, 50 + 2 * (i / 600)).
  for (int i = 0; i < kMoves; ++i) sbFakeMotion(display, 101 + i % 600, 150 + 2 * (i / 600));
  sbSync(display);
  const std::vector<llhost::MSG> taken = takeMessages(500);
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(kMoves));
  for (int i = 0; i < kMoves; ++i) {
    ASSERT_EQ(taken[i].message, llhost::WM_MOUSEMOVE) << i;
    ASSERT_EQ(taken[i].lParam, at(1 + i % 600, 50 + 2 * (i / 600))) << i;
  }
  llDestroyOpenGLWindow();
}

// One checking poll takes every message that is queued, however many, and
// reads the devices behind them.
TEST_F(SdlWindow, CheckingPollTakesEveryQueuedMessage) {
  Window window = openWindow();
  ASSERT_NE(window, 0u);
  takeMessages(300);
  sbFakeMotion(display, 300, 200);
  for (int i = 0; i < 8; ++i) sbKeyTap(display, XK_s);
  ASSERT_TRUE(sbKeyDown(display, XK_w));
  sbFakeButton(display, 1, true);
  sbSync(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(llHandleEvents(LL_EVENT_CHECK), 0);
  llhost::MSG msg = {};
  EXPECT_FALSE(llhost::PeekMessageA(&msg, nullptr, 0, 0, llhost::PM_REMOVE))
      << "left in the queue: 0x" << std::hex << msg.message;
  EXPECT_EQ(llKeyDown(LL_KEY_W), 0x80);
  EXPECT_EQ(llMouseButtonDown(LL_BUTTON_LEFT), LL_BUTTON_LEFT);
  sbKeyUp(display, XK_w);
  sbFakeButton(display, 1, false);
  llDestroyOpenGLWindow();
}

// The X window's class is the name the layer registers its window class
// under, as `xprop` shows it.
TEST_F(SdlWindow, XWindowClassIsTheRegisteredClassName) {
  ASSERT_EQ(setenv("SDL_VIDEO_X11_WMCLASS", "outer", 1), 0);
  ASSERT_EQ(llCreateOpenGLWindow(kTitle, LL_DOUBLEBUFFER, 100, 100, 640, 480), 0);
  Window window = sbFindWindow(display, kTitle, 2.0);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(sbXpropClass(window), "WM_CLASS(STRING) = \"OpenGL\", \"OpenGL\"");
  // The name was in the environment only while the video started.
  const char* after = std::getenv("SDL_VIDEO_X11_WMCLASS");
  EXPECT_STREQ(after, "outer");
  llDestroyOpenGLWindow();
  unsetenv("SDL_VIDEO_X11_WMCLASS");
}

TEST_F(SdlWindow, DisplaySwitchIsRefusedForAModeTheDisplayDoesNotHave) {
  // The virtual server runs one mode, 1024 x 768 at 24-bit colour in 32-bit pixels.
  llhost::DEVMODEA mode = {};
  mode.dmSize = sizeof mode;
  mode.dmFields = llhost::DM_BITSPERPEL | llhost::DM_PELSWIDTH | llhost::DM_PELSHEIGHT;
  mode.dmBitsPerPel = 32;
  mode.dmPelsWidth = 641;
  mode.dmPelsHeight = 479;
  EXPECT_NE(llhost::ChangeDisplaySettingsA(&mode, llhost::CDS_FULLSCREEN), llhost::DISP_CHANGE_SUCCESSFUL);
  mode.dmPelsWidth = 1024;
  mode.dmPelsHeight = 768;
  EXPECT_EQ(llhost::ChangeDisplaySettingsA(&mode, llhost::CDS_FULLSCREEN), llhost::DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(llhost::ChangeDisplaySettingsA(nullptr, 0), llhost::DISP_CHANGE_SUCCESSFUL);
}

// ---- A process of its own: waiting polls, the end, error boxes ----------------

// The lines the helper's waiting polls wrote, one a call that returned.
std::vector<std::string> returns(const std::string& log) {
  return sbLines(sbReadFile(log + ".returns"));
}

// A program that waits for its window's messages (LL_EVENT_WAIT): each
// call returns once the user does something to the window, with the key
// state and the mouse read behind that message, and not before.
TEST_F(SdlWindow, WaitingPollReturnsOnInputAndStaysWaitingWhileNothingHappens) {
  SbChild child;
  std::string err;
  ASSERT_TRUE(sbStart(&child, "platform_layer_helper", false, {"wait.log", "wait"}, &err)) << err;
  const std::string log = child.dir + "/wait.log";
  Window window = sbFindWindow(display, "LL close helper", 10.0);
  EXPECT_NE(window, 0u);
  EXPECT_TRUE(sbWaitFor([&] { return sbReadFile(log + ".ready") == "polling\n"; }, 10.0, 20));
  // Showing the window brings a few messages; then nothing happens.
  std::size_t seen = returns(log).size();
  EXPECT_TRUE(sbWaitFor(
      [&] {
        sbSleepMs(300);
        const std::size_t now = returns(log).size();
        const bool quiet = now == seen;
        seen = now;
        return quiet;
      },
      10.0, 0));

  struct Action {
    const char* what;
    std::function<void()> act;
    const char* line;  // what the call that returned read
  };
  // Screen (300, 200) is 120 left of and 140 above the middle of the window.
  const Action actions[] = {
      {"pointer moved", [&] { sbFakeMotion(display, 300, 200); },
       "returned 0 w 0 buttons 0 x -120 y -140"},
      {"key W pressed", [&] { sbKeyDown(display, XK_w); }, "returned 0 w 1 buttons 0 x -120 y -140"},
      {"key W released", [&] { sbKeyUp(display, XK_w); }, "returned 0 w 0 buttons 0 x -120 y -140"},
      {"left button pressed", [&] { sbFakeButton(display, 1, true); },
       "returned 0 w 0 buttons 1 x -120 y -140"},
      {"left button released", [&] { sbFakeButton(display, 1, false); },
       "returned 0 w 0 buttons 0 x -120 y -140"},
  };
  for (const Action& action : actions) {
    SCOPED_TRACE(action.what);
    // Nothing happens for a while: the call is still waiting.
    sbSleepMs(400);
    ASSERT_EQ(returns(log).size(), seen) << "a call returned with nothing done";
    ASSERT_TRUE(sbRunning(&child));
    action.act();
    sbSync(display);
    EXPECT_TRUE(sbWaitFor([&] { return returns(log).size() > seen; }, 5.0, 10))
        << "no call returned";
    sbSleepMs(200);
    const std::vector<std::string> lines = returns(log);
    ASSERT_EQ(lines.size(), seen + 1) << "one message, one call";
    EXPECT_EQ(lines.back(), action.line);
    seen = lines.size();
  }
  EXPECT_TRUE(sbRequestEnd(display, window, &child, sbEndRequests[0]));
  EXPECT_TRUE(sbWaitExit(&child, 10.0));
  EXPECT_EQ(child.exitCode, 0);
  sbKill(&child);
  sbRemoveFolder(&child);
}

// A failure of the window layer shows the box titled "Error" with the text
// of the step that failed, here the refused display mode; the call waits
// while the box is up and returns 1 once the user answers it (Return).
TEST_F(SdlWindow, WindowFailureShowsAnErrorBoxAndWaitsUntilItIsAnswered) {
  SbChild child;
  std::string err;
  ASSERT_TRUE(sbStart(&child, "platform_layer_helper", false, {"box.log", "refused"}, &err))
      << err;
  const std::string log = child.dir + "/box.log";
  Window box = sbFindWindow(display, "Error", 10.0);
  ASSERT_NE(box, 0u) << "no box (are the X core fonts installed?)";
  EXPECT_TRUE(sbWaitFor([&] { return sbShowsText(display, box, "Wasn't able to change screen mode."); },
                        5.0));
  EXPECT_FALSE(sbShowsText(display, box, "Could not create window."));

  sbSleepMs(500);
  bool returned = true;
  sbReadFile(log, &returned);
  EXPECT_FALSE(returned) << "the call returned with the box up";
  EXPECT_TRUE(sbRunning(&child));

  sbFocus(display, box);
  sbKeyTap(display, XK_Return);
  EXPECT_TRUE(sbWaitExit(&child, 10.0)) << "the box did not go on Return";
  EXPECT_EQ(child.exitCode, 1);
  EXPECT_EQ(sbReadFile(log), "returned 1\n");
  EXPECT_EQ(sbFindWindow(display, "Error", 0), 0u);
  sbKill(&child);
  sbRemoveFolder(&child);
}

// Ctrl+C, `kill` and a closed terminal while nothing takes the window's
// messages: the error box of a failed window step is up (with no window,
// or with the window still open), or the window is closed and the program
// waits for messages. The signal ends the process as if it were not caught.
struct NoWindowCase {
  SbEndRequest request;
  const char* mode;  // the helper's: "refused", "boxed" or "closed"
};
void PrintTo(const NoWindowCase& c, std::ostream* os) { *os << c.request.name << ", " << c.mode; }
class SdlEndWithoutMessages : public SdlWindow, public ::testing::WithParamInterface<NoWindowCase> {};

TEST_P(SdlEndWithoutMessages, EndSignalEndsTheProcessByThatSignal) {
  const SbEndRequest& request = GetParam().request;
  const std::string mode = GetParam().mode;
  SbChild child;
  std::string err;
  ASSERT_TRUE(sbStart(&child, "platform_layer_helper", false, {"end.log", mode}, &err)) << err;
  const std::string log = child.dir + "/end.log";
  if (mode == "closed") {
    EXPECT_TRUE(sbWaitFor([&] { return sbReadFile(log + ".ready") == "closed\n"; }, 10.0, 20));
  } else {
    if (mode == "boxed") {
      EXPECT_TRUE(sbWaitFor([&] { return sbReadFile(log + ".ready") == "box\n"; }, 10.0, 20));
      EXPECT_NE(sbFindWindow(display, "LL close helper", 0), 0u);
    }
    EXPECT_NE(sbFindWindow(display, "Error", 10.0), 0u)
        << "no box (are the X core fonts installed?)";
  }
  EXPECT_TRUE(sbRunning(&child));
  EXPECT_TRUE(sbRequestEnd(display, 0, &child, request));
  const bool ended = sbWaitExit(&child, 5.0);
  sbKill(&child);
  EXPECT_TRUE(ended) << "still running 5 s after the " << request.name;
  EXPECT_EQ(child.termSignal, request.signal);
  // The call that showed the box never returned.
  bool returned = true;
  sbReadFile(log, &returned);
  EXPECT_FALSE(returned);
  sbRemoveFolder(&child);
}

std::vector<NoWindowCase> noWindowCases() {
  std::vector<NoWindowCase> cases;
  for (const char* mode : {"refused", "boxed", "closed"}) {
    for (const SbEndRequest& request : sbEndRequests) {
      if (request.signal != 0) cases.push_back({request, mode});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, SdlEndWithoutMessages, ::testing::ValuesIn(noWindowCases()),
                         [](const ::testing::TestParamInfo<NoWindowCase>& info) {
                           const std::string mode = info.param.mode;
                           const char* place = mode == "refused" ? "_BoxWithoutWindow"
                                               : mode == "boxed" ? "_BoxOverWindow"
                                                                 : "_WindowClosed";
                           return std::string(info.param.request.name) + place;
                         });

// A signal that came while the window was open but before anything took
// its messages is still a request when the window is closed: the process
// ends by it then.
TEST_F(SdlWindow, EndSignalWaitingWhenTheWindowClosesEndsTheProcessByIt) {
  SbChild child;
  std::string err;
  ASSERT_TRUE(sbStart(&child, "platform_layer_helper", false, {"pending.log", "pending"}, &err))
      << err;
  const std::string log = child.dir + "/pending.log";
  const bool ended = sbWaitExit(&child, 10.0);
  sbKill(&child);
  ASSERT_TRUE(ended);
  EXPECT_EQ(child.termSignal, SIGTERM) << "exit code " << child.exitCode;
  EXPECT_EQ(sbReadFile(log), "raised\n");
  sbRemoveFolder(&child);
}

// Each way a user asks the program to end: the window's close button, or
// Ctrl+C, `kill` and a closed terminal, which the layer turns into the same
// close request; for a program that polls and for one that waits.
struct EndCase {
  SbEndRequest request;
  const char* mode;  // the helper's poll: "check" or "wait"
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.request.name << ", " << c.mode; }
class SdlEnd : public SdlWindow, public ::testing::WithParamInterface<EndCase> {};

// The request goes to a helper process: it opens the window, writes a line
// to a C stdio file without flushing it and polls until the window
// procedure ends it.
TEST_P(SdlEnd, EndsTheProcessWithCodeZeroAfterTheTeardown) {
  const SbEndRequest& request = GetParam().request;
  SbChild child;
  std::string err;
  ASSERT_TRUE(sbStart(&child, "platform_layer_helper", false, {"close.log", GetParam().mode}, &err))
      << err;
  std::string log = child.dir + "/close.log";
  Window window = sbFindWindow(display, "LL close helper", 10.0);
  EXPECT_NE(window, 0u);
  // Ready once the helper has written its line and is polling.
  EXPECT_TRUE(sbWaitFor(
      [&] { return sbReadFile(log + ".ready").find("polling") != std::string::npos; }, 10.0, 20));
  EXPECT_TRUE(sbRequestEnd(display, window, &child, request));

  if (!sbWaitExit(&child, 10.0)) {
    sbKill(&child);
    sbRemoveFolder(&child);
    FAIL() << "the helper did not end on the " << request.name;
  }
  EXPECT_EQ(child.termSignal, 0) << "ended by the signal";
  EXPECT_EQ(child.exitCode, 0);

  EXPECT_EQ(sbReadFile(log),
            "Fps: 42\n"
            "at exit: window 0, dc 0, rc 0, keyboard 0, mouse 0, input 0, keys 0, context 0\n");
  sbRemoveFolder(&child);
}

std::vector<EndCase> endCases() {
  std::vector<EndCase> cases;
  for (const char* mode : {"check", "wait"}) {
    for (const SbEndRequest& request : sbEndRequests) cases.push_back({request, mode});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Requests, SdlEnd, ::testing::ValuesIn(endCases()),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.request.name) +
                                  (std::string(info.param.mode) == "wait" ? "_Waiting" : "");
                         });

}  // namespace
