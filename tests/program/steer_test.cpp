// The keys of the test program: what each held key does to the camera, and
// that the amounts follow the measured time, not the number of frames.
#include <gtest/gtest.h>

#include <cstring>

#include "ll.h"
#include "sparkbench.h"

namespace {

class SteerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = llKeyBuffer;
    std::memset(keys, 0, sizeof keys);
    llKeyBuffer = keys;
    // The program's camera: cleared, all change bits set, eye at (0, 0, 2).
    std::memset(&camera, 0, sizeof camera);
    camera.view.changed = 0xFF;
    camera.view.position[2] = 2.0f;
  }
  void TearDown() override { llKeyBuffer = saved; }
  void hold(std::uint8_t key) { keys[key] = 0x80; }

  std::uint8_t keys[256];
  std::uint8_t* saved = nullptr;
  VYX_CAMERA camera;
};

TEST_F(SteerTest, NoKeyLeavesTheCameraAlone) {
  camera.view.changed = 0;
  keys[0x02] = 0x80;  // a key the program does not use
  VYX_CAMERA before = camera;
  steerCamera(&camera, 0.5f);
  EXPECT_EQ(std::memcmp(&before, &camera, sizeof camera), 0);
}

// Level camera looking down -z: each key alone for half a second.
TEST_F(SteerTest, EachKeyMovesOrTurnsByItsRate) {
  struct Case {
    const char* name;
    std::uint8_t key;
    float x, y, z;       // eye after the step
    float rx, ry;        // angles after the step
    std::uint8_t bits;   // change bits set by the step
  };
  const Case cases[] = {
      {"W", LL_KEY_W, 0, 0, 1.25f, 0, 0, VYX_CHANGED_POSITION},
      {"S", LL_KEY_S, 0, 0, 2.75f, 0, 0, VYX_CHANGED_POSITION},
      {"A", LL_KEY_A, -0.75f, 0, 2, 0, 0, VYX_CHANGED_POSITION},
      {"D", LL_KEY_D, 0.75f, 0, 2, 0, 0, VYX_CHANGED_POSITION},
      {"Left", LL_KEY_LEFT, 0, 0, 2, 0, 360.0f - 22.5f, 2},
      {"Right", LL_KEY_RIGHT, 0, 0, 2, 0, 22.5f, 2},
      {"Up", LL_KEY_UP, 0, 0, 2, 360.0f - 22.5f, 0, 1},
      {"Down", LL_KEY_DOWN, 0, 0, 2, 22.5f, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    camera.view.changed = 0;
    hold(c.key);
    steerCamera(&camera, 0.5f);
    EXPECT_NEAR(camera.view.position[0], c.x, 1e-5);
    EXPECT_NEAR(camera.view.position[1], c.y, 1e-5);
    EXPECT_NEAR(camera.view.position[2], c.z, 1e-5);
    EXPECT_NEAR(camera.view.rotation[0], c.rx, 1e-4);
    EXPECT_NEAR(camera.view.rotation[1], c.ry, 1e-4);
    EXPECT_EQ(camera.view.rotation[2], 0.0f);
    EXPECT_EQ(camera.view.changed, c.bits);
  }
}

// Two seconds of Left turn the heading by 90 degrees the negative way and
// two seconds of W move the eye 3 units forward, whatever the frame rate.
TEST_F(SteerTest, AmountsFollowTheMeasuredTime) {
  for (std::uint32_t passMs : {16u, 40u, 250u, 2000u}) {
    for (std::uint8_t key : {LL_KEY_LEFT, LL_KEY_W}) {
      SCOPED_TRACE(::testing::Message() << passMs << " ms passes, key " << int(key));
      SetUp();
      hold(key);
      std::uint32_t ltime = 0, ftime = 0, frame = 0, now = 0;
      for (int i = 0; i < static_cast<int>(2000 / passMs); ++i) {
        now += passMs;
        steerCamera(&camera, frameTime(now, &ltime, &ftime, &frame, nullptr));
      }
      if (key == LL_KEY_LEFT) {
        EXPECT_NEAR(camera.view.rotation[1], 270.0f, 0.01f);
        EXPECT_EQ(camera.view.position[2], 2.0f);
      } else {
        EXPECT_NEAR(camera.view.position[2], -1.0f, 1e-4);
        EXPECT_EQ(camera.view.rotation[1], 0.0f);
      }
    }
  }
}

TEST_F(SteerTest, KeysHeldTogetherAllActInOnePass) {
  vyxCameraRotate(30.0f, VYX_X, &camera);
  hold(LL_KEY_W);
  hold(LL_KEY_S);
  hold(LL_KEY_RIGHT);
  hold(LL_KEY_DOWN);
  steerCamera(&camera, 0.2f);
  // Forward and back cancel out, to float rounding.
  EXPECT_NEAR(camera.view.position[0], 0.0f, 1e-6);
  EXPECT_NEAR(camera.view.position[1], 0.0f, 1e-6);
  EXPECT_NEAR(camera.view.position[2], 2.0f, 1e-6);
  EXPECT_NEAR(camera.view.rotation[0], 39.0f, 1e-4);
  EXPECT_NEAR(camera.view.rotation[1], 9.0f, 1e-4);
  EXPECT_EQ(camera.view.changed & 0x0B, 0x0B);
}

}  // namespace
