/*
 * Moves a fake clock to both sides of each due time and checks when ReminderScheduler fires.
 * start() and updateInterval() take minutes and begin a period at the moment of the call, and
 * tick() fires once that period has run out. A fired reminder stays active and keeps further ticks
 * from firing until it is dismissed or the interval is updated, and either of these begins a new
 * period from that moment.
 */
#include "core/ReminderScheduler.h"

#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ReminderSchedulerTest : public ::testing::Test
{
protected:
    // Takes a time counted from the start of the test, not a step from the last call, so the
    // expected times can be read straight from the numbers.
    void tickAt(double at)
    {
        clock.set(startedAt + at);
        scheduler.tick();
    }

    // Comes first because startedAt and scheduler are initialized from it, in the order of
    // declaration.
    FakeClock clock;
    const double startedAt = clock.now();
    ReminderScheduler scheduler {clock.callback()};
    int reminded = 0;
};

TEST_F(ReminderSchedulerTest, CallsTheCallbackSetAfterStartOnceUntilDismissed)
{
    scheduler.start(45);
    scheduler.setOnReminder([this] { ++reminded; });
    tickAt(2699.0);
    EXPECT_EQ(reminded, 0);
    EXPECT_FALSE(scheduler.isReminderActive());
    tickAt(2700.0);
    EXPECT_EQ(reminded, 1);
    EXPECT_TRUE(scheduler.isReminderActive());
    EXPECT_TRUE(scheduler.isActive());
    tickAt(10000.0);
    EXPECT_EQ(reminded, 1);
    EXPECT_TRUE(scheduler.isReminderActive());

    // Goes back from 10000 s, so the dismissal happens at 3000 s and the next reminder is due 45 *
    // 60 = 2700 s later, at 5700 s.
    clock.set(startedAt + 3000.0);
    scheduler.dismissActiveReminder();
    EXPECT_FALSE(scheduler.isReminderActive());
    // The next interval is already counting here, yet isActive() is false.
    EXPECT_FALSE(scheduler.isActive());
    tickAt(5699.0);
    EXPECT_EQ(reminded, 1);
    tickAt(5700.0);
    EXPECT_EQ(reminded, 2);
}

TEST_F(ReminderSchedulerTest, FiresWithoutACallbackAndCallsTheOneCurrentAtFiring)
{
    scheduler.start(1);
    tickAt(60.0);
    EXPECT_TRUE(scheduler.isReminderActive());

    int first = 0;
    int second = 0;
    scheduler.setOnReminder([&] { ++first; });
    clock.set(startedAt + 100.0);
    scheduler.dismissActiveReminder();
    scheduler.setOnReminder([&] { ++second; });
    // Dismissed at 100 s with an interval of one minute, so due at 160 s. Only the callback set
    // last is called.
    tickAt(160.0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(ReminderSchedulerTest, StopThenUpdateIntervalResumes)
{
    scheduler.setOnReminder([this] { ++reminded; });
    scheduler.start(1);
    scheduler.stop();
    tickAt(1.0e6);
    EXPECT_EQ(reminded, 0);
    EXPECT_FALSE(scheduler.isReminderActive());

    clock.set(startedAt + 2.0e6);
    // Starts a stopped scheduler again, counting from now: 10 minutes make it due 600 s after this
    // call.
    scheduler.updateInterval(10);
    tickAt(2.0e6 + 599.0);
    EXPECT_EQ(reminded, 0);
    tickAt(2.0e6 + 600.0);
    EXPECT_EQ(reminded, 1);
}

TEST_F(ReminderSchedulerTest, UpdateIntervalClearsTheActivePeriodAndClampsMinutes)
{
    scheduler.setOnReminder([this] { ++reminded; });
    scheduler.start(1);
    tickAt(60.0);
    ASSERT_TRUE(scheduler.isReminderActive());
    clock.set(startedAt + 90.0);
    // Zero minutes is raised to one, so the next reminder is due at 90 + 60 = 150 s.
    scheduler.updateInterval(0);
    EXPECT_FALSE(scheduler.isReminderActive());
    tickAt(149.0);
    EXPECT_EQ(reminded, 1);
    tickAt(150.0);
    EXPECT_EQ(reminded, 2);
}

TEST_F(ReminderSchedulerTest, DismissalWhenNothingFiredRestartsThePendingInterval)
{
    scheduler.setOnReminder([this] { ++reminded; });
    scheduler.start(2);
    clock.set(startedAt + 100.0);
    // Replaces the end at 120 s with 100 + 120 = 220 s, although no reminder was active.
    scheduler.dismissActiveReminder();
    tickAt(120.0);
    EXPECT_EQ(reminded, 0);
    tickAt(220.0);
    EXPECT_EQ(reminded, 1);
}

TEST(ReminderScheduler, CallbackMayEndTheSchedulerItBelongsTo)
{
    // Under the address sanitizer any touch of the ended scheduler after the callback shows here.
    FakeClock clock;
    auto scheduler = std::make_unique<ReminderScheduler>(clock.callback());
    int reminded = 0;
    // The callback destroys the scheduler while its tick() is still running. Reading marker after
    // reset() checks that the captured values are still alive at that point.
    scheduler->setOnReminder([&, marker = std::make_shared<int>(1)] {
        scheduler.reset();
        reminded += *marker;
    });
    scheduler->start(1);
    clock.advance(60.0);
    scheduler->tick();
    EXPECT_EQ(reminded, 1);
    EXPECT_EQ(scheduler, nullptr);
}

TEST_F(ReminderSchedulerTest, PostponedReminderIsDueThatMuchLater)
{
    scheduler.setOnReminder([this] { ++reminded; });
    scheduler.start(1);
    // Adds to the pending period: 60 + 30 = 90 s. isDue() only reports this, and the callback
    // waits for tick().
    scheduler.postpone(30.0);
    clock.set(startedAt + 89.0);
    EXPECT_FALSE(scheduler.isDue());
    clock.set(startedAt + 90.0);
    EXPECT_TRUE(scheduler.isDue());
    EXPECT_EQ(reminded, 0);
    tickAt(90.0);
    EXPECT_EQ(reminded, 1);
    EXPECT_FALSE(scheduler.isDue());
}

} // namespace
