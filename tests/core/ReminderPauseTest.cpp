/*
 * Moves a fake clock by hand and checks when a reminder pause ends. A timed pause ends in the
 * first tick() at or after its end time, and only that call returns true, so a caller can react to
 * the end exactly once. A pause until restart has no end time and lasts until resume() or a new
 * pause() replaces it.
 */
#include "core/ReminderPause.h"

#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Length = ReminderPause::Length;

} // namespace

TEST(ReminderPause, TimedPausesEndByThemselvesAfterTheirLength)
{
    struct Case
    {
        Length length;
        double seconds;
    };
    const Case cases[] = {{Length::thirtyMinutes, 1800.0}, {Length::oneHour, 3600.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        FakeClock clock;
        ReminderPause pause(clock.callback());
        EXPECT_FALSE(pause.isPaused());
        pause.pause(c.length);
        EXPECT_TRUE(pause.isPaused());
        EXPECT_EQ(pause.resumesAt(), clock.now() + c.seconds);
        // The limit is inclusive: for the half hour, 1799 s is still paused and 1800 s ends it.
        clock.advance(c.seconds - 1.0);
        EXPECT_FALSE(pause.tick());
        EXPECT_TRUE(pause.isPaused());
        clock.advance(1.0);
        EXPECT_TRUE(pause.tick()) << "the pause ends at its time";
        EXPECT_FALSE(pause.isPaused());
        EXPECT_EQ(pause.resumesAt(), std::nullopt);
        EXPECT_FALSE(pause.tick()) << "it ends once";
    }
}

TEST(ReminderPause, UntilRestartNeverEndsByItself)
{
    FakeClock clock;
    ReminderPause pause(clock.callback());
    pause.pause(Length::untilRestart);
    // A missing end time does not mean that nothing is paused; only isPaused() tells the two
    // apart.
    EXPECT_EQ(pause.resumesAt(), std::nullopt);
    clock.advance(30.0 * 24 * 3600);
    EXPECT_FALSE(pause.tick());
    EXPECT_TRUE(pause.isPaused());
    pause.resume();
    EXPECT_FALSE(pause.isPaused());
}

TEST(ReminderPause, ResumeEndsATimedPauseEarlyAndANewPauseReplacesTheOldOne)
{
    FakeClock clock;
    ReminderPause pause(clock.callback());
    pause.pause(Length::oneHour);
    clock.advance(600.0);
    pause.resume();
    EXPECT_FALSE(pause.isPaused());
    // Now 4200 s after the pause began, past its end at 3600 s, so an end time left behind by
    // resume() would show in this tick.
    clock.advance(3600.0);
    EXPECT_FALSE(pause.tick()) << "a resumed pause does not end a second time";

    pause.pause(Length::untilRestart);
    pause.pause(Length::thirtyMinutes);
    EXPECT_EQ(pause.resumesAt(), clock.now() + 1800.0);
    pause.pause(Length::untilRestart);
    clock.advance(1800.0);
    EXPECT_FALSE(pause.tick()) << "the timed pause was replaced by one without an end";
    EXPECT_TRUE(pause.isPaused());
}
