// sparkbench end to end: the real executables in a private X server, keys
// pressed through the server, the picture read back from it, the exit code
// and "fps.log" checked afterwards.
//
// What the camera sees: the eye is at (0, 0, 2) and the view starts tilted
// 30 degrees up; the frustum reaches 21.8 degrees either side of the view
// axis. At first only the snow (falling from a 2 x 2 square at height 1) is
// in view; fire, fountain and smoke at the origin lie below the lower edge
// until the view is tilted down. Holding Up for 2/3 s at 45 degrees per
// second levels the view, which puts the origin in the middle of the
// 640 x 480 window.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>
#include <string>

#include "e2e.h"

namespace {

const char* const kTitle = "VYX Particle Test  By: Quarnfelt";
constexpr int kTurnDownMs = 667;  // 30 degrees at 45 degrees per second
constexpr double kWindowTimeout = 60.0;
constexpr double kPictureTimeout = 20.0;
constexpr double kExitTimeout = 30.0;
// Timed key presses turn the view by the time the program measures between
// its frames, so each end of a press is off by up to a frame. From 8 frames
// a second on, that stays within the few degrees the checks allow.
constexpr double kSteadyFps = 8.0;

// Where the effects at the origin show once the view is level: the middle
// of the window, give or take the few degrees a timed key press is off.
constexpr int kMidX0 = 200, kMidX1 = 440, kMidY0 = 60, kMidY1 = 330;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    dpy = sbOpenDisplay(&err);
    ASSERT_NE(dpy, nullptr) << err;
  }

  void TearDown() override {
    sbKill(&child);
    if (std::getenv("SB_E2E_VERBOSE")) {
      std::cerr << "fps.log:\n" << sbReadFile(child.dir + "/fps.log");
    }
    if (HasFailure() && !child.root.empty()) {
      // Keep the run folder, with every picture looked at, for a post-mortem.
      for (const auto& shot : shots) sbWritePpm(shot.second, child.root + "/" + shot.first + ".ppm");
      std::cerr << "kept the run folder " << child.root << "\n";
    } else {
      sbRemoveFolder(&child);
    }
    sbCloseDisplay(dpy);
  }

  void start(const std::string& exe, bool withTexture = true,
             const std::function<bool(const std::string&)>& prepare = nullptr) {
    std::string err;
    ASSERT_TRUE(sbStart(&child, exe, withTexture, {}, &err, prepare)) << err;
    started = sbNow();
  }

  // Waits for the window, gives it the keyboard and lets the frame loop run
  // for a moment.
  void openWindow() {
    win = sbFindWindow(dpy, kTitle, kWindowTimeout);
    if (!win) {
      sbRunning(&child);
      FAIL() << "no window titled \"" << kTitle << "\"; program "
             << (child.reaped ? "ended with exit code " + std::to_string(child.exitCode) +
                                    " signal " + std::to_string(child.termSignal)
                              : std::string("still running"));
    }
    windowAt = sbNow();
    sbFocus(dpy, win);
    ASSERT_TRUE(sbWaitFrameRate(dpy, win, kSteadyFps, kWindowTimeout))
        << "the program does not draw " << kSteadyFps << " frames a second; last "
        << sbFrameRate(dpy, win, 1.0);
    ASSERT_TRUE(sbRunning(&child)) << "the program ended on its own";
    if (std::getenv("SB_E2E_VERBOSE")) {
      std::cerr << "steady after " << sbNow() - windowAt << " s at "
                << sbFrameRate(dpy, win, 1.0) << " frames a second\n";
    }
  }

  // Grabs the window, keeps the picture under `label` and classifies it.
  SbColourStats look(const std::string& label, SbImage* out = nullptr) {
    SbImage img;
    if (!sbGrab(dpy, win, &img)) {
      ADD_FAILURE() << "cannot read the window back";
      return SbColourStats();
    }
    shots[label] = img;
    if (std::getenv("SB_E2E_VERBOSE")) std::cerr << label << ":\n" << sbDescribe(sbStats(img));
    if (out) *out = img;
    return sbStats(img);
  }

  // Looks again and again until `cond` holds or the time is up; returns the
  // last look.
  SbColourStats lookUntil(const std::string& label,
                          const std::function<bool(const SbColourStats&)>& cond,
                          double timeout = kPictureTimeout, int stepMs = 100) {
    SbColourStats s;
    sbWaitFor(
        [&] {
          s = look(label);
          return cond(s);
        },
        timeout, stepMs);
    return s;
  }

  // Turns the view step by step: presses the key for a moment, lets it go,
  // gives the program time to draw the new view and looks, until `cond`
  // holds (or the time is up). Each step turns a few degrees, however long
  // a look takes. Returns the last look.
  SbColourStats stepUntil(unsigned long key, const std::string& label,
                          const std::function<bool(const SbColourStats&)>& cond) {
    SbColourStats s;
    double end = sbNow() + kPictureTimeout;
    do {
      sbKeyHold(dpy, key, 150);
      sbSleepMs(200);
      s = look(label);
    } while (!cond(s) && sbNow() < end);
    return s;
  }

  // Pixels in the middle of the window that are neutral (grey or white) in
  // two pictures taken half a second apart. Smoke hangs where it is; snow
  // falls 90 pixels or more in that time, so it seldom covers the same pixel
  // twice.
  long lingeringNeutral(const std::string& label) {
    SbImage a, b;
    look(label + "-a", &a);
    sbSleepMs(500);
    look(label + "-b", &b);
    if (a.width != b.width || a.height != b.height) return 0;
    long n = 0;
    for (int y = kMidY0; y < kMidY1 && y < a.height; ++y) {
      for (int x = kMidX0; x < kMidX1 && x < a.width; ++x) {
        const unsigned char* p = a.at(x, y);
        const unsigned char* q = b.at(x, y);
        SbColour ca = sbClassify(p[0], p[1], p[2]);
        SbColour cb = sbClassify(q[0], q[1], q[2]);
        if ((ca == SB_GREY || ca == SB_WHITE) && (cb == SB_GREY || cb == SB_WHITE)) ++n;
      }
    }
    if (std::getenv("SB_E2E_VERBOSE")) std::cerr << label << ": " << n << " lingering\n";
    return n;
  }

  // The key stays down until the program has ended: a program that reads
  // the key state once a frame would miss a press shorter than a frame.
  void pressEscape() {
    sbKeyDown(dpy, XK_Escape);
    bool ended = sbWaitExit(&child, kExitTimeout);
    sbKeyUp(dpy, XK_Escape);
    ASSERT_TRUE(ended) << "the program did not end on Escape";
  }

  // "fps.log" after the program has ended: every line "Fps: N" with a line
  // end; N may be 0 only in the first line (a start-up longer than a second
  // leaves no frame to count); one line per second of running, give or take
  // the start-up.
  void expectLog(double loopSeconds, double allSeconds) {
    bool exists = false;
    std::string text = sbReadFile(child.dir + "/fps.log", &exists);
    ASSERT_TRUE(exists) << "no fps.log";
    bool unterminated = false;
    std::vector<std::string> lines = sbLines(text, &unterminated);
    EXPECT_FALSE(unterminated) << "last line without its line end:\n" << text;
    static const std::regex kLine("Fps: ([0-9]+)");
    for (size_t i = 0; i < lines.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, kLine)) << "line " << i + 1 << ": " << lines[i];
      long n = std::stol(m[1]);
      if (i > 0) {
        EXPECT_GT(n, 0) << "line " << i + 1 << " counts no frame:\n" << text;
      }
    }
    EXPECT_GE(static_cast<double>(lines.size()), loopSeconds - 1.0) << text;
    EXPECT_LE(static_cast<double>(lines.size()), allSeconds + 1.0) << text;
    long total = 0;
    for (const auto& l : lines) total += std::stol(l.substr(5));
    EXPECT_GT(total, 0) << "no frame counted:\n" << text;
  }

  Display* dpy = nullptr;
  SbChild child;
  Window win = 0;
  double started = 0;
  double windowAt = 0;
  std::map<std::string, SbImage> shots;
};

