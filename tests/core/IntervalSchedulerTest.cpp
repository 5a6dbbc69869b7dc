/*
 * Checks a reminder timer that has no thread of its own: it fires from tick() when the clock has
 * reached the armed time. Firing turns it active and runs the callback, and it then stays quiet
 * until dismissActive, update or start arms a full interval from the current time. stop and a
 * disabled setting leave it unarmed, and postpone shifts an armed time. The tests move a fake
 * clock and tick by hand, so they check the exact second on which it fires.
 */
#include "core/IntervalScheduler.h"

#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

class IntervalSchedulerTest : public ::testing::Test
{
protected:
    // Ticks at `at` seconds after the start time and says whether that tick fired.
    bool firesAt(double at)
    {
        // Compares the counter before and after, so it works only while the callback from
        // counting() is installed; tests with their own callback tick by hand.
        const int before = fired;
        clock.set(startedAt + at);
        scheduler.tick();
        return fired != before;
    }

    IntervalScheduler::Callback counting()
    {
        return [this] { ++fired; };
    }

    // The order of declaration matters: startedAt reads the clock and the scheduler takes its
    // callback, so the clock has to come first.
    FakeClock clock;
    const double startedAt = clock.now();
    IntervalScheduler scheduler {clock.callback()};
    int fired = 0;
};

TEST_F(IntervalSchedulerTest, ConstructionDoesNotReadTheClock)
{
    int clockReads = 0;
    const IntervalScheduler counted([&] {
        ++clockReads;
        return 0.0;
    });
    // The clock is first needed when an interval is armed, so a scheduler can be built before its
    // clock has a meaningful time.
    EXPECT_EQ(clockReads, 0);
    EXPECT_FALSE(counted.isActive());
}

TEST(IntervalScheduler, ArmsWholeMinutesOfAtLeastOne)
{
    const struct
    {
        std::int64_t minutes;
        double expectedSeconds;
    } cases[] = {
        {0, 60.0},
        {-5, 60.0},
        {std::numeric_limits<std::int64_t>::min(), 60.0},
        {1, 60.0},
        {45, 2700.0},
        {480, 28800.0},
    };
    // A new clock and scheduler for each case, so one armed time cannot leak into the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.minutes);
        FakeClock clock;
        const double startedAt = clock.now();
        IntervalScheduler scheduler(clock.callback());
        int fired = 0;
        scheduler.start(c.minutes, true, [&] { ++fired; });
        // A millisecond early must not fire; the armed second itself does. For 45 minutes these
        // are 2699.999 and 2700 s.
        clock.set(startedAt + c.expectedSeconds - 0.001);
        scheduler.tick();
        EXPECT_EQ(fired, 0);
        clock.set(startedAt + c.expectedSeconds);
        scheduler.tick();
        EXPECT_EQ(fired, 1);
    }
}

TEST_F(IntervalSchedulerTest, MinutesTooLargeToCountInSecondsNeverOverflow)
{
    // The second value is the smallest count of minutes whose product with 60 no longer fits into
    // 64 bits. A product that wrapped to a negative number would lie in the past and fire at the
    // first tick.
    for (const std::int64_t minutes :
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() / 60 + 1}) {
        SCOPED_TRACE(minutes);
        scheduler.start(minutes, true, counting());
        EXPECT_FALSE(firesAt(1.0e15));
        EXPECT_FALSE(scheduler.isActive());
    }
}

TEST_F(IntervalSchedulerTest, DisabledStartNeverFires)
{
    scheduler.start(45, false, counting());
    for (const double at : {0.0, 2700.0, 1.0e9}) {
        EXPECT_FALSE(firesAt(at));
    }
    // Dismissing normally arms a new interval, but not while the scheduler is disabled.
    scheduler.dismissActive();
    EXPECT_FALSE(firesAt(1.0e10));
    EXPECT_FALSE(scheduler.isActive());
}

TEST_F(IntervalSchedulerTest, FiresOnceThenWaitsForDismissal)
{
    scheduler.start(1, true, counting());
    EXPECT_FALSE(firesAt(59.9));
    EXPECT_FALSE(scheduler.isActive());
    EXPECT_TRUE(firesAt(60.0));
    EXPECT_TRUE(scheduler.isActive());
    // Intervals that pass while active are not made up for: after an hour there is still one
    // firing.
    EXPECT_FALSE(firesAt(61.0));
    EXPECT_FALSE(firesAt(3600.0));
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(scheduler.isActive());
}

