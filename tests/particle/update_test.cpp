// Emission and the per-step update of one particle system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "particle_helpers.h"
#include "vyxmem.h"
#include "vyxp.h"

namespace {

// One manager with a large pool; a test adds the systems it needs.
class ParticleUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four system slots and 4096 records, so no test here runs out of pool.
    manager = vyxPCreateManager(4, 4096, 0);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // Turns off any heap-failure injection a test left on, before the manager is destroyed.
    vyxMemFailAt(0);
    vyxPDestroyManager(manager);
  }
  VYXP_SYSTEM* add(const VYXP_SYSTEM& t) {
    // Stores the new id in the fixture so the test can pass it to later calls.
    id = vyxPAddSystem(manager, &t);
    return vyxPGetSystem(manager, id);
  }
  // Counts the free records by walking the manager's free list.
  std::size_t poolSize() const { return listOf(manager->freeParticles).size(); }

  VYXP_MANAGER* manager = nullptr;
  std::uint16_t id = VYXP_NO_SLOT;
};

// 50 per second is one particle per 20 ms. Step 1 reaches 16 ms, with none due; step 2 reaches 32
// ms, one due; step 62 reaches 992 ms, 49 due; step 63 reaches 1008 ms, the fiftieth, and the
// window wraps.
TEST_F(ParticleUpdate, FiftyPerSecondEmitsFirstInTheSecondStepAndTheFiftiethInThe63rd) {
  VYXP_SYSTEM t = particleTemplate();
  t.autoGenerate = 50;
  VYXP_SYSTEM* s = add(t);
  ASSERT_NE(s, nullptr);

  std::vector<std::uint32_t> alive;
  for (int step = 1; step <= 63; ++step) alive.push_back(vyxPUpdateSystem(manager, id, 16));
  EXPECT_EQ(alive[0], 0u);
  EXPECT_EQ(alive[1], 1u);
  EXPECT_EQ(alive[61], 49u);
  EXPECT_EQ(alive[62], 50u);
  // A 16 ms step is shorter than the 20 ms interval, so no step emits two particles.
  for (std::size_t i = 1; i < alive.size(); ++i) EXPECT_LE(alive[i] - alive[i - 1], 1u) << i;
  // The window passed 1.0 in the 63rd step and wrapped.
  EXPECT_NEAR(s->generateTime, 0.008f, 1e-5f);
  // At the wrap the window's 50 are subtracted from the generated count: 50 - 50 = 0.
  EXPECT_EQ(s->generated, 0);
  EXPECT_EQ(s->particlesAlive, 50u);
  EXPECT_EQ(listOf(s->particleList).size(), 50u);
}

// Plane emission with direction (0, 1, 0) and speed 2 moves the particle up 2 units per second,
// with no random velocity.
TEST_F(ParticleUpdate, ParticleOf1500msLives93StepsOf16msAndDiesInThe94th) {
  VYXP_SYSTEM t = particleTemplate();
  t.lifetime = 1500;
  t.options = VYXP_PLANE_EMITTING;
  t.emittDirection[1] = 1.0f;
  t.velocity = 2.0f;
  VYXP_SYSTEM* s = add(t);
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 1), 1u);
  VYXP_PARTICLE* p = s->particleList;
  std::size_t pool = poolSize();
  for (int step = 1; step <= 93; ++step) ASSERT_EQ(vyxPUpdateSystem(manager, id, 16), 1u) << step;
  // 1500 - 93 * 16 = 12 ms left.
  EXPECT_EQ(p->lifetime, 12);
  // emittPos[4] is the plane's height, left 0 by the template; the particle moves 93 steps of
  // 0.016 s at 2 units per second.
  EXPECT_NEAR(p->position[1], t.emittPos[4] + 93 * 0.016f * 2.0f, 1e-4f);

  // The 94th step takes the remainder below zero; the particle dies and, being the last one, ends
  // the system.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 16), 0u);
  EXPECT_EQ(s->active, 0);
  EXPECT_EQ(s->particlesAlive, 0u);
  EXPECT_EQ(s->particleList, nullptr);
  EXPECT_EQ(vyxPGetSystem(manager, id), nullptr);
  // The dead record is pushed back onto the free list head.
  EXPECT_EQ(manager->freeParticles, p);
  EXPECT_EQ(poolSize(), pool + 1);
  // An ended system is not advanced again.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 16), 0u);
}

