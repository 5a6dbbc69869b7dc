/*
 * Runs the runtime's own cycle one fake second at a time and checks when reminders open, are held
 * or start again. Settings go into the store first, then startRuntime() builds the runtime and
 * marks the moment from which all times in the tests are counted. Tests change m_desktop between
 * cycles, and the runtime sees the change when a later cycle asks its activity source. Three
 * clocks move together in step(); moving the wall clock and boot time without the monotonic clock
 * plays a suspend. The helpers differ in whether they give input, and so in whether the user
 * counts as present.
 */
#include "app/AppRuntime.h"

#include "app/desktop/ActivitySource.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "tests/support/AppRuntimeFixture.h"
#include "tests/support/FakeActivitySource.h"
#include "tests/support/FakeClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

// The away rules as the running program applies them: the runtime's own cycle on a fake clock,
// with a fake desktop that the test gives input, locks, suspends and fullscreen windows.

namespace {

// In seconds, the unit in which the fake clocks are read and advanced.
constexpr double kMinute = 60.0;

class AppRuntimeAwayTest : public AppRuntimeFixture
{
protected:
    // Settings stored here are only defaults: a test overrides them with its own store() calls,
    // which have to come before startRuntime().
    void SetUp() override
    {
        // A fatal failure in the base leaves this function at once, and GoogleTest then skips the
        // test body.
        ASSERT_NO_FATAL_FAILURE(AppRuntimeFixture::SetUp());
        // The desktop shares the clock that the tests advance, so idle time and reminder intervals
        // are measured on one scale. It is set before the first input is given.
        m_desktop.clock = m_clock.callback();
        m_desktop.input();
        // Reminders come every two minutes, one minute without input is away, and water is off
        // unless a test wants it.
        store(QStringLiteral("reminderIntervalMinutes"), 2);
        // Shorter than the reminder interval, so a user who gives no input from the start is away
        // at 1:00, before the reminder due at 2:00.
        store(QStringLiteral("awayThresholdMinutes"), 1);
        store(QStringLiteral("waterRemindersEnabled"), false);
        store(QStringLiteral("automaticActionsEnabled"), false);
        store(QStringLiteral("restBlockingEnabled"), false);
    }

    // A test that starts a second runtime resets the first one before it comes here. The fake
    // clock is not set back between the two, but m_startedAt is taken anew, so times count from
    // the latest start.
    void startRuntime()
    {
        // Every task sleep parks: the tests run the cycle themselves, and an overlay stays up until
        // something hides it.
        AppRuntime::Dependencies dependencies = clockedRuntimeDependencies();
        // The test keeps hold of m_desktop and goes on changing it after the runtime has taken
        // ownership of the source.
        dependencies.activitySource = std::make_unique<FakeActivitySource>(m_desktop);
        // In a suspend the monotonic clock stands still while boot time runs on. With a fake for
        // each, a test can make the two drift apart.
        dependencies.suspendClocks = {m_monotonic.callback(), m_boottime.callback()};
        dependencies.petViewFactory = makePlainPetView;
        m_runtime = std::make_unique<AppRuntime>(*m_defaults, std::move(dependencies));
        // Taken before start(), so that a two-minute interval begun there ends at 120 on the
        // tests' scale.
        m_startedAt = m_clock.now();
        m_runtime->start();
        QCoreApplication::processEvents();
    }

    // One cycle a second until `at` seconds after the start, as the running program has them.
    void runUntil(double at)
    {
        // Gives no input, so a long run makes the user away. A moment that has already passed runs
        // no cycle at all.
        while (m_clock.now() - m_startedAt < at) {
            step(1.0);
        }
    }

    // A user at the desk until `at`: input every half minute, the last one at `at`.
    void stayUntil(double at)
    {
        // For 100 seconds from the start, input comes at 0, 30, 60, 90 and 100. The longest gap is
        // 30 seconds, half the usual one-minute threshold.
        while (m_clock.now() - m_startedAt < at) {
            m_desktop.input();
            // The smaller value keeps the last stretch from running past `at`: from 90 it goes to
            // 100, not to 120.
            runUntil(std::min(at, m_clock.now() - m_startedAt + 30.0));
        }
        m_desktop.input();
    }

    // All clocks move before the cycle runs, so the cycle sees one consistent moment. Monotonic
    // and boot time advance by the same amount, which leaves no gap that could be taken for a
    // suspend.
    void step(double seconds)
    {
        m_clock.advance(seconds);
        m_monotonic.advance(seconds);
        m_boottime.advance(seconds);
        m_runtime->runCycle();
    }

    enum class User
    {
        atDesk,
        away,
    };