TEST_F(IntervalSchedulerTest, DismissalArmsAFullIntervalFromItself)
{
    scheduler.start(1, true, counting());
    ASSERT_TRUE(firesAt(60.0));
    clock.set(startedAt + 300.0);
    scheduler.dismissActive();
    EXPECT_FALSE(scheduler.isActive());
    // Counting from the firing at 60 s would fire here; counting from the dismissal at 300 s gives
    // 360 s.
    EXPECT_FALSE(firesAt(120.0));
    EXPECT_FALSE(firesAt(359.9));
    EXPECT_TRUE(firesAt(360.0));
}

TEST_F(IntervalSchedulerTest, DismissalBeforeFiringRestartsThePendingInterval)
{
    scheduler.start(2, true, counting());
    clock.set(startedAt + 100.0);
    // Nothing is active yet, but the call still arms anew: the 120 s from the start become 100 +
    // 120 = 220 s.
    scheduler.dismissActive();
    EXPECT_FALSE(firesAt(120.0));
    EXPECT_FALSE(firesAt(219.9));
    EXPECT_TRUE(firesAt(220.0));
}

TEST_F(IntervalSchedulerTest, UpdateClearsTheActivePeriodAndCountsFromNow)
{
    scheduler.start(1, true, counting());
    ASSERT_TRUE(firesAt(60.0));
    clock.set(startedAt + 100.0);
    scheduler.update(5, true);
    EXPECT_FALSE(scheduler.isActive());
    EXPECT_FALSE(firesAt(399.9));
    // 100 s plus five minutes is 400 s, and the callback given to start is still in use.
    EXPECT_TRUE(firesAt(400.0));
    EXPECT_EQ(fired, 2);
}

TEST_F(IntervalSchedulerTest, UpdateWithUnchangedSettingsStillRestartsTheInterval)
{
    scheduler.start(1, true, counting());
    clock.set(startedAt + 50.0);
    // The same values still count as a new start, so the armed time moves from 60 to 110 s. A
    // caller that updates often therefore keeps putting the reminder off.
    scheduler.update(1, true);
    EXPECT_FALSE(firesAt(60.0));
    EXPECT_TRUE(firesAt(110.0));
}

TEST_F(IntervalSchedulerTest, UpdateToDisabledDisarms)
{
    scheduler.start(1, true, counting());
    scheduler.update(1, false);
    EXPECT_FALSE(firesAt(1.0e6));
    clock.set(startedAt + 2.0e6);
    // Zero minutes become one here as well, and enabling counts from this call, not from the time
    // it was disabled.
    scheduler.update(0, true);
    EXPECT_FALSE(firesAt(2.0e6 + 59.0));
    EXPECT_TRUE(firesAt(2.0e6 + 60.0));
}

TEST_F(IntervalSchedulerTest, StopDisarmsButKeepsTheCallbackForALaterUpdate)
{
    scheduler.start(1, true, counting());
    ASSERT_TRUE(firesAt(60.0));
    scheduler.stop();
    EXPECT_FALSE(scheduler.isActive());
    EXPECT_FALSE(firesAt(1.0e6));
    // After stop, dismissing arms nothing; only update or start brings the scheduler back.
    scheduler.dismissActive();
    EXPECT_FALSE(firesAt(2.0e6));

    clock.set(startedAt + 3.0e6);
    scheduler.update(2, true);
    EXPECT_FALSE(firesAt(3.0e6 + 119.0));
    EXPECT_TRUE(firesAt(3.0e6 + 120.0));
    EXPECT_EQ(fired, 2);
}

TEST_F(IntervalSchedulerTest, StartReplacesTheCallbackAndEndsTheActivePeriod)
{
    scheduler.start(1, true, counting());
    ASSERT_TRUE(firesAt(60.0));
    int replacementFired = 0;
    clock.set(startedAt + 100.0);
    scheduler.start(1, true, [&] { ++replacementFired; });
    EXPECT_FALSE(scheduler.isActive());
    EXPECT_FALSE(firesAt(159.0));
    clock.set(startedAt + 160.0);
    scheduler.tick();
    // The new callback alone runs, 60 s after the second start, and the old counter stays at 1.
    EXPECT_EQ(replacementFired, 1);
    EXPECT_EQ(fired, 1);
}

TEST_F(IntervalSchedulerTest, FiringWithoutACallbackStillTurnsActive)
{
    scheduler.start(1, true, nullptr);
    clock.set(startedAt + 60.0);
    // An empty callback must be skipped: calling an empty std::function would throw. The state
    // changes all the same.
    scheduler.tick();
    EXPECT_TRUE(scheduler.isActive());
}

