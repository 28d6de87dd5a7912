#include <gtest/gtest.h>

#include "host/scripted.h"
#include "ll.h"

namespace {

TEST(Clock, GetTimeReadsTheHostClock) {
  llhost::script::setClock(4321u);
  EXPECT_EQ(llGetTime(), 4321u);
}

TEST(Clock, DifferencesStayRightAcrossTheWrap) {
  llhost::script::setClock(0xFFFFFFFFu - 9u);
  std::uint32_t before = llGetTime();
  llhost::script::setClock(5u);
  EXPECT_EQ(static_cast<std::uint32_t>(llGetTime() - before), 15u);
}

// One program, so the cases share llLastFrame: they run in order.
TEST(LimitFrameRate, FirstCallRecordsAndReturnsAtOnceThenWaitsThenWraps) {
  // First call: no mark yet, one reading recorded without waiting.
  llhost::script::setClock(1000u, 1u);
  EXPECT_EQ(llLimitFrameRate(50u), 1000u);
  EXPECT_EQ(llhost::script::clockReads(), 1u);

  // Minimum 0: returns at once with a fresh reading.
  llhost::script::setClock(1001u, 1u);
  EXPECT_EQ(llLimitFrameRate(0u), 1002u);
  EXPECT_EQ(llhost::script::clockReads(), 2u);

  // A call long after the mark: one check, then a fresh reading.
  llhost::script::setClock(5000u, 1u);
  EXPECT_EQ(llLimitFrameRate(16u), 5001u);

  // Spins until 16 ms have passed since the mark 5001, then takes a fresh
  // reading, not the one that ended the wait.
  llhost::script::setClock(5002u, 1u);
  EXPECT_EQ(llLimitFrameRate(16u), 5018u);
  EXPECT_EQ(llhost::script::clockReads(), 17u);

  // Across the wrap: mark 4 below the top, the wait ends at 6 past it.
  llhost::script::setClock(0xFFFFFFFCu, 0u);
  llLimitFrameRate(0u);
  llhost::script::setClock(0xFFFFFFFDu, 1u);
  EXPECT_EQ(llLimitFrameRate(10u), 7u);

  // A mark that happens to be 0 counts as none: the next call only records.
  llhost::script::setClock(0u, 0u);
  EXPECT_EQ(llLimitFrameRate(0u), 0u);
  llhost::script::setClock(3u, 0u);
  EXPECT_EQ(llLimitFrameRate(1000u), 3u);
  EXPECT_EQ(llhost::script::clockReads(), 1u);
}

}  // namespace