    // The first moment, counting on from now until `limit`, at which a reminder is open. A user
    // at the desk gives input every half minute meanwhile.
    [[nodiscard]] std::optional<double> reminderOpensBy(double limit, User user = User::atDesk)
    {
        // Counted from the call, not from the last real input. With input at 20:00 and a call at
        // 20:10 the next input comes at 20:40, a gap of 40 seconds that is still under a
        // one-minute threshold.
        double lastInputAt = m_clock.now();
        while (m_clock.now() - m_startedAt < limit) {
            if (user == User::atDesk && m_clock.now() - lastInputAt >= 30.0) {
                m_desktop.input();
                lastInputAt = m_clock.now();
            }
            // The step comes before the look, so a reminder that is already open at the call is
            // reported one second later. After a run to 1:59, one due at 2:00 is found at exactly
            // 2:00.
            step(1.0);
            if (reminder()) {
                return m_clock.now() - m_startedAt;
            }
        }
        // No cycle up to the limit ended with a reminder open.
        return std::nullopt;
    }

    // Starts at the same reading as m_boottime, so the two show no suspend until a test moves one
    // without the other.
    FakeClock m_monotonic {100.0};
    FakeClock m_boottime {100.0};
    FakeActivitySource::State m_desktop;
    double m_startedAt = 0.0;
};

// A desktop that cannot tell the idle time must not make anyone away: the reminder keeps to its
// plain two minutes.
TEST_F(AppRuntimeAwayTest, WithoutAnyAnswerFromTheDesktopRemindersComeAsBefore)
{
    m_desktop.canTellIdleTime = false;
    startRuntime();
    EXPECT_EQ(reminderOpensBy(10 * kMinute), std::optional<double>(2 * kMinute));
}

TEST_F(AppRuntimeAwayTest, WithCountingOffTimeAwayIsNotAskedForAndChangesNothing)
{
    store(QStringLiteral("countTimeAwayAsBreak"), false);
    startRuntime();
    EXPECT_EQ(reminderOpensBy(10 * kMinute, User::away), std::optional<double>(2 * kMinute))
        << "no input since the start";
    // With the setting off, the desktop is not even asked, so a zero here shows more than an
    // ignored answer would.
    EXPECT_EQ(m_desktop.idleRequests, 0);
}

// The last input is at 0:00, so the user is away from 1:00 and the reminder due at 2:00 is held.
// Input at 20:00 starts a full interval, which puts the next reminder at 22:00 or a few seconds
// later.
TEST_F(AppRuntimeAwayTest, NoReminderWhileAwayAndTheRestIntervalStartsAgainFromTheReturn)
{
    startRuntime();
    runUntil(70.0);
    ASSERT_TRUE(m_runtime->isUserAway()) << "a minute without input";
    EXPECT_EQ(reminderOpensBy(20 * kMinute, User::away), std::nullopt) << "long past the two minutes, nothing fired";

    m_desktop.input();
    // The ten seconds leave time for the return to be noticed, as it need not be seen in the very
    // next cycle.
    runUntil(20 * kMinute + 10.0);
    ASSERT_FALSE(m_runtime->isUserAway());
    const std::optional<double> next = reminderOpensBy(30 * kMinute);
    ASSERT_TRUE(next.has_value());
    // The return is seen within the few seconds an away user's idle time is read at.
    EXPECT_GE(*next, 22 * kMinute);
    EXPECT_LE(*next, 22 * kMinute + 10.0);
}

TEST_F(AppRuntimeAwayTest, TheWaterIntervalResumesWhereItStoodWhenTheUserLeft)
{
    // A rest reminder every two minutes would otherwise open first and hide what the water
    // interval does.
    store(QStringLiteral("restRemindersEnabled"), false);
    store(QStringLiteral("waterRemindersEnabled"), true);
    store(QStringLiteral("waterIntervalMinutes"), 5);
    startRuntime();
    // Gone from 3:00, two minutes before the water reminder.
    stayUntil(3 * kMinute);
    // The user is found to be away only at about 4:00, but the interval has to stand where it was
    // at the last input, at 3:00. If the minute in between counted, only one minute would be left
    // and the reminder would come at about 14:00, which the lower bound below rejects.
    runUntil(13 * kMinute);
    ASSERT_TRUE(m_runtime->isUserAway());
    m_desktop.input();
    runUntil(13 * kMinute + 10.0);
    ASSERT_FALSE(m_runtime->isUserAway());
    ASSERT_FALSE(reminder().has_value());

    const double returnedAt = 13 * kMinute;
    const std::optional<double> water = reminderOpensBy(20 * kMinute);
    ASSERT_TRUE(water.has_value());
    EXPECT_GE(*water, returnedAt + 2 * kMinute - 1.0) << "the two minutes that were left";
    EXPECT_LE(*water, returnedAt + 2 * kMinute + 10.0);
    EXPECT_EQ(reminder(), ReminderKind::water);
}

// A rest reminder is answered by the absence itself: both the reminder and its overlay go once the
// threshold has passed, although the overlay was set to last 300 seconds.
TEST_F(AppRuntimeAwayTest, ARestReminderOpenWhenTheUserGoesAwayIsTakenEvenDuringTheOverlay)
{
    store(QStringLiteral("restBlockingEnabled"), true);
    store(QStringLiteral("restBlockingDurationSeconds"), 300);
    startRuntime();
    stayUntil(100.0);
    // It opens at 120 seconds, before the helper's first input would come at 130. The last input
    // therefore stays at 100 seconds, and the threshold is reached at 160.
    ASSERT_EQ(reminderOpensBy(3 * kMinute), std::optional<double>(2 * kMinute));
    ASSERT_TRUE(m_runtime->isRestBlockingOverlayActive());

    // A minute after the last input, with the overlay still up for minutes.
    runUntil(165.0);
    EXPECT_FALSE(reminder().has_value()) << "the time away is the rest it asked for";
    EXPECT_FALSE(m_runtime->isRestBlockingOverlayActive());
    EXPECT_EQ(state(), PetState::idle);

    runUntil(10 * kMinute);
    EXPECT_FALSE(reminder().has_value());
    m_desktop.input();
    const std::optional<double> next = reminderOpensBy(20 * kMinute);
    ASSERT_TRUE(next.has_value());
    // The return at 10:00 begins a fresh two-minute interval, so nothing may open before 12:00.
    EXPECT_GE(*next, 12 * kMinute);
}

TEST_F(AppRuntimeAwayTest, TheReturningUserIsGreetedOnceButNotInLowerDistractionMode)
{
    for (const bool lowerDistraction : {false, true}) {
        SCOPED_TRACE(lowerDistraction);
        store(QStringLiteral("lowerDistractionMode"), lowerDistraction);
        // The clock has run on since the pass before, so each runtime begins with a user who has
        // just given input.
        m_desktop.input();
        startRuntime();
        runUntil(5 * kMinute);
        ASSERT_TRUE(m_runtime->isUserAway());
        ASSERT_EQ(state(), PetState::idle);

        m_desktop.input();
        int jumps = 0;
        // Thirty seconds are enough for the return to be noticed and still short of the threshold,
        // so the user does not become away again while jumps are counted.
        for (int cycle = 0; cycle < 30; ++cycle) {
            step(1.0);
            // Counts cycles that end with the pet jumping, so a second greeting, or one still seen
            // at the next cycle, would make the sum larger than one.
            jumps += state() == PetState::jumping ? 1 : 0;
        }
        ASSERT_FALSE(m_runtime->isUserAway());
        EXPECT_EQ(jumps, lowerDistraction ? 0 : 1);
        m_runtime.reset();
    }
}

// Input at the desktop is not a touch of the pet: it ends the absence but does not wake a pet that
// fell asleep meanwhile.
TEST_F(AppRuntimeAwayTest, APetAsleepAfterItsThirtyMinutesSleepsOnThroughTheReturn)
{
    startRuntime();
    runUntil(40 * kMinute);
    ASSERT_EQ(state(), PetState::sleeping);
    m_desktop.input();
    runUntil(40 * kMinute + 10.0);
    ASSERT_FALSE(m_runtime->isUserAway());
    EXPECT_EQ(state(), PetState::sleeping) << "the greeting is no touch";
}

TEST_F(AppRuntimeAwayTest, OnlyALockAsLongAsTheThresholdIsABreak)
{
    // Times are in seconds since the start. A lock from 0:30 to 1:00 leaves 90 seconds of the two
    // minutes, so the reminder comes at 2:30; after 59 seconds it comes at 2:59. After 60 seconds
    // the interval starts over at 1:30 and ends at 3:30.
    const struct
    {
        double lockedSeconds;
        double expectedReminderAt;
    } cases[] = {
        // Locked from 0:30: the interval stands still while locked and then runs on.
        {30.0, 2 * kMinute + 30.0},
        {59.0, 2 * kMinute + 59.0},
        // Locked for the whole threshold: a break, the interval starts again at the unlock.
        {60.0, 30.0 + 60.0 + 2 * kMinute},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lockedSeconds);
        startRuntime();
        runUntil(30.0);
        m_desktop.locked = true;
        // Input at the moment of locking keeps the idle time at 59 seconds in the second case, so
        // the length of the lock alone decides whether it was a break.
        m_desktop.input();
        runUntil(30.0 + c.lockedSeconds);
        m_desktop.locked = false;
        m_desktop.input();
        const std::optional<double> next = reminderOpensBy(10 * kMinute);
        ASSERT_TRUE(next.has_value());
        // A lock or unlock takes effect at the cycle after it, hence the one second of tolerance.
        EXPECT_NEAR(*next, c.expectedReminderAt, 1.0);
        m_runtime.reset();
    }
}

