/*
 * Checks that snooze() makes tick() return true a single time, at the first call 300 s or more
 * later, that another snooze() replaces the pending one, and that cancel() drops it.
 */
#include "core/ReminderSnooze.h"

#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

TEST(ReminderSnooze, ComesDueOnceFiveMinutesAfterLater)
{
    FakeClock clock;
    ReminderSnooze snooze(clock.callback());
    EXPECT_FALSE(snooze.tick()) << "nothing is due before anything was put off";

    snooze.snooze();
    EXPECT_TRUE(snooze.isPending());
    EXPECT_EQ(snooze.dueAt(), clock.now() + 300.0);
    clock.advance(299.9);
    EXPECT_FALSE(snooze.tick());
    clock.advance(0.1);
    EXPECT_TRUE(snooze.tick());
    EXPECT_FALSE(snooze.isPending());
    clock.advance(600.0);
    EXPECT_FALSE(snooze.tick()) << "a snooze brings its reminder back once";
}

TEST(ReminderSnooze, ALaterLaterCountsFromItselfAndCancelEndsIt)
{
    FakeClock clock;
    ReminderSnooze snooze(clock.callback());
    snooze.snooze();
    clock.advance(200.0);
    snooze.snooze();
    clock.advance(200.0);
    // 400 s have passed since the first snooze but only 200 s since the second, so only a leftover
    // first one could be due.
    EXPECT_FALSE(snooze.tick()) << "the second Later replaced the first";
    clock.advance(100.0);
    EXPECT_TRUE(snooze.tick());

    snooze.snooze();
    snooze.cancel();
    clock.advance(3600.0);
    EXPECT_FALSE(snooze.tick());
    EXPECT_EQ(snooze.dueAt(), std::nullopt);
}

TEST(ReminderSnooze, AClockSetBackWaitsUntilItReachesTheEnd)
{
    FakeClock clock;
    ReminderSnooze snooze(clock.callback());
    snooze.snooze();
    clock.advance(-3600.0);
    EXPECT_FALSE(snooze.tick());
    // The due time is a fixed point on the clock, so setting it back an hour lengthens the wait to
    // 3900 s.
    clock.advance(3600.0 + 300.0);
    EXPECT_TRUE(snooze.tick());
}