TEST_F(IntervalSchedulerTest, CallbackSeesItselfActiveAndCanRearmAtOnce)
{
    std::vector<bool> activeDuringCallback;
    scheduler.start(1, true, [&] {
        activeDuringCallback.push_back(scheduler.isActive());
        // Dismissing inside the callback works only because the active state is set before the
        // call and not again after it; otherwise the scheduler would be left active with nobody to
        // dismiss it.
        scheduler.dismissActive();
    });
    clock.set(startedAt + 70.0);
    scheduler.tick();
    EXPECT_EQ(activeDuringCallback, std::vector<bool> {true});
    EXPECT_FALSE(scheduler.isActive());
    clock.set(startedAt + 129.0);
    scheduler.tick();
    EXPECT_EQ(activeDuringCallback.size(), 1u);
    // The tick came late, at 70 s, and the new interval counts from there, not from the due time
    // of 60 s: 70 + 60 = 130.
    clock.set(startedAt + 130.0);
    scheduler.tick();
    EXPECT_EQ(activeDuringCallback.size(), 2u);
}

TEST_F(IntervalSchedulerTest, ClockMovedBackwardsWaitsUntilTheArmedTimeIsReachedAgain)
{
    scheduler.start(1, true, counting());
    // The armed time is a fixed point on the clock. Moving the clock back neither fires nor shifts
    // it, so the wait just gets longer.
    EXPECT_FALSE(firesAt(-1000.0));
    EXPECT_FALSE(firesAt(59.0));
    EXPECT_TRUE(firesAt(60.0));
}

TEST_F(IntervalSchedulerTest, CallbackMayReplaceItselfOrEndTheScheduler)
{
    // Under the address sanitizer a callback run from a destroyed function object shows here.
    int outerFired = 0;
    // The marker lives inside the function object and is read after start has replaced the stored
    // callback. tick therefore has to keep the running callback alive until it returns.
    scheduler.start(1, true, [&, marker = std::make_shared<int>(7)] {
        scheduler.start(1, true, counting());
        outerFired += *marker;
    });
    clock.set(startedAt + 60.0);
    scheduler.tick();
    EXPECT_EQ(outerFired, 7);
    // The inner start cleared the active state and armed 60 + 60 = 120 s; tick must not overwrite
    // either after the callback.
    EXPECT_FALSE(scheduler.isActive());
    EXPECT_TRUE(firesAt(120.0));

    FakeClock ownClock;
    auto owned = std::make_unique<IntervalScheduler>(ownClock.callback());
    int ended = 0;
    owned->start(1, true, [&, marker = std::make_shared<int>(1)] {
        // Destroys the scheduler while its own tick is running, so tick may not touch a member
        // once the callback has returned.
        owned.reset();
        ended += *marker;
    });
    ownClock.advance(60.0);
    owned->tick();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(owned, nullptr);
}

TEST_F(IntervalSchedulerTest, PostponingMovesAnArmedIntervalOnByThatLong)
{
    scheduler.start(2, true, counting());
    clock.set(startedAt + 30.0);
    // The delay is added to the armed time, not to the current one: 120 + 600 = 720 s, not 630 s.
    scheduler.postpone(600.0);
    EXPECT_FALSE(firesAt(719.0));
    EXPECT_FALSE(scheduler.isDue());
    clock.set(startedAt + 720.0);
    EXPECT_TRUE(scheduler.isDue());
    EXPECT_EQ(fired, 0) << "asking whether it is due fires nothing";
    EXPECT_TRUE(firesAt(720.0));
}

TEST_F(IntervalSchedulerTest, PostponingLeavesActiveDisabledAndNegativeCasesAlone)
{
    scheduler.start(1, true, counting());
    scheduler.postpone(-30.0);
    EXPECT_TRUE(firesAt(60.0));
    scheduler.postpone(600.0);
    EXPECT_FALSE(scheduler.isDue()) << "an active scheduler is never due";
    clock.set(startedAt + 100.0);
    scheduler.dismissActive();
    // 100 s plus one minute; had the 600 s been kept, it would be 760 s.
    EXPECT_TRUE(firesAt(160.0)) << "the postponement made while active is not kept";

    scheduler.stop();
    // Nothing is armed after stop, so there is nothing to shift: the update at 160 s fires at 220
    // s.
    scheduler.postpone(600.0);
    scheduler.update(1, true);
    EXPECT_TRUE(firesAt(220.0));

    IntervalScheduler disabled {clock.callback()};
    disabled.start(1, false, counting());
    // Postponing must not arm a disabled scheduler by giving it a due time.
    disabled.postpone(10.0);
    clock.set(startedAt + 10'000.0);
    EXPECT_FALSE(disabled.isDue());
}

} // namespace