// The return and the end of the old interval meet in one cycle, at 2:00. The return has to count
// first: the lock lasted longer than the threshold, so a new interval runs from 2:00 to 4:00.
TEST_F(AppRuntimeAwayTest, AReturnInTheSecondTheRestReminderFallsDueStartsItsIntervalAgain)
{
    startRuntime();
    runUntil(30.0);
    m_desktop.locked = true;
    runUntil(2 * kMinute - 1.0);
    m_desktop.locked = false;
    m_desktop.input();
    step(1.0);
    EXPECT_FALSE(m_runtime->isUserAway());
    EXPECT_FALSE(reminder().has_value()) << "back at 2:00, when the interval ran out on the wall clock";
    EXPECT_EQ(reminderOpensBy(10 * kMinute), std::optional<double>(4 * kMinute));
}

// The nine hours count as a break for the rest interval, while the water interval stands still
// over them and keeps what was left.
TEST_F(AppRuntimeAwayTest, AfterASuspendOvernightTheRestReminderWaitsAFullInterval)
{
    store(QStringLiteral("reminderIntervalMinutes"), 45);
    store(QStringLiteral("waterRemindersEnabled"), true);
    store(QStringLiteral("waterIntervalMinutes"), 60);
    // Reading for half an hour at a stretch, without touching anything.
    store(QStringLiteral("awayThresholdMinutes"), 60);
    startRuntime();
    runUntil(30 * kMinute);
    m_desktop.input();
    step(1.0);

    // The night: the wall clock and boot time move on, the monotonic clock stands still.
    const double night = 9 * 3600.0;
    m_clock.advance(night);
    m_boottime.advance(night);
    // Input before the first cycle after waking, so that the night is not also read as idle time
    // and only the clocks tell of it.
    m_desktop.input();
    m_runtime->runCycle();
    EXPECT_FALSE(reminder().has_value()) << "the lid opens and nothing asks for a break";
    EXPECT_FALSE(m_runtime->isUserAway());

    const double wokeAt = m_clock.now() - m_startedAt;
    const std::optional<double> next = reminderOpensBy(wokeAt + 60 * kMinute);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(reminder(), ReminderKind::water) << "water's 30 minutes were left over the night";
    // Water had run for 1801 of its 3600 seconds, so it opens 1799 seconds after waking. The rest
    // reminder, with 45 new minutes to go, comes later than that.
    EXPECT_NEAR(*next - wokeAt, 30 * kMinute, 2.0);
}