// Two 16 ms steps leave exactly 0 ms. A particle dies only when its remaining time goes below
// zero, so a 0 ms step keeps it and a 1 ms step kills it.
TEST_F(ParticleUpdate, RemainingLifetimeOfExactlyZeroSurvivesUntilAStepLongerThanZero) {
  VYXP_SYSTEM t = particleTemplate();
  t.lifetime = 32;
  add(t);
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 1), 1u);
  ASSERT_EQ(vyxPUpdateSystem(manager, id, 16), 1u);
  ASSERT_EQ(vyxPUpdateSystem(manager, id, 16), 1u);
  EXPECT_EQ(vyxPGetSystem(manager, id)->particleList->lifetime, 0);
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 0), 1u);
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 1), 0u);
  EXPECT_EQ(vyxPGetSystem(manager, id), nullptr);
}

// A limit of one particle, with acceleration and resizing on, so a 0 ms step would alter motion,
// colour or size if it advanced anything.
TEST_F(ParticleUpdate, ZeroStepChangesNothingButEmitsWhatIsOwed) {
  VYXP_SYSTEM t = particleTemplate();
  t.autoGenerate = 50;
  t.particlesMax = 1;
  t.options = VYXP_ACCELERATING | VYXP_RESIZEING;
  t.acceleration[1] = -9.8f;
  t.velocity = 1.0f;
  VYXP_SYSTEM* s = add(t);
  for (int step = 0; step < 10; ++step) vyxPUpdateSystem(manager, id, 15);
  ASSERT_EQ(s->particlesAlive, 1u);
  EXPECT_EQ(s->generated, 1);  // 7 intervals have passed in 150 ms, 6 are owed

  VYXP_PARTICLE before = *s->particleList;
  float generateTime = s->generateTime;
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 0), 1u);
  // Byte-for-byte equality shows that a 0 ms step leaves position, velocity, colour, size and
  // lifetime as they were.
  EXPECT_EQ(std::memcmp(&before, s->particleList, sizeof before), 0);
  EXPECT_EQ(s->generateTime, generateTime);

  // With room again, the owed particles come in a 0 ms step, and only those.
  s->particlesMax = 100;
  // The six owed particles come now: 1 + 6 = 7 alive and generated 7, with the accumulator
  // unchanged.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 0), 7u);
  EXPECT_EQ(s->generated, 7);
  EXPECT_EQ(s->generateTime, generateTime);
  // The oldest particle, now the list's tail, is still unchanged.
  EXPECT_EQ(std::memcmp(&before, listOf(s->particleList).back(), sizeof before), 0);
}

TEST_F(ParticleUpdate, OwedParticlesCarryAcrossWindowWraps) {
  VYXP_SYSTEM t = particleTemplate();
  t.autoGenerate = 50;
  t.particlesMax = 5;
  VYXP_SYSTEM* s = add(t);
  // 128 steps of 16 ms: two wraps, 48 ms into the third window, only 5 made.
  for (int step = 0; step < 128; ++step) vyxPUpdateSystem(manager, id, 16);
  EXPECT_EQ(s->particlesAlive, 5u);
  // Each wrap subtracts the window's 50 from generated, which keeps the shortfall: 5 - 50 - 50 =
  // -95.
  EXPECT_EQ(s->generated, 5 - 50 - 50);
  EXPECT_NEAR(s->generateTime, 0.048f, 1e-4f);
  // 95 owed from the two windows before, 2 due in this one.
  s->particlesMax = 0;
  // With particlesMax 0 there is no limit. 0.048 s at 50 per second gives 2 due; minus a generated
  // of -95, that makes 97 new particles, plus the 5 alive.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 0), 5u + 95u + 2u);
  EXPECT_EQ(s->generated, 2);
}

TEST_F(ParticleUpdate, StepLongerThanTheLifetimeEndsTheSystemAndReturnsEveryRecord) {
  VYXP_SYSTEM t = particleTemplate();
  t.autoGenerate = 100;
  t.lifetime = 50;
  VYXP_SYSTEM* s = add(t);
  std::size_t pool = poolSize();
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 3), 3u);
  // The step emits a second's worth and kills them all, with the three before.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 1000), 0u);
  EXPECT_EQ(s->active, 0);
  EXPECT_EQ(s->particleList, nullptr);
  EXPECT_EQ(s->particlesAlive, 0u);
  EXPECT_EQ(s->generated, 100);
  // The pool is measured before the burst, so every record, from the burst and the rate alike,
  // went back.
  EXPECT_EQ(poolSize(), pool);
}

