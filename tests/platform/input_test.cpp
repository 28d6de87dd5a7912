// The input half of the LL layer over the scripted platform: the event
// pump, the key state, the mouse position and home point, the buttons and
// the cursor.
#include <string>
#include <vector>

#include "scripted_layer.h"

namespace {

using namespace llhost;
using Calls = std::vector<std::string>;

// A 640 x 480 window at (100, 100) with input set up; the cursor starts on
// the window's top-left corner.
class LlInput : public ScriptedLayer {
 protected:
  void SetUp() override {
    ScriptedLayer::SetUp();
    openWindow(640, 480);
  }
  void openWindow(std::int32_t width, std::int32_t height) {
    script::setCursor(100, 100);
    ASSERT_EQ(llCreateOpenGLWindow("input", LL_DOUBLEBUFFER, 100, 100, width, height), 0);
    script::clearCalls();
  }
  void TearDown() override {
    shutdownLL();
    ScriptedLayer::TearDown();
  }
  static Calls setCursorCalls() { return script::callsNamed("SetCursorPos"); }
};

// ---------------------------------------------------------------------------
// Messages.
TEST_F(LlInput, CheckDispatchesEverythingButQuitAndStillPollsTheDevices) {
  script::queueMessage(llWindow, WM_SIZE, 1, 2);
  script::queueMessage(nullptr, WM_QUIT);
  script::queueMessage(llWindow, WM_PAINT);
  script::queueMessage(llWindow, 0x0400, 5, 6);
  script::setKey(LL_KEY_ESC, true);
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x80);

  EXPECT_EQ(llHandleEvents(LL_EVENT_CHECK), LL_QUIT);

  const std::vector<MSG>& dispatched = script::dispatched();
  ASSERT_EQ(dispatched.size(), 3u);
  EXPECT_EQ(dispatched[0].message, WM_SIZE);
  EXPECT_EQ(dispatched[1].message, WM_PAINT);
  EXPECT_EQ(dispatched[2].message, 0x0400u);
  EXPECT_EQ(script::queuedMessageCount(), 0);
  // Each message reached the window procedure, untranslated.
  EXPECT_EQ(script::callsNamed("DefWindowProcA"),
            (Calls{"DefWindowProcA(wnd1, 0x5, 1, 2)", "DefWindowProcA(wnd1, 0xf, 0, 0)",
                   "DefWindowProcA(wnd1, 0x400, 5, 6)"}));
  EXPECT_EQ(script::callsNamed("PeekMessageA").size(), 5u);  // four messages, then empty
  // Keys and mouse were read in the same call.
  EXPECT_EQ(llKeyDown(LL_KEY_ESC), 0x80);
  EXPECT_EQ(llMouseButtonDown(LL_BUTTON_LEFT), LL_BUTTON_LEFT);

  // Nothing pending: one look at the queue, result 0.
  script::clearCalls();
  EXPECT_EQ(llHandleEvents(LL_EVENT_CHECK), 0);
  EXPECT_EQ(script::callsNamed("PeekMessageA"), Calls{"PeekMessageA(0, 0, 0, 1)"});
  // Any nonzero mode drains the queue as well.
  script::queueMessage(llWindow, WM_SIZE);
  script::queueMessage(llWindow, WM_SIZE);
  EXPECT_EQ(llHandleEvents(7), 0);
  EXPECT_EQ(script::queuedMessageCount(), 0);
}

