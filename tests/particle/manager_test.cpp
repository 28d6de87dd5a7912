// The particle manager: slots, the pool, and creation under a refusing heap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "particle_helpers.h"
#include "vyxmem.h"
#include "vyxp.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature.
#define SBTEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ instead, so either compiler ends up with the same macro.
#define SBTEST_ASAN 1
#endif

// What "leaves nothing allocated" is checked with: in the sanitizer build the
// allocator's exact count of live bytes (LeakSanitizer checks again at exit);
// the plain C heap keeps freed blocks in per-thread caches that it still counts
// as in use, so the normal build checks the results only.
#ifdef SBTEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// Gates every live-byte comparison below: the normal build still runs the code and its result
// checks, but skips the heap equalities.
constexpr bool kHeapCounted =
#ifdef SBTEST_ASAN
    true;
#else
    false;
#endif

// In the normal build this answers 0, so before and after values match trivially; they are
// compared only when kHeapCounted is true.
std::size_t heapInUse() {
#ifdef SBTEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

class ParticleManager : public ::testing::Test {
 protected:
  // The tests arm refusals and restart the count with vyxMemFailAt. Resetting here means a refusal
  // armed by a test that stopped early at an ASSERT does not reach the next test.
  void TearDown() override { vyxMemFailAt(0); }
};

TEST_F(ParticleManager, NewManagerHasFreeSlotsAFullPoolInAllocationOrderAndNoTime) {
  VYXP_MANAGER* m = vyxPCreateManager(8, 3, VYXP_GROWING);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->systemsMax, 8);
  EXPECT_EQ(m->options, VYXP_GROWING);
  EXPECT_EQ(m->lastTime, 0u);
  // The comparison is bytewise against a value-initialised record, so each slot must be all zero
  // bytes.
  const VYXP_SYSTEM zero{};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(std::memcmp(&m->systems[i], &zero, sizeof zero), 0) << "slot " << i;
  EXPECT_EQ(listOf(m->freeParticles).size(), 3u);
  vyxPDestroyManager(m);
}

TEST_F(ParticleManager, AddAnswersIdsInOrderThenNoSlotAndChangesNothing) {
  VYXP_MANAGER* m = vyxPCreateManager(8, 0, 0);
  ASSERT_NE(m, nullptr);
  VYXP_SYSTEM t = particleTemplate();
  // Ids come out in slot order, 0 through 7, while every slot is free.
  for (std::uint16_t want = 0; want < 8; ++want) EXPECT_EQ(vyxPAddSystem(m, &t), want);

  // Snapshot of all eight slots. The template's size is then changed, so a refused add that wrote
  // into any slot would show in the comparison.
  std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(m->systems),
                                    reinterpret_cast<unsigned char*>(m->systems + 8));
  t.size = 99.0f;
  EXPECT_EQ(vyxPAddSystem(m, &t), 0xFFFF);
  EXPECT_EQ(std::memcmp(before.data(), m->systems, before.size()), 0);
  vyxPDestroyManager(m);

  // A manager with no slots is still created; adding answers 0xFFFF and id 0 names nothing.
  VYXP_MANAGER* none = vyxPCreateManager(0, 4, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(vyxPAddSystem(none, &t), 0xFFFF);
  EXPECT_EQ(vyxPGetSystem(none, 0), nullptr);
  vyxPDestroyManager(none);
}

TEST_F(ParticleManager, RemovedSlotIsTakenByTheNextAdd) {
  VYXP_MANAGER* m = vyxPCreateManager(8, 0, 0);
  ASSERT_NE(m, nullptr);
  VYXP_SYSTEM t = particleTemplate();
  for (int i = 0; i < 3; ++i) vyxPAddSystem(m, &t);
  vyxPRemoveSystem(m, 1);
  EXPECT_EQ(m->systems[1].active, 0);
  // The lowest free slot is taken first: slot 1 is reused before slot 3, the next never-used one.
  EXPECT_EQ(vyxPAddSystem(m, &t), 1);
  EXPECT_EQ(vyxPAddSystem(m, &t), 3);
  vyxPDestroyManager(m);
}