TEST_F(ParticleUpdate, SystemWithNothingDueStaysRunning) {
  VYXP_SYSTEM t = particleTemplate();
  t.autoGenerate = 0;
  VYXP_SYSTEM* s = add(t);
  // A rate of 0 never owes a particle, and having no particles does not by itself end a system.
  for (std::uint32_t ms : {16u, 1000u, 100000u}) EXPECT_EQ(vyxPUpdateSystem(manager, id, ms), 0u);
  EXPECT_EQ(s->active, 1);
  EXPECT_EQ(s->generated, 0);
  t.autoGenerate = 1;
  add(t);
  // A second system at one per second owes floor(0.5 * 1) = 0 after 500 ms and keeps running.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 500), 0u);
  EXPECT_NE(vyxPGetSystem(manager, id), nullptr);
}

TEST_F(ParticleUpdate, ParticlesMaxIsNeverExceededAndAFullSystemTakesNoDraw) {
  VYXP_SYSTEM t = particleTemplate();
  // 1000 per second owes 16 particles per 16 ms step; the limit of 10 caps both the return and the
  // list length.
  t.autoGenerate = 1000;
  t.particlesMax = 10;
  t.velocity = 1.0f;
  VYXP_SYSTEM* s = add(t);
  for (int step = 0; step < 200; ++step) {
    ASSERT_LE(vyxPUpdateSystem(manager, id, 16), 10u) << step;
    ASSERT_LE(listOf(s->particleList).size(), 10u) << step;
  }
  ASSERT_EQ(s->particlesAlive, 10u);

  // Predicts the first draw after seed 7. Matching it after the refused burst shows that a full
  // system consumed no random draw.
  vyxPSeedRandom(7);
  std::uint32_t expected = vyxPRandom();
  vyxPSeedRandom(7);
  EXPECT_EQ(vyxPGenerateParticles(manager, id, 5), 0u);
  EXPECT_EQ(vyxPRandom(), expected);

  // particlesMax 0: only the count and the pool end an emission.
  s->particlesMax = 0;
  EXPECT_EQ(vyxPGenerateParticles(manager, id, 20), 20u);
  EXPECT_EQ(s->particlesAlive, 30u);
}

TEST_F(ParticleUpdate, BurstLeavesTheAccumulatorAlone) {
  VYXP_SYSTEM t = particleTemplate();
  t.autoGenerate = 50;
  VYXP_SYSTEM* s = add(t);
  for (int step = 0; step < 5; ++step) vyxPUpdateSystem(manager, id, 16);
  std::int32_t generated = s->generated;
  float generateTime = s->generateTime;
  std::uint32_t alive = s->particlesAlive;
  // A burst adds 7 particles without counting them against the rate, so generated and generateTime
  // are untouched.
  EXPECT_EQ(vyxPGenerateParticles(manager, id, 7), 7u);
  EXPECT_EQ(s->generated, generated);
  EXPECT_EQ(s->generateTime, generateTime);
  EXPECT_EQ(s->particlesAlive, alive + 7);
  EXPECT_EQ(vyxPGenerateParticles(manager, 3, 7), 0u);  // free slot
  // 0xFFFF is beyond the slots; bursts and updates on ids without a running system return 0.
  EXPECT_EQ(vyxPGenerateParticles(manager, 0xFFFF, 7), 0u);
  EXPECT_EQ(vyxPUpdateSystem(manager, 3, 16), 0u);
}

