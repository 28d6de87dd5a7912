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
//
// A busy machine can hold the program up between two frames for longer than
// a particle lives (the first frame, which builds the renderer's code, is
// the usual one). The particle module then ends that system for good, as it
// does after any step that long, and the effect never shows. Such a run
// proves nothing about the program, so the checks that look at the picture
// are gathered, and a run whose frame watch saw such a hold-up is repeated.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "e2e.h"

// After the test framework, whose names Xlib's macros would clash with.
#include <X11/Xlib.h>

namespace {

const char* const kTitle = "VYX Particle Test  By: Quarnfelt";
constexpr int kTurnDownMs = 667;  // 30 degrees at 45 degrees per second
constexpr double kWindowTimeout = 60.0;
constexpr double kPictureTimeout = 10.0;
constexpr double kExitTimeout = 30.0;
constexpr int kAttempts = 4;
// No run is started this long after the test began: CTest gives a test two
// minutes, and one run on a busy machine can take most of one.
constexpr double kLastRunStart = 50.0;
// Timed key presses turn the view by the time the program measures between
// its frames, so each end of a press is off by up to a frame. From 8 frames
// a second on, that stays within the few degrees the checks allow.
constexpr double kSteadyFps = 8.0;

// Lifetimes of the presets' particles, in seconds.
constexpr double kWaterLife = 1.0, kFireLife = 1.5, kSnowLife = 5.0, kSmokeV12Life = 7.5;

// Where the effects at the origin show once the view is level: the middle
// of the window, give or take the few degrees a timed key press is off.
constexpr int kMidX0 = 200, kMidX1 = 440, kMidY0 = 60, kMidY1 = 330;
// Where the view is levelled to: the marker of the effect at the origin
// within this band of rows.
constexpr int kBandY0 = 90, kBandY1 = 300;

// Where an effect at the origin shows in a picture, if it does.
struct Marker {
  bool seen;
  double y;
};

// The checks of one run that look at the picture, gathered; and whether
// the machine held the program up for longer than a particle lives.
struct RunChecks {
  std::vector<std::string> failed;
  bool heldUp = false;
  bool check(bool ok, const std::string& what) {
    if (!ok) failed.push_back(what);
    return ok;
  }
};

bool fireInMiddle(const SbColourStats& s) {
  return s.count[SB_FIRE] >= 40 && s.meanX[SB_FIRE] > 260 && s.meanX[SB_FIRE] < 380 &&
         s.meanY[SB_FIRE] > kMidY0 && s.meanY[SB_FIRE] < kMidY1 &&
         s.maxX[SB_FIRE] - s.minX[SB_FIRE] < 160;
}

// A wide spray, centred, most of it below its top: the drops fall back.
bool fountainAround(const SbColourStats& s) {
  return s.count[SB_BLUE] >= 400 && s.minX[SB_BLUE] < 240 && s.maxX[SB_BLUE] > 400 &&
         s.meanX[SB_BLUE] > 260 && s.meanX[SB_BLUE] < 380 &&
         s.meanY[SB_BLUE] > s.minY[SB_BLUE] + 40;
}

bool snowAcross(const SbColourStats& s) {
  return s.count[SB_WHITE] >= 30 && s.maxX[SB_WHITE] - s.minX[SB_WHITE] > 300;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    dpy = sbOpenDisplay(&err);
    ASSERT_NE(dpy, nullptr) << err;
  }

  void TearDown() override {
    if (HasFailure() && win) std::cerr << whereKeysGo() << "\n";
    endRun(HasFailure());
    sbCloseDisplay(dpy);
  }

  // Ends the current run: stops the program if it still runs, and removes
  // its folder, or keeps it with every picture looked at for a post-mortem.
  void endRun(bool keep) {
    sbKill(&child);
    watch.stop();
    if (keep && !child.root.empty()) {
      for (const auto& shot : shots) sbWritePpm(shot.second, child.root + "/" + shot.first + ".ppm");
      std::cerr << "kept the run folder " << child.root << "\n";
    } else {
      sbRemoveFolder(&child);
    }
    shots.clear();
    child = SbChild();
    win = 0;
  }