bool fireInMiddle(const SbColourStats& s) {
  return s.count[SB_FIRE] >= 40 && s.meanX[SB_FIRE] > 260 && s.meanX[SB_FIRE] < 380 &&
         s.meanY[SB_FIRE] > kMidY0 && s.meanY[SB_FIRE] < kMidY1 &&
         s.maxX[SB_FIRE] - s.minX[SB_FIRE] < 160;
}

bool fountainBelowMiddle(const SbColourStats& s) {
  return s.count[SB_BLUE] >= 400 && s.minX[SB_BLUE] < 240 && s.maxX[SB_BLUE] > 400 &&
         s.meanX[SB_BLUE] > 260 && s.meanX[SB_BLUE] < 380 && s.meanY[SB_BLUE] > 200;
}

bool snowAcross(const SbColourStats& s) {
  return s.count[SB_WHITE] >= 30 && s.maxX[SB_WHITE] - s.minX[SB_WHITE] > 300;
}

// ---- every build draws its effect where its preset emits ---------------------

struct Build {
  const char* exe;
  bool fire, snow, water, smoke;
};

void PrintTo(const Build& b, std::ostream* os) { *os << b.exe; }

std::string buildName(const ::testing::TestParamInfo<Build>& info) {
  std::string n = info.param.exe;
  for (char& ch : n) if (ch == '-') ch = '_';
  return n;
}