TEST_F(ParticleUpdate, PlaneEmissionDrawsXThenZInsideTheRectangle) {
  VYXP_SYSTEM t = particleTemplate();
  t.options = VYXP_PLANE_EMITTING;
  // Ranges of plus or minus 0.02 for x and z, and height 0 at index 4.
  const float rect[5] = {-0.02f, 0.02f, -0.02f, 0.02f, 0.0f};
  std::memcpy(t.emittPos, rect, sizeof rect);
  t.emittDirection[0] = 0.5f;
  t.emittDirection[1] = 2.0f;
  t.emittDirection[2] = -1.0f;
  t.velocity = 3.0f;
  VYXP_SYSTEM* s = add(t);

  // The draws, predicted from the same sequence: two per particle, x then z.
  vyxPSeedRandom(12345);
  std::vector<std::uint32_t> draws;
  for (int i = 0; i < 2 * 200; ++i) draws.push_back(vyxPRandom());
  vyxPSeedRandom(12345);
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 200), 200u);
  std::vector<VYXP_PARTICLE*> live = listOf(s->particleList);
  for (int i = 0; i < 200; ++i) {
    // The list is newest first, so live[199 - i] is the i-th particle made.
    const VYXP_PARTICLE* p = live[199 - i];  // newest first
    // The expected value is computed in double precision and then narrowed, so the library must
    // compute it the same way to match exactly; z uses the next draw in the same way.
    EXPECT_EQ(p->position[0], static_cast<float>(draws[2 * i] / 32767.0 * 0.04f - 0.02f)) << i;
    EXPECT_EQ(p->position[2], static_cast<float>(draws[2 * i + 1] / 32767.0 * 0.04f - 0.02f)) << i;
    EXPECT_EQ(p->position[1], 0.0f);
    EXPECT_GE(p->position[0], -0.02f);
    EXPECT_LE(p->position[0], 0.02f);
    EXPECT_GE(p->position[2], -0.02f);
    EXPECT_LE(p->position[2], 0.02f);
    // Plane velocity is the direction times the speed, (0.5, 2, -1) * 3, with no random part.
    EXPECT_EQ(p->velocity[0], 1.5f);
    EXPECT_EQ(p->velocity[1], 6.0f);
    EXPECT_EQ(p->velocity[2], -3.0f);
  }

  // The ends of the draw range reach the ends of the rectangle.
  unsigned low = seedForFirstDraw(0);
  unsigned high = seedForFirstDraw(32767);
  ASSERT_NE(low, 0u);
  ASSERT_NE(high, 0u);
  vyxPSeedRandom(low);
  vyxPGenerateParticles(manager, id, 1);
  EXPECT_FLOAT_EQ(s->particleList->position[0], -0.02f);
  vyxPSeedRandom(high);
  vyxPGenerateParticles(manager, id, 1);
  EXPECT_FLOAT_EQ(s->particleList->position[0], 0.02f);
}

// Point emission starts every particle at the first three emittPos values and draws the x, y and z
// velocity in turn.
TEST_F(ParticleUpdate, PointEmissionDrawsEachVelocityComponentBetweenMinusAndPlusVelocity) {
  VYXP_SYSTEM t = particleTemplate();
  t.velocity = 0.5f;
  t.emittDirection[0] = 100.0f;  // not read by point emission
  VYXP_SYSTEM* s = add(t);

  vyxPSeedRandom(99);
  std::vector<std::uint32_t> draws;
  for (int i = 0; i < 3 * 100; ++i) draws.push_back(vyxPRandom());
  vyxPSeedRandom(99);
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 100), 100u);
  std::vector<VYXP_PARTICLE*> live = listOf(s->particleList);
  for (int i = 0; i < 100; ++i) {
    const VYXP_PARTICLE* p = live[99 - i];
    EXPECT_EQ(p->position[0], 1.0f);
    EXPECT_EQ(p->position[1], 2.0f);
    EXPECT_EQ(p->position[2], 3.0f);
    for (int c = 0; c < 3; ++c) {
      // Draw r maps to (1 - 2r / 32767) * velocity: r = 0 gives +0.5 and r = 32767 gives -0.5, so
      // the sign runs against the draw.
      EXPECT_EQ(p->velocity[c], static_cast<float>((1.0 - draws[3 * i + c] / 32767.0 * 2.0) * 0.5))
          << i << " " << c;
      EXPECT_GE(p->velocity[c], -0.5f);
      EXPECT_LE(p->velocity[c], 0.5f);
    }
  }

  vyxPSeedRandom(seedForFirstDraw(0));
  vyxPGenerateParticles(manager, id, 1);
  EXPECT_EQ(s->particleList->velocity[0], 0.5f);
  vyxPSeedRandom(seedForFirstDraw(32767));
  vyxPGenerateParticles(manager, id, 1);
  EXPECT_EQ(s->particleList->velocity[0], -0.5f);
}