TEST_F(LlInput, WaitHandlesExactlyOneMessagePerCall) {
  script::queueMessage(llWindow, WM_SIZE);
  script::queueMessage(llWindow, WM_PAINT);
  script::setKey(LL_KEY_W, true);
  EXPECT_EQ(llHandleEvents(LL_EVENT_WAIT), 0);
  ASSERT_EQ(script::dispatched().size(), 1u);
  EXPECT_EQ(script::dispatched()[0].message, WM_SIZE);
  EXPECT_EQ(script::queuedMessageCount(), 1);
  EXPECT_EQ(llKeyDown(LL_KEY_W), 0x80);
  EXPECT_TRUE(script::callsNamed("PeekMessageA").empty());

  EXPECT_EQ(llHandleEvents(LL_EVENT_WAIT), 0);
  ASSERT_EQ(script::dispatched().size(), 2u);
  EXPECT_EQ(script::dispatched()[1].message, WM_PAINT);

  // An empty queue: the call waits until a message comes.
  script::queueLateMessage(llWindow, WM_MOVE);
  EXPECT_EQ(llHandleEvents(LL_EVENT_WAIT), 0);
  ASSERT_EQ(script::dispatched().size(), 3u);
  EXPECT_EQ(script::dispatched()[2].message, WM_MOVE);
  EXPECT_EQ(script::callsNamed("GetMessageA").back(), "GetMessageA(0, 0, 0) waited");

  // The quit message: reported, not dispatched, the devices still polled.
  script::queueMessage(nullptr, WM_QUIT);
  script::queueMessage(llWindow, WM_SIZE);
  script::setKey(LL_KEY_W, false);
  EXPECT_EQ(llHandleEvents(LL_EVENT_WAIT), LL_QUIT);
  EXPECT_EQ(script::dispatched().size(), 3u);
  EXPECT_EQ(script::queuedMessageCount(), 1);
  EXPECT_EQ(llKeyDown(LL_KEY_W), 0);
  EXPECT_EQ(script::callsNamed("GetMessageA").size(), 4u);

  // A failed wait dispatches nothing (the record holds no message).
  script::clearCalls();
  script::failCallWith("GetMessageA", -1);
  EXPECT_EQ(llHandleEvents(LL_EVENT_WAIT), 0);
  EXPECT_EQ(script::dispatched().size(), 3u);
  EXPECT_EQ(script::queuedMessageCount(), 1);
}

TEST_F(LlInput, ThePollReadsKeysThenMouseAndAllocatesNothing) {
  vyxMemFailAt(0);
  script::queueMouseEvent(DIMOFS_X, 3);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(script::calls(), (Calls{
                                 "PeekMessageA(0, 0, 0, 1)",
                                 "IDirectInputDevice_GetDeviceState(keyboard, 256)",
                                 "IDirectInputDevice_GetDeviceData(mouse, 16, 1, 0x0)",
                                 "GetCursorPos()",
                                 "IDirectInputDevice_GetDeviceData(mouse, 16, 1, 0x0)",
                             }));
  EXPECT_EQ(vyxMemCount(), 0u);
}

// ---------------------------------------------------------------------------
// Keys.
TEST_F(LlInput, KeyStateIsReplacedAsAWholeOnEveryPoll) {
  const std::uint8_t keys[] = {LL_KEY_ESC, LL_KEY_W,    LL_KEY_A,     LL_KEY_S,   LL_KEY_D,
                               LL_KEY_UP,  LL_KEY_LEFT, LL_KEY_RIGHT, LL_KEY_DOWN, 0x00, 0xFF};
  for (std::uint8_t key : keys) {
    SCOPED_TRACE(int(key));
    script::setKey(key, true);
    llHandleEvents(LL_EVENT_CHECK);
    for (int code = 0; code < 256; ++code) {
      EXPECT_EQ(llKeyDown(static_cast<std::uint8_t>(code)), code == key ? 0x80 : 0) << code;
    }
    script::setKey(key, false);
  }
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llKeyDown(0xFF), 0);
  // Only bit 0x80 counts.
  llKeyBuffer[LL_KEY_A] = 0x7F;
  EXPECT_EQ(llKeyDown(LL_KEY_A), 0);

  // A failed read leaves the state as it was.
  script::setKey(LL_KEY_D, true);
  llHandleEvents(LL_EVENT_CHECK);
  script::setKey(LL_KEY_D, false);
  script::failCall("IDirectInputDevice_GetDeviceState");
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llKeyDown(LL_KEY_D), 0x80);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llKeyDown(LL_KEY_D), 0);
}