// At 31 seconds the idle time is still below the threshold, so the user is away because of the
// announced sleep alone.
TEST_F(AppRuntimeAwayTest, AboutToSleepIsAway)
{
    startRuntime();
    runUntil(30.0);
    m_desktop.preparingForSleep = true;
    step(1.0);
    EXPECT_TRUE(m_runtime->isUserAway());
    m_desktop.preparingForSleep = false;
    m_desktop.input();
    step(1.0);
    EXPECT_FALSE(m_runtime->isUserAway());
}

TEST_F(AppRuntimeAwayTest, AClockMovedBackwardsWhileAwayFiresNothingAtTheReturn)
{
    startRuntime();
    runUntil(30.0);
    m_desktop.locked = true;
    runUntil(90.0);
    // Only the wall clock jumps. From here the time since the start is negative, so runUntil()
    // would go on for an extra hour, and the test counts cycles instead.
    m_clock.advance(-3600.0);
    for (int cycle = 0; cycle < 120; ++cycle) {
        step(1.0);
    }
    m_desktop.locked = false;
    m_desktop.input();
    // The return is seen in this cycle, and the new interval begins with it. The next 119 cycles
    // have to stay quiet, and the one after them opens the reminder.
    step(1.0);
    ASSERT_FALSE(m_runtime->isUserAway());
    EXPECT_FALSE(reminder().has_value());
    for (int cycle = 1; cycle < 120; ++cycle) {
        // Input every 30 seconds keeps the user present, as a new absence would also hold the
        // reminder back.
        if (cycle % 30 == 0) {
            m_desktop.input();
        }
        step(1.0);
        ASSERT_FALSE(reminder().has_value()) << "a full interval from the return, on the moved clock";
    }
    step(1.0);
    EXPECT_EQ(reminder(), ReminderKind::rest);
}