  void start(const std::string& exe, bool withTexture = true,
             const std::function<bool(const std::string&)>& prepare = nullptr) {
    std::string err;
    ASSERT_TRUE(watch.start(kTitle, &err)) << err;
    ASSERT_TRUE(sbStart(&child, exe, withTexture, {}, &err, prepare)) << err;
    started = sbNow();
  }

  // Waits for the window, gives it the keyboard and waits until the frame
  // loop runs at a steady pace.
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
    // The pointer on the centre of the window, where the program keeps it
    // anyway, and the keys to the window.
    sbPointerToCentre(dpy, win);
    sbFocus(dpy, win);
    ASSERT_TRUE(sbWaitFrameRate(dpy, win, kSteadyFps, kWindowTimeout))
        << "the program does not draw " << kSteadyFps << " frames a second; last "
        << sbFrameRate(dpy, win, 1.0);
    ASSERT_TRUE(sbRunning(&child)) << "the program ended on its own";
    if (std::getenv("SB_E2E_VERBOSE")) {
      std::cerr << "steady after " << sbNow() - windowAt << " s at "
                << sbFrameRate(dpy, win, 1.0) << " frames a second; watched " << watch.frames()
                << " updates, longest step " << watch.worstStep() << " s\n";
    }
  }

  // Runs `body` (one run of the program, which gathers its picture checks)
  // until a run is not held up, at most kAttempts times, then reports.
  void withRetries(const std::function<void(RunChecks*)>& body) {
    double begun = sbNow();
    for (int attempt = 1;; ++attempt) {
      RunChecks c;
      body(&c);
      if (HasFatalFailure() || c.failed.empty()) return;
      if (c.heldUp && attempt < kAttempts && sbNow() - begun < kLastRunStart) {
        std::cerr << "run " << attempt << " was held up for up to " << watch.worstStep()
                  << " s between two frames, longer than a particle lives; running again\n";
        endRun(false);
        continue;
      }
      for (const auto& f : c.failed) ADD_FAILURE() << f;
      if (c.heldUp) ADD_FAILURE() << "the runs were held up longer than a particle lives";
      return;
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
                          double timeout = kPictureTimeout) {
    SbColourStats s;
    sbWaitFor(
        [&] {
          s = look(label);
          return cond(s);
        },
        timeout, 100);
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

  // Levels the view: 30 degrees down with Up held for 2/3 s, then short
  // corrections until the marker of the effect at the origin shows in the
  // middle band. A timed press turns by the time the program measures, so a
  // frame that the machine holds up while the key is down turns it further;
  // the origin may then lie below the view (too little) or above it (too
  // much). While the marker has not been seen the view sweeps down and up
  // by growing amounts; once seen, it is steered into the band. Up tilts the
  // view down, which raises what is in view on the screen. Returns whether
  // the marker ended in the band.
  // A run held up for `life` seconds or more may have lost the effect for
  // good; then the search ends early.
  bool levelView(const std::function<Marker(const SbImage&)>& marker, double life) {
    sbKeyHold(dpy, XK_Up, kTurnDownMs);
    sbSleepMs(200);
    bool seenOnce = false, above = false;
    bool sweepDown = true;
    int leg = 6, onLeg = 0;
    for (int step = 0; step < 60; ++step) {
      SbImage img;
      look("level-" + std::to_string(step), &img);
      Marker m = marker(img);
      if (m.seen && m.y >= kBandY0 && m.y <= kBandY1) return true;
      if (!seenOnce && step >= 12 && watch.worstStep() >= life) return false;
      bool down;  // tilt the view up (Down key)
      if (m.seen) {
        seenOnce = true;
        above = m.y < kBandY0;
        down = above;
      } else if (seenOnce) {
        down = above;
      } else {
        if (onLeg == leg) {
          sweepDown = !sweepDown;
          leg += 6;
          onLeg = 0;
        }
        ++onLeg;
        down = sweepDown;
      }
      sbKeyHold(dpy, down ? XK_Down : XK_Up, 100);
      sbSleepMs(200);
    }
    return false;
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

  // Where keys go: the focus window and the pointer, for a failure message.
  std::string whereKeysGo() {
    Window focus = 0, root = 0, childWin = 0;
    int revert = 0, rx = -1, ry = -1, wx = 0, wy = 0;
    unsigned int mask = 0;
    XGetInputFocus(dpy, &focus, &revert);
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &childWin, &rx, &ry, &wx, &wy, &mask);
    std::ostringstream o;
    o << std::hex << "window 0x" << win << ", keyboard focus 0x" << focus << ", pointer over 0x"
      << childWin << std::dec << " at " << rx << "," << ry << "; longest step "
      << watch.worstStep() << " s";
    return o.str();
  }

  // The key stays down until the program has ended: a program that reads
  // the key state once a frame would miss a press shorter than a frame.
  bool pressEscape() {
    sbKeyDown(dpy, XK_Escape);
    bool ended = sbWaitExit(&child, kExitTimeout);
    sbKeyUp(dpy, XK_Escape);
    return ended;
  }

  // "fps.log" after the program has ended: every line "Fps: N" with a line
  // end; N may be 0 only in the first line (a start-up longer than a second
  // leaves no frame to count); one line per second of running: never more,
  // and fewer only by the start-up and by a last hold-up whose lines were
  // still owed when the program ended.
  void expectLog(double loopSeconds, double allSeconds) {
    bool exists = false;
    std::string text = sbReadFile(child.dir + "/fps.log", &exists);
    ASSERT_TRUE(exists) << "no fps.log";
    bool unterminated = false;
    std::vector<std::string> lines = sbLines(text, &unterminated);
    EXPECT_FALSE(unterminated) << "last line without its line end:\n" << text;
    static const std::regex kLine("Fps: ([0-9]+)");
    long total = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, kLine)) << "line " << i + 1 << ": " << lines[i];
      long n = std::stol(m[1]);
      total += n;
      if (i > 0) {
        EXPECT_GT(n, 0) << "line " << i + 1 << " counts no frame:\n" << text;
      }
    }
    double n = static_cast<double>(lines.size());
    EXPECT_GE(n, loopSeconds - 1.0 - watch.worstStep()) << text;
    EXPECT_LE(n, allSeconds + 1.0) << text;
    EXPECT_GT(total, 0) << "no frame counted:\n" << text;
  }

  Display* dpy = nullptr;
  SbFrameWatch watch;
  SbChild child;
  Window win = 0;
  double started = 0;
  double windowAt = 0;
  std::map<std::string, SbImage> shots;
};