// ---------------------------------------------------------------------------
// Home point and position.
struct HomeCase {
  std::int16_t x, y;
  std::int16_t homeX, homeY;
};

TEST_F(LlInput, HomeIsAcceptedOnlyInsideTheClientAreaEndsIncluded) {
  const HomeCase cases[] = {
      {0, 0, 320, 240},     {320, 240, 640, 480}, {-320, -240, 0, 0}, {321, 0, -1, -1},
      {-321, 0, -1, -1},    {0, 241, -1, -1},     {0, -241, -1, -1},  {320, -240, 640, 0},
      {32767, 0, -1, -1},   {-32768, 0, -1, -1},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    llMouseSetHome(c.x, c.y);
    EXPECT_EQ(llHomeX, c.homeX);
    EXPECT_EQ(llHomeY, c.homeY);
  }
  // Setting a home moves nothing.
  EXPECT_TRUE(setCursorCalls().empty());
}

TEST_F(LlInput, SetPositionPutsTheCursorRelativeToTheWindowCentre) {
  llMouseX = 11;
  llMouseY = 12;
  llMouseSetPosition(0, 0);
  llMouseSetPosition(-320, -240);
  llMouseSetPosition(5, -7);
  EXPECT_EQ(setCursorCalls(),
            (Calls{"SetCursorPos(420, 340)", "SetCursorPos(100, 100)", "SetCursorPos(425, 333)"}));
  EXPECT_EQ(llMouseX, 11);
  EXPECT_EQ(llMouseY, 12);
}

TEST_F(LlInput, OddSizesHalveDownwards) {
  shutdownLL();
  llResetLayerState();
  script::reset();
  openWindow(641, 481);
  llMouseSetHome(0, 0);
  EXPECT_EQ(llHomeX, 320);
  EXPECT_EQ(llHomeY, 240);
  llMouseSetHome(321, 241);  // 641, 481: the far edges themselves
  EXPECT_EQ(llHomeX, 641);
  EXPECT_EQ(llHomeY, 481);
  llMouseSetPosition(0, 0);
  EXPECT_EQ(setCursorCalls(), Calls{"SetCursorPos(420, 340)"});
  llMouseX = 330;
  llMouseY = 230;
  EXPECT_EQ(llMouseGetXPos(), 10);
  EXPECT_EQ(llMouseGetYPos(), -10);
}

TEST_F(LlInput, HomeAtTheCentreGivesTheMotionOfEachPollAndPutsTheCursorBack) {
  llMouseSetHome(0, 0);
  script::setCursor(430, 335);
  script::queueMouseEvent(DIMOFS_X, 10);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseGetXPos(), 10);
  EXPECT_EQ(llMouseGetYPos(), -5);
  EXPECT_EQ(setCursorCalls(), Calls{"SetCursorPos(420, 340)"});
  EXPECT_EQ(script::cursor().x, 420);
  EXPECT_EQ(script::cursor().y, 340);

  // No motion: back on the home, nothing moved.
  script::clearCalls();
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseGetXPos(), 0);
  EXPECT_EQ(llMouseGetYPos(), 0);
  EXPECT_TRUE(setCursorCalls().empty());

  // Motion that ends exactly on the home: nothing moved either.
  script::queueMouseEvent(DIMOFS_Y, 0);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(script::callsNamed("GetCursorPos").size(), 1u);
  EXPECT_TRUE(setCursorCalls().empty());
}

TEST_F(LlInput, PositionIsWhereTheCursorIsWhenEachMotionEventIsHandled) {
  llMouseSetHome(0, 0);
  // The event's own value is not used: only where the cursor stands.
  script::queueMouseMove(DIMOFS_X, 999, 425, 340);
  script::queueMouseMove(DIMOFS_Y, 999, 425, 347);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseGetXPos(), 5);
  EXPECT_EQ(llMouseGetYPos(), 7);
  EXPECT_EQ(setCursorCalls(), Calls{"SetCursorPos(420, 340)"});
}