class EffectTest : public ProgramTest, public ::testing::WithParamInterface<Build> {};

TEST_P(EffectTest, DrawsItsEffectWhereItsPresetEmits) {
  const Build& b = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(b.exe));
  ASSERT_NO_FATAL_FAILURE(openWindow());

  // Looking up: the snow, if the build has it, and nothing from the origin.
  SbColourStats up = b.snow ? lookUntil("up", snowAcross) : look("up");
  if (b.snow) {
    EXPECT_TRUE(snowAcross(up)) << "no snow while looking up\n" << sbDescribe(up);
  } else {
    EXPECT_EQ(up.neutral(), 0) << "something shows while looking up\n" << sbDescribe(up);
  }
  EXPECT_EQ(up.count[SB_FIRE], 0) << sbDescribe(up);
  EXPECT_EQ(up.count[SB_BLUE], 0) << sbDescribe(up);

  // Level: the origin in the middle.
  sbKeyHold(dpy, XK_Up, kTurnDownMs);
  auto levelHolds = [&](const SbColourStats& s) {
    return (!b.fire || fireInMiddle(s)) && (!b.water || fountainBelowMiddle(s)) &&
           (!b.snow || snowAcross(s));
  };
  SbColourStats level = lookUntil("level", levelHolds);
  if (b.fire) {
    EXPECT_TRUE(fireInMiddle(level)) << "no flame in the middle\n" << sbDescribe(level);
  } else {
    EXPECT_EQ(level.count[SB_FIRE], 0) << sbDescribe(level);
  }
  if (b.water) {
    EXPECT_TRUE(fountainBelowMiddle(level)) << "no fountain around the middle\n"
                                            << sbDescribe(level);
  } else {
    EXPECT_EQ(level.count[SB_BLUE], 0) << sbDescribe(level);
  }
  if (b.snow) {
    EXPECT_TRUE(snowAcross(level)) << "no snow across the view\n" << sbDescribe(level);
  } else if (!b.smoke) {
    EXPECT_EQ(level.count[SB_WHITE], 0) << sbDescribe(level);
  }

  if (b.smoke && !b.fire) {
    // The smoke alone: grey, lingering in the middle.
    long grey = 0;
    sbWaitFor([&] { return (grey = lingeringNeutral("smoke")) >= 40; }, kPictureTimeout, 100);
    EXPECT_GE(grey, 40) << "no smoke in the middle\n" << sbDescribe(look("smoke"));
  }

  if (b.smoke && b.fire) {
    // The smoke rises inside the flame and the fountain. Stopping the
    // program for longer than a fountain or flame particle lives makes its
    // next step end both of those systems for good, while the snow and the
    // smoke go on: then the smoke stands alone in the middle.
    ASSERT_EQ(kill(child.pid, SIGSTOP), 0);
    sbSleepMs(2200);
    ASSERT_EQ(kill(child.pid, SIGCONT), 0);
    SbColourStats after = lookUntil("stalled", [](const SbColourStats& s) {
      return s.count[SB_FIRE] == 0 && s.count[SB_BLUE] == 0 && snowAcross(s);
    });
    EXPECT_EQ(after.count[SB_FIRE], 0) << "the flame goes on\n" << sbDescribe(after);
    EXPECT_EQ(after.count[SB_BLUE], 0) << "the fountain goes on\n" << sbDescribe(after);
    EXPECT_TRUE(snowAcross(after)) << "the snow stopped\n" << sbDescribe(after);
    long grey = 0;
    sbWaitFor([&] { return (grey = lingeringNeutral("smoke")) >= 40; }, kPictureTimeout, 100);
    EXPECT_GE(grey, 40) << "no smoke in the middle\n" << sbDescribe(look("smoke"));
  }

  ASSERT_NO_FATAL_FAILURE(pressEscape());
  EXPECT_EQ(child.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, EffectTest,
                         ::testing::Values(Build{"sparkbench", true, true, true, true},
                                           Build{"sparkbench-fire", true, false, false, false},
                                           Build{"sparkbench-snow", false, true, false, false},
                                           Build{"sparkbench-water", false, false, true, false},
                                           Build{"sparkbench-smoke-v1", false, false, false, true},
                                           Build{"sparkbench-smoke-v2", false, false, false, true}),
                         buildName);

