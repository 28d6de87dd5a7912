// The particle presets against their tuning table, and the scenes built from
// them in a real particle manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sparkbench.h"

namespace {

// One column of the tuning table. Fields a preset leaves alone are marked
// by the has* flags and by emittCount (how many emittPos elements it writes).
struct Tuning {
  const char* name;
  void (*fill)(VYXP_SYSTEM*);
  std::uint32_t particlesMax;
  std::uint16_t autoGenerate;
  std::uint8_t options;
  float size;
  bool hasEndSize;
  float endSize;
  float color[4];
  float endColor[4];
  std::int32_t lifetime;
  int emittCount;
  float emittPos[5];
  bool hasDirection;
  float emittDirection[3];
  float velocity;
  bool hasAcceleration;
  float acceleration[3];
};

const Tuning kFire = {"Fire", setTestSystemFire, 4096, 50, 1, 0.02f, false, 0,
                      {0.5f, 0, 0, 1}, {1, 1, 0, 0}, 1500,
                      5, {-0.02f, 0.02f, -0.02f, 0.02f, 0}, true, {0, 1, 0}, 0.15f,
                      false, {0, 0, 0}};
const Tuning kSnow = {"Snow", setTestSystemSnow, 4096, 100, 1, 0.01f, false, 0,
                      {1, 1, 1, 1}, {1, 1, 1, 1}, 5000,
                      5, {-1, 1, -1, 1, 1}, true, {0, -1, 0}, 0.6f,
                      false, {0, 0, 0}};
const Tuning kWater = {"Water", setTestSystemWater, 4096, 1000, 2, 0.01f, false, 0,
                       {0, 0.25f, 1, 0.9f}, {0, 0.25f, 1, 0.9f}, 1000,
                       3, {0, 0, 0, 0, 0}, false, {0, 0, 0}, 0.5f,
                       true, {0, -0.9f, 0}};
const Tuning kSmoke = {"Smoke", setTestSystemSmoke, 4096, 3, 7, 0.009f, true, 0.09f,
                       {0.3f, 0.3f, 0.3f, 0.5f}, {0.3f, 0.3f, 0.3f, 0}, 10000,
                       5, {-0.02f, 0.02f, -0.02f, 0.02f, 0.1f}, true, {0, 1, 0}, 0.02f,
                       true, {0.003f, 0, 0}};
const Tuning kSmokeV1 = {"SmokeV1", setTestSystemSmokeV1, 4096, 3, 3, 0.02f, false, 0,
                         {0.3f, 0.3f, 0.3f, 0.5f}, {0.3f, 0.3f, 0.3f, 0}, 7500,
                         5, {-0.02f, 0.02f, -0.02f, 0.02f, 0}, true, {0, 1, 0}, 0.02f,
                         true, {0.003f, 0, 0}};
const Tuning kSmokeV2 = {"SmokeV2", setTestSystemSmokeV2, 4096, 3, 7, 0.002f, true, 0.02f,
                         {0.3f, 0.3f, 0.3f, 0.5f}, {0.3f, 0.3f, 0.3f, 0}, 7500,
                         5, {-0.002f, 0.002f, -0.002f, 0.002f, 0}, true, {0, 1, 0}, 0.02f,
                         true, {0.003f, 0, 0}};

const Tuning* const kAll[] = {&kFire, &kSnow, &kWater, &kSmoke, &kSmokeV1, &kSmokeV2};

constexpr GLuint kTexture = 0x5EED;
GLuint textureNames[1] = {kTexture};

bool sameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// Checks `got`, the template after the preset ran over `before`: every
// field the preset writes holds the table's value, exactly; every other
// field, run-time fields included, is byte for byte what it was.
void expectTuning(const Tuning& t, const VYXP_SYSTEM& before, const VYXP_SYSTEM& got,
                  const std::string& where) {
  SCOPED_TRACE(where + ": " + t.name);
  EXPECT_EQ(got.particlesMax, t.particlesMax);
  EXPECT_EQ(got.autoGenerate, t.autoGenerate);
  EXPECT_EQ(got.texture, kTexture);
  EXPECT_EQ(got.options, t.options);
  EXPECT_EQ(got.size, t.size);
  if (t.hasEndSize) {
    EXPECT_EQ(got.endSize, t.endSize);
  } else {
    EXPECT_TRUE(sameBits(&got.endSize, &before.endSize, sizeof got.endSize)) << "endSize written";
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(got.color[i], t.color[i]) << "color[" << i << "]";
    EXPECT_EQ(got.endColor[i], t.endColor[i]) << "endColor[" << i << "]";
  }
  EXPECT_EQ(got.lifetime, t.lifetime);
  for (int i = 0; i < 5; ++i) {
    if (i < t.emittCount) {
      EXPECT_EQ(got.emittPos[i], t.emittPos[i]) << "emittPos[" << i << "]";
    } else {
      EXPECT_TRUE(sameBits(&got.emittPos[i], &before.emittPos[i], sizeof(float)))
          << "emittPos[" << i << "] written";
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (t.hasDirection) {
      EXPECT_EQ(got.emittDirection[i], t.emittDirection[i]) << "emittDirection[" << i << "]";
    } else {
      EXPECT_TRUE(sameBits(&got.emittDirection[i], &before.emittDirection[i], sizeof(float)))
          << "emittDirection[" << i << "] written";
    }
    if (t.hasAcceleration) {
      EXPECT_EQ(got.acceleration[i], t.acceleration[i]) << "acceleration[" << i << "]";
    } else {
      EXPECT_TRUE(sameBits(&got.acceleration[i], &before.acceleration[i], sizeof(float)))
          << "acceleration[" << i << "] written";
    }
  }
  EXPECT_EQ(got.velocity, t.velocity);
}

class PresetTest : public ::testing::Test {
 protected:
  void SetUp() override { texLst = textureNames; }
  void TearDown() override { texLst = nullptr; }
};

TEST_F(PresetTest, EachPresetWritesItsTableAndNothingElse) {
  for (const Tuning* t : kAll) {
    // A template full of a pattern that no preset writes.
    VYXP_SYSTEM before;
    std::memset(&before, 0xA5, sizeof before);
    VYXP_SYSTEM got = before;
    t->fill(&got);
    expectTuning(*t, before, got, "from a patterned template");

    // The run-time fields belong to the manager; a preset never writes them.
    EXPECT_TRUE(sameBits(&got.particleList, &before.particleList, sizeof got.particleList));
    EXPECT_EQ(got.particlesAlive, before.particlesAlive);
    EXPECT_EQ(got.generated, before.generated);
    EXPECT_TRUE(sameBits(&got.generateTime, &before.generateTime, sizeof(float)));
    EXPECT_TRUE(sameBits(&got.generateInterval, &before.generateInterval, sizeof(float)));
    EXPECT_EQ(got.active, before.active);
    EXPECT_TRUE(sameBits(&got.manager, &before.manager, sizeof got.manager));
  }
}

TEST_F(PresetTest, TextureIsTheFirstLoadedName) {
  static GLuint names[2] = {7, 9};
  texLst = names;
  for (const Tuning* t : kAll) {
    VYXP_SYSTEM s{};
    t->fill(&s);
    EXPECT_EQ(s.texture, 7u) << t->name;
  }
}

// The template is refilled from preset to preset and never cleared: Water
// writes neither emittPos[3], emittPos[4] nor emittDirection, so after Snow
// they still hold Snow's values.
TEST_F(PresetTest, RefilledTemplateKeepsWhatAPresetLeavesAlone) {
  VYXP_SYSTEM tmp{};
  setTestSystemFire(&tmp);
  VYXP_SYSTEM afterFire = tmp;
  setTestSystemSnow(&tmp);
  VYXP_SYSTEM afterSnow = tmp;
  expectTuning(kSnow, afterFire, afterSnow, "Snow after Fire");
  setTestSystemWater(&tmp);
  expectTuning(kWater, afterSnow, tmp, "Water after Snow");
  EXPECT_EQ(tmp.emittPos[3], 1.0f);
  EXPECT_EQ(tmp.emittPos[4], 1.0f);
  EXPECT_EQ(tmp.emittDirection[0], 0.0f);
  EXPECT_EQ(tmp.emittDirection[1], -1.0f);
  EXPECT_EQ(tmp.emittDirection[2], 0.0f);
  // Fire and Snow never write endSize: it is still what the template held.
  EXPECT_EQ(tmp.endSize, 0.0f);
}

// The scenes in a real manager: the systems land in slots 0, 1, ... in the
// scene's order, each slot holding its preset, and no other slot is taken.
class SceneTest : public PresetTest {
 protected:
  void SetUp() override {
    PresetTest::SetUp();
    particles = vyxPCreateManager(8, 4096, 0);
    ASSERT_NE(particles, nullptr);
  }
  void TearDown() override {
    vyxPDestroyManager(particles);
    PresetTest::TearDown();
  }
  VYXP_MANAGER* particles = nullptr;
};

TEST_F(PresetTest, EveryBuildAddsItsSystemsInOrder) {
  struct Scene {
    int scene;
    std::vector<const Tuning*> systems;
  };
  const Scene scenes[] = {
      {TEST_SCENE_ALL, {&kFire, &kSnow, &kWater, &kSmoke}},
      {TEST_SCENE_FIRE, {&kFire}},
      {TEST_SCENE_SNOW, {&kSnow}},
      {TEST_SCENE_WATER, {&kWater}},
      {TEST_SCENE_SMOKE_V1, {&kSmokeV1}},
      {TEST_SCENE_SMOKE_V2, {&kSmokeV2}},
  };
  for (const Scene& sc : scenes) {
    SCOPED_TRACE("scene " + std::to_string(sc.scene));
    VYXP_MANAGER* m = vyxPCreateManager(8, 4096, 0);
    ASSERT_NE(m, nullptr);
    VYXP_SYSTEM tmp{};
    VYXP_SYSTEM before = tmp;
    addTestScene(m, &tmp, sc.scene);
    for (std::uint16_t id = 0; id < 8; ++id) {
      VYXP_SYSTEM* s = vyxPGetSystem(m, id);
      if (id >= sc.systems.size()) {
        EXPECT_EQ(s, nullptr) << "slot " << id << " should be free";
        continue;
      }
      ASSERT_NE(s, nullptr) << "slot " << id << " is empty";
      EXPECT_EQ(s->active, 1);
      EXPECT_EQ(s->particlesAlive, 0u);
      EXPECT_EQ(s->manager, m);
      expectTuning(*sc.systems[id], before, *s, "slot " + std::to_string(id));
      // What the next preset runs over: this slot's template fields.
      before = *s;
    }
    vyxPDestroyManager(m);
  }
}

TEST_F(SceneTest, FourSystemSceneCarriesSnowLeftoversIntoWater) {
  VYXP_SYSTEM tmp{};
  addTestScene(particles, &tmp, TEST_SCENE_ALL);
  VYXP_SYSTEM* water = vyxPGetSystem(particles, 2);
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->options, VYXP_ACCELERATING);
  EXPECT_EQ(water->emittPos[3], 1.0f);
  EXPECT_EQ(water->emittPos[4], 1.0f);
  EXPECT_EQ(water->emittDirection[0], 0.0f);
  EXPECT_EQ(water->emittDirection[1], -1.0f);
  EXPECT_EQ(water->emittDirection[2], 0.0f);
  // Fire, Snow and Water run with the endSize the template started with.
  for (std::uint16_t id = 0; id < 3; ++id) EXPECT_EQ(vyxPGetSystem(particles, id)->endSize, 0.0f);
  // Smoke writes every template field, so the template ends as Smoke.
  expectTuning(kSmoke, tmp, tmp, "template after the scene");
}

TEST_F(SceneTest, UnknownSceneAddsNothing) {
  VYXP_SYSTEM tmp{};
  addTestScene(particles, &tmp, 99);
  for (std::uint16_t id = 0; id < 8; ++id) EXPECT_EQ(vyxPGetSystem(particles, id), nullptr);
}

}  // namespace