// ---- every build draws its effect where its preset emits ---------------------

struct Build {
  const char* exe;
  bool fire, snow, water, smoke;
  double shortestLife;  // seconds, of the particles of the build's systems
};

void PrintTo(const Build& b, std::ostream* os) { *os << b.exe; }

std::string buildName(const ::testing::TestParamInfo<Build>& info) {
  std::string n = info.param.exe;
  for (char& ch : n) {
    if (ch == '-') ch = '_';
  }
  return n;
}

class EffectTest : public ProgramTest, public ::testing::WithParamInterface<Build> {
 protected:
  // Where the effect at the origin shows: the flame, the top of the
  // fountain (level with its source), or the smoke in the middle columns.
  Marker markerOf(const Build& b, const SbImage& img) {
    if (b.fire) {
      SbColourStats s = sbStats(img);
      return Marker{s.count[SB_FIRE] >= 20, s.meanY[SB_FIRE]};
    }
    if (b.water) {
      SbColourStats s = sbStats(img);
      return Marker{s.count[SB_BLUE] >= 100, static_cast<double>(s.minY[SB_BLUE])};
    }
    SbColourStats s = sbStats(img, kMidX0, 0, kMidX1, img.height);
    double y = (s.meanY[SB_GREY] * s.count[SB_GREY] + s.meanY[SB_WHITE] * s.count[SB_WHITE]) /
               std::max(1L, s.neutral());
    return Marker{s.neutral() >= 8, y};
  }