// Slot 0 is live, slot 1 was removed, slot 2 was never used, 4 equals the slot count, and 0xFFFF
// is the no-slot answer.
TEST_F(ParticleManager, BadIdsNameNoSystemAndRemovingThemChangesNothing) {
  VYXP_MANAGER* m = vyxPCreateManager(4, 2, 0);
  ASSERT_NE(m, nullptr);
  VYXP_SYSTEM t = particleTemplate();
  vyxPAddSystem(m, &t);
  vyxPAddSystem(m, &t);
  vyxPRemoveSystem(m, 1);
  // Slot 0 gets a live particle so that the pool head has moved once; the loop checks that
  // removing bad ids leaves it there.
  EXPECT_EQ(vyxPGenerateParticles(m, 0, 1), 1u);

  EXPECT_EQ(vyxPGetSystem(m, 0), &m->systems[0]);
  std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(m->systems),
                                    reinterpret_cast<unsigned char*>(m->systems + 4));
  VYXP_PARTICLE* pool = m->freeParticles;
  for (std::uint16_t id : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{4}, std::uint16_t{0xFFFF}}) {
    EXPECT_EQ(vyxPGetSystem(m, id), nullptr) << id;
    vyxPRemoveSystem(m, id);
    EXPECT_EQ(std::memcmp(before.data(), m->systems, before.size()), 0) << id;
    EXPECT_EQ(m->freeParticles, pool) << id;
  }
  vyxPDestroyManager(m);
}

TEST_F(ParticleManager, AddCopiesTheTemplateAndSetsTheRunTimeFields) {
  VYXP_MANAGER* m = vyxPCreateManager(2, 0, 0);
  ASSERT_NE(m, nullptr);
  VYXP_SYSTEM t = particleTemplate();
  // Each run-time field is set to a wrong value first, so the checks below show that the add
  // overwrites them rather than copying them.
  VYXP_PARTICLE stray{};
  t.particleList = &stray;
  t.particlesAlive = 77;
  t.generated = -5;
  t.generateTime = 0.9f;
  t.generateInterval = 3.0f;
  t.active = 0;
  t.manager = reinterpret_cast<VYXP_MANAGER*>(&stray);
  t.autoGenerate = 50;
  t.particlesMax = 12;
  t.texture = 42;
  t.options = VYXP_PLANE_EMITTING | VYXP_RESIZEING;

  std::uint16_t id = vyxPAddSystem(m, &t);
  const VYXP_SYSTEM* s = vyxPGetSystem(m, id);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->particleList, nullptr);
  EXPECT_EQ(s->particlesAlive, 0u);
  EXPECT_EQ(s->generated, 0);
  EXPECT_EQ(s->generateTime, 0.0f);
  // The interval is the reciprocal of autoGenerate: 50 gives 1/50 = 0.02.
  EXPECT_EQ(s->generateInterval, 1.0f / 50.0f);
  EXPECT_EQ(s->active, 1);
  EXPECT_EQ(s->manager, m);
  EXPECT_EQ(s->particlesMax, 12u);
  EXPECT_EQ(s->texture, 42u);
  EXPECT_EQ(s->options, VYXP_PLANE_EMITTING | VYXP_RESIZEING);
  EXPECT_EQ(std::memcmp(s->color, t.color, sizeof t.color), 0);
  EXPECT_EQ(std::memcmp(s->emittPos, t.emittPos, sizeof t.emittPos), 0);

  // The template stays the caller's: refilling it leaves the slot alone.
  t.size = 5.0f;
  t.autoGenerate = 0;
  std::uint16_t second = vyxPAddSystem(m, &t);
  // The first slot keeps the size its template had when it was added.
  EXPECT_EQ(s->size, 0.25f);
  const VYXP_SYSTEM* s2 = vyxPGetSystem(m, second);
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->size, 5.0f);
  // With autoGenerate 0 the reciprocal is 1.0f / 0, positive infinity in float.
  EXPECT_TRUE(std::isinf(s2->generateInterval) && s2->generateInterval > 0.0f);
  vyxPDestroyManager(m);
}