TEST_F(LlInput, WithoutHomeThePositionHoldsTheLastReadingAndTheCursorStays) {
  script::setCursor(150, 160);
  script::queueMouseEvent(DIMOFS_X, 1);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseX, 50);
  EXPECT_EQ(llMouseY, 60);
  // The cursor moves on, but without an event the position stays.
  script::setCursor(700, 10);
  llHandleEvents(LL_EVENT_CHECK);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseX, 50);
  EXPECT_EQ(llMouseY, 60);
  script::queueMouseEvent(DIMOFS_Y, 1);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseX, 600);
  EXPECT_EQ(llMouseY, -90);
  EXPECT_TRUE(setCursorCalls().empty());
  // A home cleared by a point outside: no home again.
  llMouseSetHome(0, 0);
  llMouseSetHome(400, 0);
  script::queueMouseEvent(DIMOFS_X, 1);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_TRUE(setCursorCalls().empty());
}

// ---------------------------------------------------------------------------
// Buttons.
TEST_F(LlInput, ButtonEdgesFollowThePolls) {
  // Held over several polls, then released.
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x80);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseButtonDown(LL_BUTTON_LEFT), LL_BUTTON_LEFT);
  EXPECT_EQ(llMouseButtonClicked(LL_BUTTON_LEFT), 0);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseButtonDown(LL_BUTTON_LEFT), LL_BUTTON_LEFT);
  EXPECT_EQ(llMouseButtonClicked(LL_BUTTON_LEFT), 0);
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x00);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseButtonDown(LL_BUTTON_LEFT), 0);
  EXPECT_EQ(llMouseButtonClicked(LL_BUTTON_LEFT), 1);
  EXPECT_EQ(llMouseButtonClicked(LL_BUTTON_RIGHT), 0);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseButtonClicked(LL_BUTTON_LEFT), 0);

  // Pressed and released between two polls: no trace.
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x80);
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x00);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llButtons, 0);
  EXPECT_EQ(llMouseButtonClicked(LL_BUTTON_LEFT), 0);

  // The right button is bit 1; only bit 0x80 of the data counts.
  script::queueMouseEvent(DIMOFS_BUTTON1, 0x7F);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llButtons, 0);
  script::queueMouseEvent(DIMOFS_BUTTON1, 0x80);
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x80);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llButtons, LL_BUTTON_LEFT | LL_BUTTON_RIGHT);
  EXPECT_EQ(llMouseButtonDown(LL_BUTTON_RIGHT), LL_BUTTON_RIGHT);

  // Left released while the right one is held: a click of the left alone,
  // not of the pair.
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x00);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseButtonClicked(LL_BUTTON_LEFT), 1);
  EXPECT_EQ(llMouseButtonClicked(LL_BUTTON_LEFT | LL_BUTTON_RIGHT), 0);
  EXPECT_EQ(llMouseButtonDown(LL_BUTTON_LEFT | LL_BUTTON_RIGHT), LL_BUTTON_RIGHT);
  script::queueMouseEvent(DIMOFS_BUTTON1, 0x00);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llMouseButtonClicked(LL_BUTTON_LEFT | LL_BUTTON_RIGHT), 1);
}

TEST_F(LlInput, WheelAndButtonsTwoAndThreeChangeNothing) {
  llMouseSetHome(0, 0);
  const DWORD ignored[] = {DIMOFS_Z, DIMOFS_BUTTON2, DIMOFS_BUTTON3, 16, 99};
  for (DWORD offset : ignored) script::queueMouseEvent(offset, 0x80);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llButtons, 0);
  EXPECT_EQ(llMouseGetXPos(), 0);
  EXPECT_EQ(llMouseGetYPos(), 0);
  EXPECT_TRUE(script::callsNamed("GetCursorPos").empty());
  EXPECT_TRUE(setCursorCalls().empty());
  EXPECT_EQ(script::callsNamed("IDirectInputDevice_GetDeviceData").size(), 6u);
}