// ---- the ways the program ends -----------------------------------------------

TEST_F(ProgramTest, EscapeEndsWithZeroAndTheLogHasALinePerSecond) {
  ASSERT_NO_FATAL_FAILURE(start("sparkbench"));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  sbSleepMs(2500);
  double pressed = sbNow();
  ASSERT_NO_FATAL_FAILURE(pressEscape());
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.termSignal, 0);
  expectLog(pressed - windowAt, sbNow() - started);
  EXPECT_EQ(sbReadFile(child.outPath), "") << "the program printed something";
}

TEST_F(ProgramTest, WindowCloseEndsWithZeroAndEveryLineIsWritten) {
  ASSERT_NO_FATAL_FAILURE(start("sparkbench"));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  sbSleepMs(2500);
  double closed = sbNow();
  ASSERT_TRUE(sbSendClose(dpy, win));
  ASSERT_TRUE(sbWaitExit(&child, kExitTimeout)) << "the program did not end on a close request";
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.termSignal, 0);
  expectLog(closed - windowAt, sbNow() - started);
}

TEST_F(ProgramTest, MissingTextureEndsWithOneAndAnEmptyLog) {
  ASSERT_NO_FATAL_FAILURE(start("sparkbench", false));
  ASSERT_TRUE(sbWaitExit(&child, kExitTimeout)) << "the program did not end";
  EXPECT_EQ(child.exitCode, 1);
  EXPECT_EQ(sbReadFile(child.outPath), "Couldn't load texture!\n");
  bool exists = false;
  EXPECT_EQ(sbReadFile(child.dir + "/fps.log", &exists), "");
  EXPECT_TRUE(exists) << "fps.log is made before the texture is loaded";
}