// The bits of a float, so that -0.0 and 0.0 (or two NaNs) are told apart.
std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST_F(ParticleUpdate, RatesAreStoredBitForBitAsTheFormulaGivesThemAndFollowTheSystemBetweenCalls) {
  // Lifetimes whose seconds are no exact binary fraction, and colours whose
  // differences round, so that any change of precision or order shows.
  VYXP_SYSTEM t = particleTemplate();
  t.options = VYXP_RESIZEING;
  const float color[4] = {0.1f, 0.7f, 0.333f, 0.9f};
  const float endColor[4] = {0.93f, 0.01f, 0.334f, 0.0f};
  std::memcpy(t.color, color, sizeof color);
  std::memcpy(t.endColor, endColor, sizeof endColor);
  t.size = 0.013f;
  t.endSize = 0.377f;
  VYXP_SYSTEM* s = add(t);
  ASSERT_NE(s, nullptr);

  // 1, 3 and 7 ms are no exact binary fraction of a second; 2147483647 is the largest lifetime,
  // and -250 gives rates of the opposite sign.
  const std::int32_t lifetimes[] = {1, 3, 7, 333, 1234, 99999, 2147483647, -250};
  for (std::int32_t lifetime : lifetimes) {
    // Changed between calls through the system pointer: every call reads
    // the system as it stands.
    s->lifetime = lifetime;
    // End values differ per lifetime; for example, 7 gives endSize + 0.02 and endColor[1] + 0.1.
    // This shows that each burst reads the system afresh.
    s->endSize = t.endSize + static_cast<float>(lifetime % 5) * 0.01f;
    s->endColor[1] = endColor[1] + static_cast<float>(lifetime % 3) * 0.1f;
    ASSERT_EQ(vyxPGenerateParticles(manager, id, 3), 3u);
    const double seconds = lifetime / 1000.0;
    const VYXP_PARTICLE* p = s->particleList;
    // The three new particles are the first three of the newest-first list.
    for (int k = 0; k < 3; ++k, p = p->next) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->lifetime, lifetime);
      for (int c = 0; c < 4; ++c) {
        // Expected rate per second: the float difference of end and start, divided by the lifetime
        // in seconds as a double, then narrowed.
        const float want = static_cast<float>((s->endColor[c] - s->color[c]) / seconds);
        EXPECT_EQ(bitsOf(p->colorChange[c]), bitsOf(want)) << lifetime << " " << c;
        EXPECT_EQ(bitsOf(p->color[c]), bitsOf(s->color[c]));
      }
      const float wantSize = static_cast<float>((s->endSize - s->size) / seconds);
      EXPECT_EQ(bitsOf(p->sizeChange), bitsOf(wantSize)) << lifetime;
      EXPECT_EQ(bitsOf(p->size), bitsOf(s->size));
    }
  }
}

// 2000 ms is 2 s, so size grows by (0.75 - 0.25) / 2 = 0.25 per second, and 100 steps of 20 ms use
// up the whole lifetime.
TEST_F(ParticleUpdate, ColourAndSizeReachTheirEndValuesOverTheLifetime) {
  VYXP_SYSTEM t = particleTemplate();
  t.lifetime = 2000;
  t.options = VYXP_RESIZEING;
  VYXP_SYSTEM* s = add(t);
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 1), 1u);
  const VYXP_PARTICLE* p = s->particleList;
  for (int c = 0; c < 4; ++c)
    EXPECT_FLOAT_EQ(p->colorChange[c], (t.endColor[c] - t.color[c]) / 2.0f) << c;
  EXPECT_FLOAT_EQ(p->sizeChange, 0.25f);
  for (int step = 0; step < 100; ++step) ASSERT_EQ(vyxPUpdateSystem(manager, id, 20), 1u);
  // 2000 - 100 * 20 = 0: the particle is still alive, and its colour and size have reached their
  // end values.
  EXPECT_EQ(p->lifetime, 0);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(p->color[c], t.endColor[c], 1e-5f) << c;
  EXPECT_NEAR(p->size, t.endSize, 1e-5f);
}

TEST_F(ParticleUpdate, WithoutResizingSizeChangeIsNeitherWrittenNorRead) {
  VYXP_SYSTEM t = particleTemplate();
  t.options = VYXP_ACCELERATING;
  VYXP_SYSTEM* s = add(t);
  // Mark the record that the next emission will take.
  VYXP_PARTICLE* marked = manager->freeParticles;
  // A value no emission would compute; if it survives, sizeChange was neither set at emission nor
  // used in updates.
  marked->sizeChange = 123.0f;
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 1), 1u);
  // Emission takes the record at the head of the free list.
  ASSERT_EQ(s->particleList, marked);
  EXPECT_EQ(marked->sizeChange, 123.0f);
  for (int step = 0; step < 10; ++step) vyxPUpdateSystem(manager, id, 100);
  EXPECT_EQ(marked->size, t.size);
  EXPECT_EQ(marked->sizeChange, 123.0f);
}