  void run(const Build& b, RunChecks* c) {
    ASSERT_NO_FATAL_FAILURE(start(b.exe));
    ASSERT_NO_FATAL_FAILURE(openWindow());

    // Looking up: the snow, if the build has it, and nothing from the origin.
    SbColourStats up = b.snow ? lookUntil("up", snowAcross) : look("up");
    if (b.snow) {
      c->check(snowAcross(up), "no snow while looking up\n" + sbDescribe(up));
    } else {
      c->check(up.neutral() == 0, "something shows while looking up\n" + sbDescribe(up));
    }
    c->check(up.count[SB_FIRE] == 0 && up.count[SB_BLUE] == 0,
             "the origin shows while looking up\n" + sbDescribe(up));

    // Level: the origin in the middle. The snow needs no marker: it fills
    // the view whichever way it is tilted.
    if (b.fire || b.water || b.smoke) {
      c->check(levelView([&](const SbImage& img) { return markerOf(b, img); }, b.shortestLife),
               "the effect at the origin did not come into the middle");
    } else {
      sbKeyHold(dpy, XK_Up, kTurnDownMs);
    }
    // After a hold-up that may have ended an effect, waiting long for it is
    // pointless.
    double wait = watch.worstStep() >= b.shortestLife ? 3.0 : kPictureTimeout;
    SbColourStats level = lookUntil(
        "level",
        [&](const SbColourStats& s) {
          return (!b.fire || fireInMiddle(s)) && (!b.water || fountainAround(s)) &&
                 (!b.snow || snowAcross(s));
        },
        wait);
    if (b.fire) {
      c->check(fireInMiddle(level), "no flame in the middle\n" + sbDescribe(level));
    } else {
      c->check(level.count[SB_FIRE] == 0, "fire colours without a fire\n" + sbDescribe(level));
    }
    if (b.water) {
      c->check(fountainAround(level), "no fountain around the middle\n" + sbDescribe(level));
    } else {
      c->check(level.count[SB_BLUE] == 0, "water colours without water\n" + sbDescribe(level));
    }
    if (b.snow) {
      c->check(snowAcross(level), "no snow across the view\n" + sbDescribe(level));
    } else if (!b.smoke) {
      c->check(level.count[SB_WHITE] == 0, "white without snow\n" + sbDescribe(level));
    }

    // A run held up so long that an effect may have ended proves nothing
    // more: leave it to be run again.
    c->heldUp = watch.worstStep() >= b.shortestLife;
    if (c->heldUp && !c->failed.empty()) return;

    if (b.smoke && !b.fire) {
      // The smoke alone: grey, lingering in the middle.
      long grey = 0;
      sbWaitFor([&] { return (grey = lingeringNeutral("smoke")) >= 40; }, kPictureTimeout, 100);
      c->check(grey >= 40, "no smoke in the middle\n" + sbDescribe(look("smoke")));
    }
    c->heldUp = watch.worstStep() >= b.shortestLife;
    if (c->heldUp && !c->failed.empty()) return;

    if (b.smoke && b.fire) {
      // The smoke rises inside the flame and the fountain. Stopping the
      // program for longer than a fountain or flame particle lives makes
      // its next step end both of those systems for good, while the snow
      // and the smoke go on: then the smoke stands alone in the middle.
      ASSERT_EQ(kill(child.pid, SIGSTOP), 0);
      sbSleepMs(2200);
      ASSERT_EQ(kill(child.pid, SIGCONT), 0);
      SbColourStats after = lookUntil("stalled", [](const SbColourStats& s) {
        return s.count[SB_FIRE] == 0 && s.count[SB_BLUE] == 0 && snowAcross(s);
      });
      c->check(after.count[SB_FIRE] == 0, "the flame goes on\n" + sbDescribe(after));
      c->check(after.count[SB_BLUE] == 0, "the fountain goes on\n" + sbDescribe(after));
      c->check(snowAcross(after), "the snow stopped\n" + sbDescribe(after));
      long grey = 0;
      sbWaitFor([&] { return (grey = lingeringNeutral("smoke")) >= 40; }, kPictureTimeout, 100);
      c->check(grey >= 40, "no smoke in the middle\n" + sbDescribe(look("smoke")));
      // Snow and smoke live 5 s and more: only a longer hold-up ends them.
      c->heldUp = c->heldUp || watch.worstStep() >= kSnowLife;
    }

    c->check(pressEscape(), "the program did not end on Escape");
    c->check(child.exitCode == 0, "exit code " + std::to_string(child.exitCode));
  }
};

TEST_P(EffectTest, DrawsItsEffectWhereItsPresetEmits) {
  withRetries([&](RunChecks* c) { run(GetParam(), c); });
}