TEST_F(ParticleManager, PoolHandsOutExactlyItsRecordsLastInFirstOut) {
  VYXP_MANAGER* m = vyxPCreateManager(1, 3, 0);
  ASSERT_NE(m, nullptr);
  // listOf walks the pool from its head, so pool[0] is the first record handed out.
  std::vector<VYXP_PARTICLE*> pool = listOf(m->freeParticles);
  ASSERT_EQ(pool.size(), 3u);
  VYXP_PARTICLE* a = vyxPNewParticle(m);
  VYXP_PARTICLE* b = vyxPNewParticle(m);
  VYXP_PARTICLE* c = vyxPNewParticle(m);
  EXPECT_EQ(a, pool[0]);
  EXPECT_EQ(b, pool[1]);
  EXPECT_EQ(c, pool[2]);
  // A handed-out record is unlinked from the pool.
  EXPECT_EQ(a->next, nullptr);
  // The count restarts, so the refused request below must make no heap call at all.
  vyxMemFailAt(0);
  EXPECT_EQ(vyxPNewParticle(m), nullptr);
  EXPECT_EQ(vyxMemCount(), 0u) << "an empty pool without VYXP_GROWING must not touch the heap";

  // giveBack puts a record at the pool's head. After a then b, b is out first.
  giveBack(m, a);
  giveBack(m, b);
  EXPECT_EQ(vyxPNewParticle(m), b);
  EXPECT_EQ(vyxPNewParticle(m), a);
  giveBack(m, a);
  giveBack(m, b);
  giveBack(m, c);
  vyxPDestroyManager(m);

  VYXP_MANAGER* empty = vyxPCreateManager(1, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->freeParticles, nullptr);
  EXPECT_EQ(vyxPNewParticle(empty), nullptr);
  vyxPDestroyManager(empty);
}

TEST_F(ParticleManager, GrowingTakesFromTheHeapWhenThePoolIsEmptyAndKeepsTheRecord) {
  VYXP_MANAGER* m = vyxPCreateManager(1, 1, VYXP_GROWING);
  ASSERT_NE(m, nullptr);
  VYXP_PARTICLE* pooled = vyxPNewParticle(m);
  ASSERT_NE(pooled, nullptr);
  vyxMemFailAt(0);
  VYXP_PARTICLE* fresh = vyxPNewParticle(m);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, pooled);
  // Exactly one heap allocation, made only because the pool of one was already empty.
  EXPECT_EQ(vyxMemCount(), 1u);
  // Given back, it joins the pool and is the next one out, with no heap call.
  giveBack(m, pooled);
  giveBack(m, fresh);
  vyxMemFailAt(0);
  EXPECT_EQ(vyxPNewParticle(m), fresh);
  EXPECT_EQ(vyxPNewParticle(m), pooled);
  EXPECT_EQ(vyxMemCount(), 0u);
  // A refusing heap gives null, and nothing changes.
  vyxMemFailAt(1);
  EXPECT_EQ(vyxPNewParticle(m), nullptr);
  giveBack(m, pooled);
  giveBack(m, fresh);
  vyxPDestroyManager(m);

  // A pool of 0 takes every record from the heap.
  VYXP_MANAGER* heapOnly = vyxPCreateManager(1, 0, VYXP_GROWING);
  ASSERT_NE(heapOnly, nullptr);
  vyxMemFailAt(0);
  VYXP_PARTICLE* p1 = vyxPNewParticle(heapOnly);
  VYXP_PARTICLE* p2 = vyxPNewParticle(heapOnly);
  EXPECT_EQ(vyxMemCount(), 2u);
  ASSERT_NE(p1, nullptr);
  ASSERT_NE(p2, nullptr);
  giveBack(heapOnly, p1);
  giveBack(heapOnly, p2);
  vyxPDestroyManager(heapOnly);
}