TEST_F(ProgramTest, RunsWithoutALogWhereNoneCanBeMade) {
  // A folder in the way: "fps.log" cannot be opened for writing.
  ASSERT_NO_FATAL_FAILURE(start("sparkbench", true, [](const std::string& dir) {
    return mkdir((dir + "/fps.log").c_str(), 0755) == 0;
  }));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  sbSleepMs(1200);  // long enough for a line to fall due
  SbColourStats s = lookUntil("snow", snowAcross);
  EXPECT_TRUE(snowAcross(s)) << "nothing drawn\n" << sbDescribe(s);
  ASSERT_NO_FATAL_FAILURE(pressEscape());
  EXPECT_EQ(child.exitCode, 0);
  struct stat st;
  ASSERT_EQ(stat((child.dir + "/fps.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// ---- the arrow keys turn the view --------------------------------------------

// The flame alone, as a marker: where it shows tells where the view points.
// Each key is pressed in short steps, with a look after each, until the
// flame has moved far enough, so the test does not depend on the frame rate. Up
// tilts the view down (the flame rises into view from the lower edge) and
// Down tilts it up again; Left turns the heading by a negative angle, which
// turns the view to the right, so the flame moves left on the screen; Right
// does the opposite.
TEST_F(ProgramTest, HeldArrowKeysTurnTheView) {
  ASSERT_NO_FATAL_FAILURE(start("sparkbench-fire"));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  auto seen = [](const SbColourStats& s) { return s.count[SB_FIRE] >= 20; };

  // Without a key the view stays up: no flame, however long.
  for (int i = 0; i < 3; ++i) {
    SbColourStats s = look("up");
    ASSERT_EQ(s.count[SB_FIRE], 0) << "flame in view while looking up\n" << sbDescribe(s);
    sbSleepMs(300);
  }

  SbColourStats first = stepUntil(XK_Up, "rising", seen);
  ASSERT_TRUE(seen(first)) << "Up did not bring the flame into view\n" << sbDescribe(first);
  EXPECT_GT(first.meanY[SB_FIRE], 240) << "the flame came in from above\n" << sbDescribe(first);
  SbColourStats level = stepUntil(XK_Up, "level", [&](const SbColourStats& s) {
    return seen(s) && s.meanY[SB_FIRE] < 240;
  });
  ASSERT_TRUE(seen(level) && level.meanY[SB_FIRE] < 240)
      << "Up did not raise the flame\n" << sbDescribe(level);
  double middleX = level.meanX[SB_FIRE];
  EXPECT_NEAR(middleX, 320, 40) << "the flame is not straight ahead\n" << sbDescribe(level);

  // Each sideways turn stops as soon as the flame has gone far enough, has
  // left the view or has moved the wrong way.
  SbColourStats left = stepUntil(XK_Left, "left", [&](const SbColourStats& s) {
    return !seen(s) || s.meanX[SB_FIRE] < middleX - 80 || s.meanX[SB_FIRE] > middleX + 40;
  });
  EXPECT_TRUE(seen(left) && left.meanX[SB_FIRE] < middleX - 80)
      << "Left did not move the flame to the left\n" << sbDescribe(left);

  double leftX = left.meanX[SB_FIRE];
  SbColourStats right = stepUntil(XK_Right, "right", [&](const SbColourStats& s) {
    return !seen(s) || s.meanX[SB_FIRE] > middleX + 80 || s.meanX[SB_FIRE] < leftX - 40;
  });
  EXPECT_TRUE(seen(right) && right.meanX[SB_FIRE] > middleX + 80)
      << "Right did not move the flame to the right\n" << sbDescribe(right);

  // Down: the flame sinks and leaves the view through the lower edge.
  double lowest = right.meanY[SB_FIRE];
  SbColourStats gone = stepUntil(XK_Down, "down", [&](const SbColourStats& s) {
    if (seen(s)) lowest = std::max(lowest, s.meanY[SB_FIRE]);
    return s.count[SB_FIRE] == 0;
  });
  EXPECT_EQ(gone.count[SB_FIRE], 0) << "Down did not tilt the view up\n" << sbDescribe(gone);
  EXPECT_GT(lowest, right.meanY[SB_FIRE] + 40) << "the flame did not sink on its way out";

  ASSERT_NO_FATAL_FAILURE(pressEscape());
  EXPECT_EQ(child.exitCode, 0);
}

}  // namespace