INSTANTIATE_TEST_SUITE_P(
    Builds, EffectTest,
    ::testing::Values(Build{"sparkbench", true, true, true, true, kWaterLife},
                      Build{"sparkbench-fire", true, false, false, false, kFireLife},
                      Build{"sparkbench-snow", false, true, false, false, kSnowLife},
                      Build{"sparkbench-water", false, false, true, false, kWaterLife},
                      Build{"sparkbench-smoke-v1", false, false, false, true, kSmokeV12Life},
                      Build{"sparkbench-smoke-v2", false, false, false, true, kSmokeV12Life}),
    buildName);

// ---- the ways the program ends -----------------------------------------------

TEST_F(ProgramTest, EscapeEndsWithZeroAndTheLogHasALinePerSecond) {
  ASSERT_NO_FATAL_FAILURE(start("sparkbench"));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  sbSleepMs(2500);
  double pressed = sbNow();
  ASSERT_TRUE(pressEscape()) << "the program did not end on Escape";
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.termSignal, 0);
  expectLog(pressed - windowAt, sbNow() - started);
  EXPECT_EQ(sbReadFile(child.outPath), "") << "the program printed something";
}

// The other ways a user ends the program: the window's close button, or
// Ctrl+C, `kill` and a closed terminal, which end it the same way.
class EndTest : public ProgramTest, public ::testing::WithParamInterface<SbEndRequest> {};

TEST_P(EndTest, EndsWithZeroAndEveryLineIsWritten) {
  const SbEndRequest& request = GetParam();
  ASSERT_NO_FATAL_FAILURE(start("sparkbench"));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  sbSleepMs(2500);
  double closed = sbNow();
  ASSERT_TRUE(sbRequestEnd(dpy, win, &child, request));
  ASSERT_TRUE(sbWaitExit(&child, kExitTimeout)) << "the program did not end on the " << request.name;
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.termSignal, 0);
  expectLog(closed - windowAt, sbNow() - started);
}

INSTANTIATE_TEST_SUITE_P(Requests, EndTest, ::testing::ValuesIn(sbEndRequests), SbEndRequestName());

// Each second's line is in the file while the program runs, not held back
// until it ends: read from outside, the file gains a line about once a
// second.
TEST_F(ProgramTest, EachSecondsLineIsInTheLogWithinASecond) {
  ASSERT_NO_FATAL_FAILURE(start("sparkbench"));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  std::string log = child.dir + "/fps.log";
  auto completeLines = [&] {
    bool unterminated = false;
    std::vector<std::string> lines = sbLines(sbReadFile(log), &unterminated);
    return lines.size() - (unterminated ? 1 : 0);
  };
  // When each new line was first seen, over five seconds.
  size_t lines = completeLines();
  std::vector<double> seen = {sbNow()};
  double watchFrom = seen[0];
  while (sbNow() < watchFrom + 5.0) {
    size_t n = completeLines();
    for (; lines < n; ++lines) seen.push_back(sbNow());
    sbSleepMs(20);
  }
  ASSERT_TRUE(sbRunning(&child)) << "the program ended on its own";
  // A line falls due once a second; the program writes it in the frame that
  // follows, so a frame held up by the machine delays it by that much.
  double allowed = 1.0 + std::max(0.5, watch.worstStepSince(watchFrom));
  EXPECT_GE(seen.size() - 1, 4u) << "lines seen in five seconds:\n" << sbReadFile(log);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_LT(seen[i] - seen[i - 1], allowed) << "line " << i << " after the one before";
  }
  EXPECT_LT(watchFrom + 5.0 - seen.back(), allowed) << "no line lately";
  ASSERT_TRUE(pressEscape()) << "the program did not end on Escape";
  EXPECT_EQ(child.exitCode, 0);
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
  withRetries([&](RunChecks* c) {
    // A folder in the way: "fps.log" cannot be opened for writing.
    ASSERT_NO_FATAL_FAILURE(start("sparkbench", true, [](const std::string& dir) {
      return mkdir((dir + "/fps.log").c_str(), 0755) == 0;
    }));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    sbSleepMs(1200);  // long enough for a line to fall due
    SbColourStats s = lookUntil("snow", snowAcross);
    c->check(snowAcross(s), "nothing drawn\n" + sbDescribe(s));
    c->heldUp = watch.worstStep() >= kSnowLife;
    c->check(pressEscape(), "the program did not end on Escape");
    c->check(child.exitCode == 0, "exit code " + std::to_string(child.exitCode));
    struct stat st;
    c->check(stat((child.dir + "/fps.log").c_str(), &st) == 0 && S_ISDIR(st.st_mode),
             "the folder in the way of fps.log was touched");
  });
}