TEST_F(ParticleManager, RemovedSystemsListGoesInFrontOfThePoolInItsOrder) {
  VYXP_MANAGER* m = vyxPCreateManager(2, 5, 0);
  ASSERT_NE(m, nullptr);
  VYXP_SYSTEM t = particleTemplate();
  std::uint16_t id = vyxPAddSystem(m, &t);
  // Three of the five pooled records are taken; the system's list holds them newest first.
  ASSERT_EQ(vyxPGenerateParticles(m, id, 3), 3u);
  std::vector<VYXP_PARTICLE*> live = listOf(vyxPGetSystem(m, id)->particleList);
  ASSERT_EQ(live.size(), 3u);  // A (newest), B, C
  VYXP_PARTICLE* oldHead = m->freeParticles;
  ASSERT_NE(oldHead, nullptr);

  // Removal splices the system's whole list, in its order, ahead of the current pool head.
  vyxPRemoveSystem(m, id);
  EXPECT_EQ(vyxPGetSystem(m, id), nullptr);
  EXPECT_EQ(vyxPNewParticle(m), live[0]);
  EXPECT_EQ(vyxPNewParticle(m), live[1]);
  EXPECT_EQ(vyxPNewParticle(m), live[2]);
  EXPECT_EQ(vyxPNewParticle(m), oldHead);
  // Back into the manager so that destroying it releases them.
  for (VYXP_PARTICLE* p : live) giveBack(m, p);
  giveBack(m, oldHead);
  vyxPDestroyManager(m);
}

TEST_F(ParticleManager, DestroyReleasesRunningSystemsPoolAndGrownRecords) {
  // Nothing but the manager touches the heap between the two counts.
  VYXP_SYSTEM t = particleTemplate();
  // Every allocation between this count and the one after destroying goes through the manager. The
  // ASSERT comes after both counts, so a failure message cannot skew them.
  std::size_t before = heapInUse();
  VYXP_MANAGER* m = vyxPCreateManager(3, 4, VYXP_GROWING);
  std::uint32_t made[2] = {0, 0};
  std::size_t during = 0;
  if (m) {
    vyxPAddSystem(m, &t);
    vyxPAddSystem(m, &t);
    made[0] = vyxPGenerateParticles(m, 0, 3);
    // The first system took three of the four pooled records, so this one takes one from the pool
    // and four from the heap under VYXP_GROWING.
    made[1] = vyxPGenerateParticles(m, 1, 5);  // four more than the pool held
    during = heapInUse();
    vyxPDestroyManager(m);
  }
  std::size_t after = heapInUse();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(made[0], 3u);
  EXPECT_EQ(made[1], 5u);
  if (kHeapCounted) {
    EXPECT_GT(during, before);
    EXPECT_EQ(after, before);
  }
}

// Every allocation that vyxPCreateManager makes, refused in turn (once, and
// from then on), gives null and leaves the heap as it was.
TEST_F(ParticleManager, CreateGivesNullAndLeavesNothingForEveryFailingAllocation) {
  struct Case {
    std::uint16_t slots;
    std::uint32_t particles;
    unsigned long allocations;
  };
  // The expected allocation count is checked first, so that the loop below refuses each of those
  // allocations in turn.
  const Case cases[] = {{8, 16, 18}, {1, 0, 2}, {0, 3, 4}};
  for (const Case& c : cases) {
    // Restarts the count with nothing refused, so that vyxMemCount gives the allocations of this
    // creation alone.
    vyxMemFailAt(0);
    VYXP_MANAGER* whole = vyxPCreateManager(c.slots, c.particles, 0);
    ASSERT_NE(whole, nullptr);
    unsigned long n = vyxMemCount();
    EXPECT_EQ(n, c.allocations) << c.slots << " slots, " << c.particles << " particles";
    vyxPDestroyManager(whole);

    // Not sticky: only allocation k is refused. Sticky: allocation k and every later one are
    // refused, so cleanup must get by without further allocations.
    for (bool sticky : {false, true}) {
      for (unsigned long k = 1; k <= n; ++k) {
        std::size_t before = heapInUse();
        vyxMemFailAt(k, sticky);
        VYXP_MANAGER* m = vyxPCreateManager(c.slots, c.particles, VYXP_GROWING);
        // Measured before disarming and before the expectation, so that only the failed creation
        // lies between the two counts.
        std::size_t after = heapInUse();
        vyxMemFailAt(0);
        EXPECT_EQ(m, nullptr) << "allocation " << k << " of " << n;
        if (kHeapCounted) {
          EXPECT_EQ(after, before) << "allocation " << k << " of " << n;
        }
        // Should a creation succeed against expectation, destroying it keeps its memory out of the
        // next case's counts.
        if (m) vyxPDestroyManager(m);
      }
    }
  }
}

}  // namespace
