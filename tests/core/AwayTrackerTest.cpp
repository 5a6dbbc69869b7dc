/*
 * Checks how readings of idle time, screen lock and sleep become the moments a user goes away and
 * comes back. A test moves the fake clock, passes one Observation to observe(), and compares the
 * returned Step; an empty Step means nothing changed. Between calls the tracker remembers when the
 * time away began and what the last idle reading said, so the order and spacing of the calls
 * matter. The time away is counted from the last input, and it is a natural break once it is as
 * long as the threshold.
 */
#include "core/AwayTracker.h"

#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AwayTracker, outside the unnamed one below.
void PrintTo(const AwayTracker::Step &step, std::ostream *out)
{
    *out << "{wentAway " << step.wentAway << ", cameBackAfter ";
    if (step.cameBackAfterSeconds) {
        *out << *step.cameBackAfterSeconds;
    } else {
        *out << "-";
    }
    *out << ", naturalBreak " << step.naturalBreak << "}";
}

namespace {

using Observation = AwayTracker::Observation;
using Step = AwayTracker::Step;

// The threshold of a new tracker, which the tests rely on without setting it; the threshold test
// compares the two.
constexpr double kThresholdSeconds = 300.0;

Observation idle(double seconds)
{
    Observation observation;
    observation.idleSeconds = seconds;
    return observation;
}

Observation locked()
{
    Observation observation;
    observation.locked = true;
    return observation;
}

Observation suspendedFor(double seconds)
{
    Observation observation;
    observation.suspendedSeconds = seconds;
    return observation;
}

Step wentAway()
{
    return Step {true, std::nullopt, false};
}

Step cameBack(double afterSeconds, bool naturalBreak)
{
    return Step {false, afterSeconds, naturalBreak};
}

class AwayTrackerTest : public ::testing::Test
{
protected:
    // Moves the clock on and observes, as one cycle does.
    Step after(double seconds, const Observation &observation = {})
    {
        // The clock moves first, so the observation is dated at the end of the given time.
        clock.advance(seconds);
        return tracker.observe(observation);
    }