// The reminder falls due at 2:00 and is held for eight minutes without being lost or its interval
// starting over. The user has to stay present for this, as time away would hold the reminder too.
TEST_F(AppRuntimeAwayTest, ADueRestReminderWaitsForTheFullscreenWindowToBeLeft)
{
    m_desktop.activeWindowFullscreen = true;
    startRuntime();
    // A user watching, who moves the mouse now and then.
    stayUntil(10 * kMinute);
    EXPECT_FALSE(reminder().has_value());
    m_desktop.activeWindowFullscreen = false;
    step(1.0);
    EXPECT_EQ(reminder(), ReminderKind::rest) << "at once on leaving the fullscreen window";
}

// The question is put to the desktop only when its answer matters: not once in the first 119
// seconds, then once in the cycle in which the reminder falls due.
TEST_F(AppRuntimeAwayTest, TheFullscreenWindowIsAskedAboutOnlyOnceTheRestReminderIsDue)
{
    m_desktop.activeWindowFullscreen = false;
    startRuntime();
    stayUntil(2 * kMinute - 1.0);
    EXPECT_EQ(m_desktop.fullscreenQuestions, 0);
    step(1.0);
    EXPECT_EQ(reminder(), ReminderKind::rest);
    EXPECT_EQ(m_desktop.fullscreenQuestions, 1);
}

// The hold applies to rest reminders only, and only while its setting is on. Both halves keep the
// window fullscreen throughout and expect the reminder exactly on time, at 1:00 for water and at
// 2:00 for rest.
TEST_F(AppRuntimeAwayTest, WaterRemindersAndAnOptedOutUserAreNotHeldByFullscreen)
{
    m_desktop.activeWindowFullscreen = true;
    store(QStringLiteral("restRemindersEnabled"), false);
    store(QStringLiteral("waterRemindersEnabled"), true);
    store(QStringLiteral("waterIntervalMinutes"), 1);
    startRuntime();
    EXPECT_EQ(reminderOpensBy(5 * kMinute), std::optional<double>(kMinute));
    m_runtime.reset();

    store(QStringLiteral("restRemindersEnabled"), true);
    store(QStringLiteral("waterRemindersEnabled"), false);
    store(QStringLiteral("holdRestRemindersWhileFullscreen"), false);
    m_desktop.input();
    startRuntime();
    stayUntil(2 * kMinute - 1.0);
    EXPECT_EQ(reminderOpensBy(5 * kMinute), std::optional<double>(2 * kMinute));
}

TEST_F(AppRuntimeAwayTest, SwitchingCountingOffWhileAwayLetsTheIntervalsRunOnFromThere)
{
    store(QStringLiteral("reminderIntervalMinutes"), 10);
    startRuntime();
    runUntil(5 * kMinute);
    ASSERT_TRUE(m_runtime->isUserAway());
    // Changed on the running program's settings, not in the store, so the change has to take
    // effect at the next cycle.
    m_runtime->settings().update({.countTimeAwayAsBreak = false});
    step(1.0);
    EXPECT_FALSE(m_runtime->isUserAway());
    const std::optional<double> next = reminderOpensBy(30 * kMinute);
    ASSERT_TRUE(next.has_value());
    // The new interval begins at 5:01 and ends at 15:01. Had the absence not counted as a break,
    // the reminder would have come at 10:00, ten minutes after the start.
    EXPECT_NEAR(*next, 5 * kMinute + 1.0 + 10 * kMinute, 1.0) << "away since 0:00 was a break";
}

TEST_F(AppRuntimeAwayTest, APresentUserIsAskedForTheIdleTimeOnlyWhenTheThresholdCouldBeReached)
{
    store(QStringLiteral("awayThresholdMinutes"), 5);
    startRuntime();
    // Thirty rounds of two minutes make one hour, which is 3600 cycles.
    for (int minute = 0; minute < 60; minute += 2) {
        m_desktop.input();
        runUntil((minute + 2) * kMinute);
    }
    EXPECT_FALSE(m_runtime->isUserAway());
    // Input every two minutes against a five-minute threshold: a reading every three minutes or so.
    EXPECT_LE(m_desktop.idleRequests, 25);
    // The lower bound shows that the desktop is still asked. An hour holds twelve thresholds of
    // five minutes, so far fewer readings could miss an absence.
    EXPECT_GE(m_desktop.idleRequests, 10);
}

} // namespace