TEST_F(ParticleUpdate, AccelerationChangesVelocityBeforeItMovesTheParticle) {
  VYXP_SYSTEM t = particleTemplate();
  t.options = VYXP_PLANE_EMITTING | VYXP_ACCELERATING;
  // A zero-size rectangle at height 1, with direction (1, 0, 0) and speed 2, gives position (0, 1,
  // 0) and velocity (2, 0, 0).
  const float rect[5] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(t.emittPos, rect, sizeof rect);
  t.emittDirection[0] = 1.0f;
  t.velocity = 2.0f;
  t.acceleration[1] = -4.0f;
  VYXP_SYSTEM* s = add(t);
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 1), 1u);
  // In 0.5 s, velocity y first becomes 0 + (-4) * 0.5 = -2, and the move then uses the new
  // velocity: x = 2 * 0.5 = 1 and y = 1 + 0.5 * (-2) = 0.
  vyxPUpdateSystem(manager, id, 500);
  const VYXP_PARTICLE* p = s->particleList;
  EXPECT_FLOAT_EQ(p->velocity[0], 2.0f);
  EXPECT_FLOAT_EQ(p->velocity[1], -2.0f);
  EXPECT_FLOAT_EQ(p->position[0], 1.0f);
  EXPECT_FLOAT_EQ(p->position[1], 0.0f);  // 1 + 0.5 * (-2)
  EXPECT_FLOAT_EQ(p->position[2], 0.0f);

  // Without VYXP_ACCELERATING the velocity stays.
  s->options = VYXP_PLANE_EMITTING;
  // y = 0 + 0.5 * (-2) = -1, with the velocity kept.
  vyxPUpdateSystem(manager, id, 500);
  EXPECT_FLOAT_EQ(p->velocity[1], -2.0f);
  EXPECT_FLOAT_EQ(p->position[1], -1.0f);
}

TEST_F(ParticleUpdate, DeadParticlesAnywhereInTheListAreUnlinkedInOnePass) {
  VYXP_SYSTEM t = particleTemplate();
  t.lifetime = 5;
  VYXP_SYSTEM* s = add(t);
  // Each burst is pushed onto the head, giving A, B, C from head to tail; only B's 1000 ms
  // outlives the 10 ms step.
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 1), 1u);  // C, dies
  s->lifetime = 1000;
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 1), 1u);  // B, lives
  s->lifetime = 5;
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 1), 1u);  // A (head), dies
  std::vector<VYXP_PARTICLE*> live = listOf(s->particleList);
  // The free list head before the update, kept to check where the dead records land.
  VYXP_PARTICLE* pool = manager->freeParticles;

  // One pass removes both the dead head and the dead tail, leaving B as the only record.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 10), 1u);
  EXPECT_EQ(s->particleList, live[1]);
  EXPECT_EQ(live[1]->next, nullptr);
  EXPECT_EQ(s->particlesAlive, 1u);
  EXPECT_EQ(s->active, 1);
  // Each dead record was pushed on the pool as it was met: A, then C on top.
  EXPECT_EQ(manager->freeParticles, live[2]);
  EXPECT_EQ(live[2]->next, live[0]);
  EXPECT_EQ(live[0]->next, pool);
}

