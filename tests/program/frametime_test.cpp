// The frame loop's time keeping and the "fps.log" lines it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sparkbench.h"

namespace {

// The loop's counters, a log in a temporary file, and a clock that the test
// moves pass by pass.
class FrameTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log = std::tmpfile();
    ASSERT_NE(log, nullptr);
  }
  void TearDown() override {
    if (log) std::fclose(log);
  }
  // One pass that took `ms` milliseconds; returns its step in seconds.
  float pass(std::uint32_t ms) {
    now += ms;
    return frameTime(now, &ltime, &ftime, &frame, log);
  }
  std::string logText() {
    std::fflush(log);
    long end = std::ftell(log);
    std::string s(static_cast<size_t>(end), '\0');
    std::rewind(log);
    size_t n = std::fread(&s[0], 1, s.size(), log);
    s.resize(n);
    std::fseek(log, 0, SEEK_END);
    return s;
  }

  std::FILE* log = nullptr;
  std::uint32_t now = 5000;
  std::uint32_t ltime = 5000;  // the clock at the top of main
  std::uint32_t ftime = 0;
  std::uint32_t frame = 0;
};

TEST_F(FrameTimeTest, ALineOnlyOnceMoreThan1000msHaveGathered) {
  for (int i = 0; i < 10; ++i) pass(100);  // exactly 1000 ms
  EXPECT_EQ(ftime, 1000u);
  EXPECT_EQ(frame, 10u);
  EXPECT_EQ(logText(), "");

  pass(1);  // 1001 ms: a line with the ten passes before, 1 ms left
  EXPECT_EQ(logText(), "Fps: 10\n");
  EXPECT_EQ(ftime, 1u);
  EXPECT_EQ(frame, 1u) << "the pass that writes counts towards the next line";
}

TEST_F(FrameTimeTest, LongStepWritesOneLineAndCarriesTheRest) {
  pass(2500);  // a start-up of 2.5 s: nothing drawn yet
  EXPECT_EQ(logText(), "Fps: 0\n");
  EXPECT_EQ(ftime, 1500u);
  EXPECT_EQ(frame, 1u);

  pass(10);
  EXPECT_EQ(logText(), "Fps: 0\nFps: 1\n");
  EXPECT_EQ(ftime, 510u);
  EXPECT_EQ(frame, 1u);

  // Then 16 ms passes: the next line comes once the gathered time passes
  // 1000 again, 31 passes later (510 + 31 * 16 = 1006).
  for (int i = 0; i < 30; ++i) pass(16);
  EXPECT_EQ(logText(), "Fps: 0\nFps: 1\n");
  pass(16);
  EXPECT_EQ(logText(), "Fps: 0\nFps: 1\nFps: 31\n");
  EXPECT_EQ(ftime, 6u);
}

TEST_F(FrameTimeTest, AtMostOneLinePerPass) {
  pass(10000);
  EXPECT_EQ(logText(), "Fps: 0\n");
  EXPECT_EQ(ftime, 9000u);
  pass(0);
  pass(0);
  EXPECT_EQ(logText(), "Fps: 0\nFps: 1\nFps: 1\n");
  EXPECT_EQ(ftime, 7000u);
}

TEST_F(FrameTimeTest, StepInSecondsAndTheClockWrap) {
  EXPECT_EQ(pass(16), 0.016f);
  EXPECT_EQ(pass(0), 0.0f);
  EXPECT_EQ(pass(1500), 1.5f);
  EXPECT_EQ(ltime, now);

  // The clock wraps to 0 between two passes: the step is still 512 ms.
  ltime = 0xFFFFFF00u;
  ftime = 0;
  EXPECT_EQ(frameTime(0x100u, &ltime, &ftime, &frame, log), 0.512f);
  EXPECT_EQ(ltime, 0x100u);
  EXPECT_EQ(ftime, 512u);
}

TEST_F(FrameTimeTest, WithoutALogTheCountersStillRun) {
  for (int i = 0; i < 3; ++i) frameTime(now += 600, &ltime, &ftime, &frame, nullptr);
  EXPECT_EQ(ftime, 800u);
  EXPECT_EQ(frame, 2u);
  EXPECT_EQ(logText(), "");
}

}  // namespace
