// The end-to-end helpers, checked against a plain X11 window whose
// behaviour is known, so that a failing program test points at the program
// and not at the harness.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e.h"

namespace {

const char* const kTitle = "sparkbench harness fixture";

// SetUp starts the fixture window without a texture and waits up to 20 s for its title. It then
// puts the pointer on the window's centre and gives it the focus, so that key events reach it. A
// failed assertion there skips the test body, and TearDown still kills the child and removes its
// folder.
class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    dpy = sbOpenDisplay(&err);
    ASSERT_NE(dpy, nullptr) << err;
    ASSERT_TRUE(sbStart(&child, "e2e_fixture_window", false, {kTitle}, &err)) << err;
    win = sbFindWindow(dpy, kTitle, 20.0);
    ASSERT_NE(win, 0u) << "no window titled \"" << kTitle << "\"";
    sbPointerToCentre(dpy, win);
    sbFocus(dpy, win);
  }
  void TearDown() override {
    sbKill(&child);
    sbRemoveFolder(&child);
    sbCloseDisplay(dpy);
  }
  // Waits until the middle of the window shows the colour.
  bool showsColour(int r, int g, int b) {
    // Polls for up to 10 s and compares the centre pixel exactly, which works because the fixture
    // fills its whole window with pure colours.
    return sbWaitFor(
        [&] {
          SbImage img;
          if (!sbGrab(dpy, win, &img)) return false;
          const unsigned char* p = img.at(img.width / 2, img.height / 2);
          return p[0] == r && p[1] == g && p[2] == b;
        },
        10.0);
  }

  Display* dpy = nullptr;
  SbChild child;
  Window win = 0;
};

TEST_F(HarnessTest, FindsWindowReadsItBackAndPressesKeys) {
  int x, y, w, h;
  ASSERT_TRUE(sbGeometry(dpy, win, &x, &y, &w, &h));
  // The fixture asks for 100,100 and 640 x 480, so any other value means the window was placed
  // differently or its geometry was read wrongly.
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);

  ASSERT_TRUE(showsColour(0, 0, 255));
  SbImage img;
  ASSERT_TRUE(sbGrab(dpy, win, &img));
  SbColourStats s = sbStats(img);
  // Pure blue passes the blue test (255 is over 0 + 30 and at least green), so all 640 x 480 =
  // 307200 pixels count.
  EXPECT_EQ(s.count[SB_BLUE], 640L * 480L) << sbDescribe(s);

  sbKeyDown(dpy, XK_Left);
  EXPECT_TRUE(showsColour(255, 0, 0)) << "key press not delivered";
  sbKeyUp(dpy, XK_Left);
  EXPECT_TRUE(showsColour(0, 255, 0)) << "key release not delivered";

  // The fixture returns 3 on an Escape press, which tells this exit apart from the close request's
  // 0.
  sbKeyTap(dpy, XK_Escape);
  ASSERT_TRUE(sbWaitExit(&child, 10.0));
  EXPECT_EQ(child.exitCode, 3);
}

TEST_F(HarnessTest, CloseRequestReachesTheWindowAndOutputIsCaptured) {
  ASSERT_TRUE(showsColour(0, 0, 255));
  ASSERT_TRUE(sbRunning(&child));
  ASSERT_TRUE(sbSendClose(dpy, win));
  ASSERT_TRUE(sbWaitExit(&child, 10.0));
  EXPECT_EQ(child.exitCode, 0);
  // The fixture prints this just before it exits, so the captured line shows the close message was
  // handled rather than the process being killed.
  EXPECT_EQ(sbReadFile(child.outPath), "closed\n");
}

// One window at a time: two windows at the same place would hide each other.
TEST(HarnessFrames, RedrawsAreCounted) {
  std::string err;
  Display* dpy = sbOpenDisplay(&err);
  ASSERT_NE(dpy, nullptr) << err;
  for (bool animate : {false, true}) {
    SbChild child;
    std::vector<std::string> args = {kTitle};
    if (animate) args.push_back("animate");
    ASSERT_TRUE(sbStart(&child, "e2e_fixture_window", false, args, &err)) << err;
    Window w = sbFindWindow(dpy, kTitle, 20.0);
    ASSERT_NE(w, 0u);
    sbSleepMs(300);
    double rate = sbFrameRate(dpy, w, 1.0);
    if (animate) {
      EXPECT_GT(rate, 20.0);  // 50 redraws a second, give or take a busy machine
      EXPECT_LT(rate, 60.0);
      EXPECT_TRUE(sbWaitFrameRate(dpy, w, 20.0, 10.0));
    } else {
      // Without animate the fixture draws only on Expose and MapNotify, so after the 300 ms wait
      // the rate stays near zero.
      EXPECT_LT(rate, 2.0) << "a window that draws nothing";
    }
    sbKill(&child);
    sbRemoveFolder(&child);
  }
  sbCloseDisplay(dpy);
}

// The watch sees a window from before it is mapped, and a program held up
// between two redraws.
TEST(HarnessFrames, WatchBoundsTheLongestStep) {
  std::string err;
  Display* dpy = sbOpenDisplay(&err);
  ASSERT_NE(dpy, nullptr) << err;
  SbFrameWatch watch;
  ASSERT_TRUE(watch.start(kTitle, &err)) << err;
  SbChild child;
  ASSERT_TRUE(sbStart(&child, "e2e_fixture_window", false, {kTitle, "animate"}, &err)) << err;
  ASSERT_NE(sbFindWindow(dpy, kTitle, 20.0), 0u);
  ASSERT_TRUE(sbWaitFor([&] { return watch.frames() >= 10; }, 20.0));
  double steady = watch.worstStep();
  EXPECT_GT(steady, 0.0);
  // steady is read before the stop. Holding the process for 1.2 s leaves a gap between redraws,
  // which the watch must report once five more frames arrive after SIGCONT.
  ASSERT_EQ(kill(child.pid, SIGSTOP), 0);
  sbSleepMs(1200);
  ASSERT_EQ(kill(child.pid, SIGCONT), 0);
  long before = watch.frames();
  ASSERT_TRUE(sbWaitFor([&] { return watch.frames() >= before + 5; }, 20.0));
  EXPECT_GE(watch.worstStep(), 1.2);
  EXPECT_LT(steady, 1.0) << "a window redrawn 50 times a second";
  sbKill(&child);
  sbRemoveFolder(&child);
  watch.stop();
  sbCloseDisplay(dpy);
}

TEST(HarnessColours, ClassesOfTheEffects) {
  struct Case {
    int r, g, b;
    SbColour want;
  };
  // (8,8,8) is black because its brightest channel is under 12. (255,0,255) is other because blue
  // does not exceed red by 30 and is not under half of red. (0,255,0) is other because red is
  // below 40.
  const Case cases[] = {
      {0, 0, 0, SB_BLACK},        {8, 8, 8, SB_BLACK},       {127, 0, 0, SB_FIRE},
      {255, 255, 0, SB_FIRE},     {190, 110, 0, SB_FIRE},    {0, 57, 229, SB_BLUE},
      {0, 14, 60, SB_BLUE},       {255, 255, 255, SB_WHITE}, {38, 38, 38, SB_GREY},
      {90, 92, 88, SB_GREY},      {255, 0, 255, SB_OTHER},   {0, 255, 0, SB_OTHER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sbClassify(c.r, c.g, c.b), c.want)
        << c.r << "," << c.g << "," << c.b << " is " << sbColourName(sbClassify(c.r, c.g, c.b));
  }
}

}  // namespace