TEST_F(ParticleUpdate, GrowingStopsEmissionCleanlyWhenTheHeapRefuses) {
  // One slot, a pool of two records, and VYXP_GROWING, so emission can take further records from
  // the heap.
  VYXP_MANAGER* growing = vyxPCreateManager(1, 2, VYXP_GROWING);
  ASSERT_NE(growing, nullptr);
  VYXP_SYSTEM t = particleTemplate();
  t.autoGenerate = 500;
  std::uint16_t gid = vyxPAddSystem(growing, &t);
  VYXP_SYSTEM* s = vyxPGetSystem(growing, gid);

  // Two from the pool, one from the heap, then the heap stays shut.
  vyxMemFailAt(2, true);
  // The burst stops at the first refused allocation and returns what it made: 2 + 1 = 3.
  EXPECT_EQ(vyxPGenerateParticles(growing, gid, 10), 3u);
  EXPECT_EQ(s->particlesAlive, 3u);
  EXPECT_EQ(listOf(s->particleList).size(), 3u);

  // The rate path makes only what it can and keeps the rest owed.
  EXPECT_EQ(vyxPUpdateSystem(growing, gid, 15), 3u);
  EXPECT_EQ(s->generated, 0);
  vyxMemFailAt(0);
  // With the heap open again, a 0 ms step makes the 7 owed particles.
  EXPECT_EQ(vyxPUpdateSystem(growing, gid, 0), 3u + 7u);
  EXPECT_EQ(s->generated, 7);
  EXPECT_EQ(vyxMemCount(), 7u);
  vyxPDestroyManager(growing);  // LeakSanitizer checks that every record went back
}

// A lifetime of 0 gives change rates of 0: the particle keeps its start
// colour and size for the one 0 ms step it can live. A negative lifetime
// dies in the step that emits it, even a 0 ms one.
TEST_F(ParticleUpdate, LifetimeZeroKeepsStartValuesAndNegativeDiesAtOnce) {
  VYXP_SYSTEM t = particleTemplate();
  t.lifetime = 0;
  t.options = VYXP_RESIZEING;
  t.color[3] = t.endColor[3] = 0.5f;  // an unchanged channel too
  VYXP_SYSTEM* s = add(t);
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 1), 1u);
  const VYXP_PARTICLE* p = s->particleList;
  for (int c = 0; c < 4; ++c) EXPECT_EQ(p->colorChange[c], 0.0f) << c;
  EXPECT_EQ(p->sizeChange, 0.0f);
  // A remaining time of 0 survives a 0 ms step with its start colour and size; the 1 ms step then
  // kills it and ends the system.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 0), 1u);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(p->color[c], t.color[c]) << c;
  EXPECT_EQ(p->size, t.size);
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 1), 0u);
  EXPECT_EQ(s->active, 0);

  // -1 is already below zero, so even a 0 ms step kills both particles and ends the system.
  t.lifetime = -1;
  s = add(t);
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 2), 2u);
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 0), 0u);
  EXPECT_EQ(s->active, 0);
}

// Steps far beyond a particle's lifetime, and a window quotient far beyond
// 32 bits, stay well defined: the particle dies, nothing wraps around.
TEST_F(ParticleUpdate, HugeStepsKillWithoutWrappingAndKeepTheAccumulatorBounded) {
  VYXP_SYSTEM t = particleTemplate();
  t.lifetime = 1000;
  VYXP_SYSTEM* s = add(t);
  ASSERT_EQ(vyxPGenerateParticles(manager, id, 1), 1u);
  // 3000000000 ms does not fit in a 32-bit signed value; the particle must still die, rather than
  // the difference wrapping into a positive lifetime.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 3000000000u), 0u);
  EXPECT_EQ(s->active, 0);

  t.lifetime = 2147483647;
  t.autoGenerate = 65535;
  t.particlesMax = 10;
  s = add(t);
  // 2e9 ms at 65535 per second is about 1.3e11 owed, far beyond 32 bits. The limit of 10 caps
  // emission, and 2147483647 - 2000000000 = 147483647 ms remain.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 2000000000u), 10u);
  EXPECT_EQ(s->particleList->lifetime, 147483647);
  // The list is full when emission runs, so nothing new is made. The second step takes every
  // lifetime below zero and ends the system.
  EXPECT_EQ(vyxPUpdateSystem(manager, id, 2000000000u), 0u);
  EXPECT_EQ(s->active, 0);
}

}  // namespace

namespace {

// Draws lie in 0 to 32767; 2^20 draws must hit each of the 32768 values, and reseeding with the
// same seed must repeat the first eight.
TEST(ParticleRandom, DrawsCoverTheWholeRangeAndRepeatFromASeed) {
  vyxPSeedRandom(2024);
  std::vector<bool> seen(32768, false);
  std::uint32_t first[8];
  for (int i = 0; i < 8; ++i) first[i] = vyxPRandom();
  for (int i = 0; i < 1 << 20; ++i) {
    std::uint32_t r = vyxPRandom();
    ASSERT_LT(r, 32768u);
    seen[r] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 32768);
  vyxPSeedRandom(2024);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(vyxPRandom(), first[i]) << i;
}

}  // namespace
