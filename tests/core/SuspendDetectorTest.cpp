/*
 * Checks that SuspendDetector derives time asleep from two clocks, as the growth of the gap
 * between boot time and monotonic time. Each takeSuspendedSeconds call reports growth since the
 * last accepted gap and uses it up.
 */
#include "core/SuspendDetector.h"

#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

// The two clocks of a system: both run while it is awake, only boot time runs while it sleeps.
class SuspendDetectorTest : public ::testing::Test
{
protected:
    void awake(double seconds)
    {
        monotonic.advance(seconds);
        boottime.advance(seconds);
    }

    FakeClock monotonic {5000.0};
    // Starts 42 s ahead, as if the system had slept before; that gap is the baseline.
    FakeClock boottime {5042.0};
    // Must stay below the clocks, since members are initialised in order of declaration and this
    // one uses both.
    SuspendDetector detector {{monotonic.callback(), boottime.callback()}};
};

TEST_F(SuspendDetectorTest, AnAwakeSystemNeverSlept)
{
    EXPECT_DOUBLE_EQ(detector.takeSuspendedSeconds(), 0.0) << "time asleep before construction is not counted";
    for (int cycle = 0; cycle < 3600; ++cycle) {
        awake(1.0);
        ASSERT_DOUBLE_EQ(detector.takeSuspendedSeconds(), 0.0);
    }
}

TEST_F(SuspendDetectorTest, TimeAsleepIsTheGrowthOfBootTimeOverMonotonicTime)
{
    awake(1.0);
    boottime.advance(8 * 3600.0);
    awake(0.5);
    EXPECT_DOUBLE_EQ(detector.takeSuspendedSeconds(), 8 * 3600.0);
    awake(1.0);
    EXPECT_DOUBLE_EQ(detector.takeSuspendedSeconds(), 0.0) << "told once";
}

TEST_F(SuspendDetectorTest, GapsBelowTheShortestSuspendAreIgnoredAndNotLost)
{
    const double shortest = SuspendDetector::kShortestSuspendSeconds;
    boottime.advance(shortest * 0.6);
    EXPECT_DOUBLE_EQ(detector.takeSuspendedSeconds(), 0.0);
    // The first 0.6 was not reported and must not move the baseline, so both parts add up to 1.2
    // times the minimum.
    boottime.advance(shortest * 0.6);
    EXPECT_NEAR(detector.takeSuspendedSeconds(), shortest * 1.2, 1e-6);
}

TEST_F(SuspendDetectorTest, AShrinkingGapIsABrokenClockNotSleep)
{
    // The gap falls from 42 to 12 s and becomes the new baseline; the next 40 s raise it to 52, so
    // 40 is reported and not 10.
    monotonic.advance(30.0);
    EXPECT_DOUBLE_EQ(detector.takeSuspendedSeconds(), 0.0);
    boottime.advance(40.0);
    EXPECT_DOUBLE_EQ(detector.takeSuspendedSeconds(), 40.0) << "counted from the shrunken gap, not the old one";
}

TEST(SuspendDetector, SystemClocksAgreeWhileAwake)
{
    SuspendDetector detector;
    EXPECT_DOUBLE_EQ(detector.takeSuspendedSeconds(), 0.0);
    const SuspendDetector::Clocks clocks = SuspendDetector::systemClocks();
    EXPECT_GE(clocks.boottime(), clocks.monotonic());
}

} // namespace