    // The clock has to be declared before the tracker, which takes its callback during
    // construction.
    FakeClock clock;
    AwayTracker tracker {clock.callback()};
};

TEST_F(AwayTrackerTest, WithoutAnyReadingTheUserIsNeverAway)
{
    Observation unknown;
    unknown.idleTimeKnown = false;
    for (int cycle = 0; cycle < 7200; ++cycle) {
        // Two hours of cycles, switching between an observation without an idle reading and one
        // that says the idle time is not known. Neither may count as idle.
        ASSERT_EQ(after(1.0, cycle % 2 == 0 ? Observation {} : unknown), Step {});
    }
    EXPECT_FALSE(tracker.isAway());
}

TEST_F(AwayTrackerTest, AwayFromTheMomentTheIdleTimeReachesTheThreshold)
{
    const struct
    {
        double idleSeconds;
        bool away;
    } cases[] = {{0.0, false}, {299.9, false}, {300.0, true}, {4000.0, true}, {-5.0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.idleSeconds);
        AwayTracker fresh {clock.callback()};
        // The tracker is given a long life before the reading, so that even 4000 s of idle time
        // lie within it.
        clock.advance(10'000.0);
        const Step step = fresh.observe(idle(c.idleSeconds));
        EXPECT_EQ(step.wentAway, c.away);
        EXPECT_EQ(fresh.isAway(), c.away);
    }
}

TEST_F(AwayTrackerTest, TimeAwayCountsFromTheLastInputAndEndsWithTheNextInput)
{
    clock.advance(1000.0);
    ASSERT_EQ(tracker.observe(idle(200.0)), Step {});
    EXPECT_EQ(after(100.0, idle(300.0)), wentAway());
    for (int cycle = 0; cycle < 600; ++cycle) {
        // Four of five cycles bring no reading, and the last one holds. The others fit the same
        // last input: in cycle 4 the clock is at 1105 s and idle at 305 s, which again gives 800
        // s.
        ASSERT_EQ(after(1.0, cycle % 5 == 4 ? idle(301.0 + cycle) : Observation {}), Step {});
    }
    EXPECT_TRUE(tracker.isAway());
    // The last input was at 800 s and this cycle is at 1701 s, so 901 s are reported. The end is
    // the cycle that notices the return, not the input 0.4 s earlier.
    EXPECT_EQ(after(1.0, idle(0.4)), cameBack(901.0, true));
    EXPECT_FALSE(tracker.isAway());
    EXPECT_EQ(after(1.0, idle(1.4)), Step {});
}

TEST_F(AwayTrackerTest, LockingIsAwayAndOnlyALockAsLongAsTheThresholdIsABreak)
{
    const struct
    {
        double lockedSeconds;
        bool naturalBreak;
    } cases[] = {{1.0, false}, {299.0, false}, {300.0, true}, {7200.0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lockedSeconds);
        ASSERT_EQ(after(1.0, locked()), wentAway());
        EXPECT_TRUE(tracker.isAway());
        EXPECT_EQ(after(c.lockedSeconds, locked()), Step {}) << "a long cycle while still locked";
        // No time passes in this cycle, so the time away is exactly the locked time. 300 s already
        // count as a break, 299 s do not.
        EXPECT_EQ(after(0.0), cameBack(c.lockedSeconds, c.naturalBreak));
    }
}

TEST_F(AwayTrackerTest, UnlockingWhileTheIdleTimeStillSaysAwayKeepsTheUserAway)
{
    clock.advance(1000.0);
    EXPECT_EQ(tracker.observe(idle(400.0)), wentAway());
    EXPECT_EQ(after(1.0, locked()), Step {}) << "one time away, not a second one";
    // Unlocking alone is not input: the reading of 400 s still stands, so the user stays away.
    EXPECT_EQ(after(60.0), Step {});
    EXPECT_TRUE(tracker.isAway());
    // The last input was at 600 s and this cycle is at 1066 s: 466 s, with the lock inside the
    // same time away.
    EXPECT_EQ(after(5.0, idle(0.0)), cameBack(466.0, true));
}

TEST_F(AwayTrackerTest, ASuspendIsTimeAwayEvenWhenNothingElseAnswers)
{
    // The clock moves by only 1 s, so the eight hours can come only from suspendedSeconds. Leaving
    // and returning share one Step, which callers must be ready for.
    EXPECT_EQ(after(1.0, suspendedFor(8 * 3600.0)), (Step {true, 8 * 3600.0, true}))
        << "gone and back within one cycle: the system slept between two of them";
    EXPECT_EQ(after(1.0, suspendedFor(20.0)), (Step {true, 20.0, false}));
    EXPECT_FALSE(tracker.isAway());
}

TEST_F(AwayTrackerTest, AnIdleUserWhoseSystemSleptStaysAwayUntilTheirInput)
{
    clock.advance(1000.0);
    ASSERT_EQ(tracker.observe(idle(250.0)), Step {});
    // The idle time of the display server stands still while the system sleeps, so the two add up.
    Observation woken = suspendedFor(3590.0);
    woken.idleSeconds = 310.0;
    // 310 s idle plus 3590 s asleep put the last input 3900 s before this cycle; the two cycles
    // that follow bring it to 3902 s.
    EXPECT_EQ(after(3600.0, woken), wentAway());
    EXPECT_EQ(after(1.0, idle(311.0)), Step {});
    EXPECT_EQ(after(1.0, idle(0.1)), cameBack(3902.0, true));
}

TEST_F(AwayTrackerTest, AboutToSleepIsAwayAndTheWakingCyclesSayHowLong)
{
    Observation preparing;
    preparing.preparingForSleep = true;
    EXPECT_EQ(after(1.0, preparing), wentAway());
    Observation woken = suspendedFor(600.0);
    woken.preparingForSleep = true;
    EXPECT_EQ(after(600.0, woken), Step {}) << "the wake-up is not announced yet";
    // Away since 1 s and back at 602 s gives 601 s. The 600 s asleep are already on the clock and
    // must not be added a second time.
    EXPECT_EQ(after(1.0), cameBack(601.0, true));
}

TEST_F(AwayTrackerTest, AClockMovedBackwardsNeverTakesTimeAwayOffTheCount)
{
    ASSERT_EQ(after(1.0, locked()), wentAway());
    EXPECT_EQ(after(60.0, locked()), Step {});
    EXPECT_EQ(after(-3600.0, locked()), Step {});
    EXPECT_EQ(after(120.0, locked()), Step {});
    // Only forward moves count: 60 + 120 + 10 = 190 s. The hour backwards adds nothing and takes
    // nothing away.
    EXPECT_EQ(after(10.0), cameBack(190.0, false));
}

TEST_F(AwayTrackerTest, TimeBeforeTheTrackerExistedDoesNotCountAsAway)
{
    // An idle time of 3600 s is enough to be away, but the count starts when the tracker was made,
    // 2 s ago; one more second gives 3 s and no break.
    EXPECT_EQ(after(2.0, idle(3600.0)), wentAway());
    EXPECT_EQ(after(1.0, idle(0.0)), cameBack(3.0, false));
}

TEST_F(AwayTrackerTest, IdleTimeThatCanNoLongerBeToldEndsATimeAwayItStarted)
{
    clock.advance(1000.0);
    ASSERT_EQ(tracker.observe(idle(300.0)), wentAway());
    Observation unknown;
    unknown.idleTimeKnown = false;
    // Unlike a cycle without a reading, which keeps the last one, this drops it, and nothing else
    // holds the user away. The last input was at 700 s, the clock is at 1010 s.
    EXPECT_EQ(after(10.0, unknown), cameBack(310.0, true));
}

TEST_F(AwayTrackerTest, EndingReportsTheTimeAwaySoFarAndForgetsTheReadings)
{
    // Ending while nobody is away is allowed and reports nothing.
    EXPECT_EQ(tracker.end(), Step {});
    ASSERT_EQ(after(1.0, locked()), wentAway());
    clock.advance(400.0);
    EXPECT_EQ(tracker.end(), cameBack(400.0, true));
    EXPECT_FALSE(tracker.isAway());
    EXPECT_TRUE(tracker.wantsIdleReading());
    EXPECT_EQ(after(1.0), Step {});
}

TEST_F(AwayTrackerTest, ThresholdIsWholeMinutesOfAtLeastOne)
{
    EXPECT_DOUBLE_EQ(tracker.thresholdSeconds(), kThresholdSeconds);
    const struct
    {
        std::int64_t minutes;
        double seconds;
    } cases[] = {{1, 60.0}, {0, 60.0}, {-3, 60.0}, {60, 3600.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.minutes);
        tracker.setThresholdMinutes(c.minutes);
        EXPECT_DOUBLE_EQ(tracker.thresholdSeconds(), c.seconds);
    }
    tracker.setThresholdMinutes(1);
    clock.advance(1000.0);
    EXPECT_EQ(tracker.observe(idle(60.0)), wentAway());
}

TEST_F(AwayTrackerTest, IdleTimeIsAskedForOnlyWhenTheThresholdCouldHaveBeenReached)
{
    EXPECT_TRUE(tracker.wantsIdleReading()) << "nothing read yet";
    clock.advance(1000.0);
    ASSERT_EQ(tracker.observe(idle(100.0)), Step {});
    EXPECT_FALSE(tracker.wantsIdleReading());
    // The last input was at 900 s, so the threshold cannot be reached before 1200 s; at 1199 s a
    // reading would be wasted.
    clock.advance(199.0);
    EXPECT_FALSE(tracker.wantsIdleReading());
    clock.advance(1.0);
    EXPECT_TRUE(tracker.wantsIdleReading()) << "200 s more without input would be the threshold";

    ASSERT_EQ(tracker.observe(idle(300.0)), wentAway());
    clock.advance(AwayTracker::kAwayReadingIntervalSeconds - 1.0);
    EXPECT_FALSE(tracker.wantsIdleReading());
    clock.advance(1.0);
    EXPECT_TRUE(tracker.wantsIdleReading()) << "while away, a return is looked for now and then";

    ASSERT_EQ(tracker.observe(locked()), Step {});
    clock.advance(3600.0);
    EXPECT_FALSE(tracker.wantsIdleReading()) << "a locked session needs no idle time";
    ASSERT_EQ(tracker.observe({}), Step {}) << "the last reading still says away";
    EXPECT_TRUE(tracker.wantsIdleReading());

    // Still one time away, counted from the last input at 900 s: 300 s up to the first away
    // reading, then the reading interval, then the locked hour.
    ASSERT_EQ(tracker.observe(idle(0.0)), cameBack(300.0 + AwayTracker::kAwayReadingIntervalSeconds + 3600.0, true));
    clock.advance(-60.0);
    EXPECT_TRUE(tracker.wantsIdleReading()) << "a clock moved backwards cannot be reasoned from";
}

} // namespace