// ---------------------------------------------------------------------------
// Results of the mouse read.
TEST_F(LlInput, OverflowStopsTheReadingAndLeavesTheRestForTheNextPoll) {
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x80);
  script::queueMouseResult(DI_BUFFEROVERFLOW, true, DIMOFS_BUTTON1, 0x80);
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x00);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llButtons, LL_BUTTON_LEFT) << "the event that came with the overflow is not handled";
  EXPECT_EQ(script::queuedMouseEntries(), 1);
  EXPECT_TRUE(script::callsNamed("IDirectInputDevice_Acquire").empty());
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llButtons, 0);
  EXPECT_EQ(llMouseButtonClicked(LL_BUTTON_LEFT), 1);
}

TEST_F(LlInput, InputLostReacquiresTheMouseOncePerPoll) {
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x80);
  script::queueMouseResult(DIERR_INPUTLOST);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llButtons, LL_BUTTON_LEFT);
  EXPECT_EQ(script::callsNamed("IDirectInputDevice_Acquire"), Calls{"IDirectInputDevice_Acquire(mouse)"});
  EXPECT_TRUE(script::deviceAcquired("mouse"));
  // Reading goes on at the next poll.
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x00);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llButtons, 0);

  // The new acquisition fails: later polls meet "not acquired" and do
  // nothing, until one sees the input lost again.
  script::clearCalls();
  script::queueMouseResult(DIERR_INPUTLOST);
  script::failCall("IDirectInputDevice_Acquire");
  llHandleEvents(LL_EVENT_CHECK);
  llHandleEvents(LL_EVENT_CHECK);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(script::callsNamed("IDirectInputDevice_Acquire").size(), 1u);
  EXPECT_FALSE(script::deviceAcquired("mouse"));
  script::failCallWith("IDirectInputDevice_GetDeviceData", DIERR_INPUTLOST);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(script::callsNamed("IDirectInputDevice_Acquire").size(), 2u);
  EXPECT_TRUE(script::deviceAcquired("mouse"));
  // The keyboard is never acquired again.
  EXPECT_EQ(script::callsNamed("IDirectInputDevice_Acquire(keyboard)").size(), 0u);
}

TEST_F(LlInput, OtherErrorsKeepWhatWasHandledAndDoNothingMore) {
  llMouseSetHome(0, 0);
  script::queueMouseMove(DIMOFS_X, 4, 424, 340);
  script::queueMouseEvent(DIMOFS_BUTTON1, 0x80);
  script::queueMouseResult(DIERR_NOTACQUIRED);
  script::queueMouseEvent(DIMOFS_BUTTON0, 0x80);
  llHandleEvents(LL_EVENT_CHECK);
  EXPECT_EQ(llButtons, LL_BUTTON_RIGHT);
  EXPECT_EQ(llMouseGetXPos(), 4);
  EXPECT_TRUE(script::callsNamed("IDirectInputDevice_Acquire").empty());
  // The home still pulls the cursor back.
  EXPECT_EQ(setCursorCalls(), Calls{"SetCursorPos(420, 340)"});
}

// ---------------------------------------------------------------------------
// Cursor visibility.
TEST_F(LlInput, ToggleCursorHidesForZeroAndShowsForAnythingElse) {
  llMouseToggleCursor(LL_HIDE);
  EXPECT_EQ(script::cursorDisplayCount(), -1);
  llMouseToggleCursor(LL_SHOW);
  llMouseToggleCursor(200);
  EXPECT_EQ(script::cursorDisplayCount(), 1);
  EXPECT_EQ(script::calls(), (Calls{"ShowCursor(0)", "ShowCursor(1)", "ShowCursor(1)"}));
}

}  // namespace