// ---- the arrow keys turn the view --------------------------------------------

// The flame alone, as a marker: where it shows tells where the view points.
// Each key is pressed in short steps, with a look after each, until the
// flame has moved far enough, so the test does not depend on the frame rate.
// Up tilts the view down (the flame rises into view from the lower edge) and
// Down tilts it up again; Left turns the heading by a negative angle, which
// turns the view to the right, so the flame moves left on the screen; Right
// does the opposite.
TEST_F(ProgramTest, HeldArrowKeysTurnTheView) {
  withRetries([&](RunChecks* c) {
    ASSERT_NO_FATAL_FAILURE(start("sparkbench-fire"));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    auto seen = [](const SbColourStats& s) { return s.count[SB_FIRE] >= 20; };
    // A frame held up while a key is down turns the view by that much more:
    // a step turns at most 45 degrees a second times the press and the
    // longest step. Beyond a quarter of a second of hold-up, the flame may
    // jump past the marks the checks look for.
    double keysFrom = sbNow();
    auto done = [&] {
      c->heldUp = watch.worstStep() >= kFireLife || watch.worstStepSince(keysFrom) >= 0.25;
      c->check(pressEscape(), "the program did not end on Escape");
    };

    // Without a key the view stays up: no flame, however long.
    for (int i = 0; i < 3; ++i) {
      SbColourStats s = look("up");
      c->check(s.count[SB_FIRE] == 0, "flame in view while looking up\n" + sbDescribe(s));
      sbSleepMs(300);
    }

    SbColourStats first = stepUntil(XK_Up, "rising", seen);
    if (!c->check(seen(first), "Up did not bring the flame into view\n" + sbDescribe(first))) {
      return done();
    }
    c->check(first.meanY[SB_FIRE] > 240, "the flame came in from above\n" + sbDescribe(first));
    SbColourStats level = stepUntil(XK_Up, "level", [&](const SbColourStats& s) {
      return seen(s) && s.meanY[SB_FIRE] < 240;
    });
    if (!c->check(seen(level) && level.meanY[SB_FIRE] < 240,
                  "Up did not raise the flame\n" + sbDescribe(level))) {
      return done();
    }
    double middleX = level.meanX[SB_FIRE];
    c->check(std::abs(middleX - 320) < 40, "the flame is not ahead\n" + sbDescribe(level));

    // Each sideways turn stops as soon as the flame has gone far enough,
    // has left the view or has moved the wrong way.
    SbColourStats left = stepUntil(XK_Left, "left", [&](const SbColourStats& s) {
      return !seen(s) || s.meanX[SB_FIRE] < middleX - 80 || s.meanX[SB_FIRE] > middleX + 40;
    });
    c->check(seen(left) && left.meanX[SB_FIRE] < middleX - 80,
             "Left did not move the flame to the left\n" + sbDescribe(left));

    double leftX = left.meanX[SB_FIRE];
    SbColourStats right = stepUntil(XK_Right, "right", [&](const SbColourStats& s) {
      return !seen(s) || s.meanX[SB_FIRE] > middleX + 80 || s.meanX[SB_FIRE] < leftX - 40;
    });
    c->check(seen(right) && right.meanX[SB_FIRE] > middleX + 80,
             "Right did not move the flame to the right\n" + sbDescribe(right));

    // Down: the flame sinks and leaves the view through the lower edge.
    double startY = right.meanY[SB_FIRE];
    double lowest = startY;
    SbColourStats gone = stepUntil(XK_Down, "down", [&](const SbColourStats& s) {
      if (seen(s)) lowest = std::max(lowest, s.meanY[SB_FIRE]);
      return s.count[SB_FIRE] == 0;
    });
    c->check(gone.count[SB_FIRE] == 0, "Down did not tilt the view up\n" + sbDescribe(gone));
    c->check(lowest > startY + 40, "the flame did not sink on its way out");
    done();
  });
}

}  // namespace
