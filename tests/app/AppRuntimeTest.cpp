/*
 * Runs an AppRuntime through user scenarios on a fake clock and checks what a user would notice:
 * the pet's state, the open reminder, the window frame, notices and stored settings. A test stores
 * settings first, then builds and starts the runtime, moves the clock forward and runs a cycle by
 * hand, so hours pass without waiting. Work that the runtime hands to tasks goes ahead when the Qt
 * event loop turns, which is why many tests process events or wait before they look. Task sleeps
 * and random draws are replaced too, so that a test decides when a task goes on and which action
 * is picked.
 */
#include "app/AppRuntime.h"

#include "app/petview/PetDisplayState.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "core/IntervalScheduler.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "tests/support/AppRuntimeFixture.h"
#include "tests/support/MockNotificationClient.h"

#include <QDir>
#include <QImage>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

using namespace std::chrono_literals;
using ::testing::Return;

namespace {

// The fake clock counts in seconds, so minutes are multiplied by this before they reach it.
constexpr double kMinute = 60.0;

// A sheet that decodes, for the windows built for a package's pet.
QImage plainSheet()
{
    QImage sheet(16, 18, QImage::Format_ARGB32);
    // A QImage made from a size alone starts with uninitialised pixels, so the fill gives the
    // sheet defined content.
    sheet.fill(Qt::red);
    return sheet;
}

// Adds control over sleeps and random draws to the shared fixture. The replaced functions capture
// this object and read its members at the moment they are called, so a test can change the sleep
// mode or queue draws while the runtime is running.
class AppRuntimeTest : public AppRuntimeFixture
{
protected:
    // How task sleeps behave: parked until cancelled, or elapsed at once on the fake clock.
    enum class Sleeps
    {
        park,
        elapse
    };

    // Builds the runtime without starting it, so a test can set mock expectations or check the
    // unstarted state first. It does not clear the recorded sleeps, so counts add up when one test
    // builds several runtimes.
    void makeRuntime()
    {
        AppRuntime::Dependencies dependencies = clockedRuntimeDependencies();
        // Receives the duration a task asks for and returns how long it really sleeps. The request
        // is recorded before the mode is looked at, so tests can count sleeps of a given length
        // whether they parked or elapsed.
        dependencies.sleepTiming = [this](std::chrono::nanoseconds duration) {
            m_sleeps.push_back(duration);
            // The cycle loop always parks: tests run its passes themselves.
            if (m_sleepMode == Sleeps::elapse && duration != 1s) {
                // The fake clock moves by the full request while the real sleep is zero: a 15 s
                // request adds 15.0 to the clock and the task goes on at once.
                m_clock.advance(std::chrono::duration<double>(duration).count());
                return std::chrono::nanoseconds(0);
            }
            // A day outlasts any test, so a parked task goes on during a test just when something
            // cancels it.
            return std::chrono::nanoseconds(std::chrono::hours(24));
        };
        // Hands out the queued draws in order and 0 once the queue is empty. The remainder keeps
        // an answer below the bound: a queued 4 stays 4 with a bound of 5 but becomes 1 with a
        // bound of 3.
        dependencies.randomNumber = [this](int bound) {
            if (m_randomAnswers.empty()) {
                return 0;
            }
            const int answer = m_randomAnswers.front();
            m_randomAnswers.pop_front();
            return answer % bound;
        };
        dependencies.petViewFactory = makePlainPetView;
        m_runtime = std::make_unique<AppRuntime>(*m_defaults, std::move(dependencies));
    }

    // Starts the runtime; the cycle loop then parks after its first pass, so tests run cycles.
    void startRuntime()
    {
        makeRuntime();
        m_runtime->start();
        // Lets the tasks queued by start() reach their first sleep, so that a test begins from a
        // settled state.
        QCoreApplication::processEvents();
    }

    // Jumps the clock in one step and then runs a single cycle. passMinutes(300) is therefore one
    // pass that sees 300 minutes gone, not 300 passes, and a test that needs to see the minute
    // before an event makes two calls.
    void passMinutes(double minutes)
    {
        m_clock.advance(minutes * kMinute);
        m_runtime->runCycle();
    }

    // Gives leftover tasks a few real milliseconds of event loop. It serves checks that something
    // does not happen, where there is no condition to wait for.
    void settle() { QTest::qWait(5); }

    // Empty when there is no frame to report, so a test that dereferences it needs a pet window to
    // exist.
    [[nodiscard]] std::optional<QRectF> frame() const { return m_runtime->petWindowController().windowFrame(); }

    // Consulted for each new sleep. Switching it does not wake a task that is already parked.
    Sleeps m_sleepMode = Sleeps::park;
    std::vector<std::chrono::nanoseconds> m_sleeps;
    std::deque<int> m_randomAnswers;
};

} // namespace

TEST_F(AppRuntimeTest, ConstructionStartsNothing)
{
    store(QStringLiteral("systemNotificationsEnabled"), true);
    makeRuntime();
    EXPECT_CALL(*m_client, requestAuthorization()).Times(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_runtime->isRunning());
    EXPECT_EQ(m_runtime->petWindowController().window(), nullptr);
    // The status already reads as requesting because the stored setting is on, although the client
    // has not been asked.
    EXPECT_EQ(m_runtime->notificationPermissionStatus(), NotificationPermissionStatus::requesting);
    EXPECT_EQ(m_runtime->selectedPetAsset(), PetAsset::builtin());
}

// Guards against a second start() that rebuilds the window, asks for permission again, restarts
// the intervals or adds another cycle loop.
TEST_F(AppRuntimeTest, SecondStartChangesNothing)
{
    store(QStringLiteral("reminderIntervalMinutes"), 45);
    store(QStringLiteral("systemNotificationsEnabled"), true);
    makeRuntime();
    EXPECT_CALL(*m_client, requestAuthorization())
        .Times(1)
        .WillOnce(Return(NotificationClientProtocol::answeredAuthorization(true)));
    m_runtime->start();
    QCoreApplication::processEvents();
    // A QPointer turns null when its window is deleted, so the later comparison fails even if a
    // new window were placed at the same address.
    const QPointer<PetWindow> window = m_runtime->petWindowController().window();
    ASSERT_NE(window, nullptr);
    // The clock moves without a cycle, so the second start() falls 30 minutes into the 45. The 15
    // minutes added later complete the interval; had it been restarted, they would be far too few.
    m_clock.advance(30 * kMinute);
    m_runtime->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_runtime->petWindowController().window(), window.data());
    EXPECT_EQ(m_runtime->notificationPermissionStatus(), NotificationPermissionStatus::enabled);
    // The rest scheduler still counts from the first start.
    passMinutes(15);
    EXPECT_EQ(reminder(), ReminderKind::rest);
    // One cycle loop: it ran once per start() that really started and then parked.
    EXPECT_EQ(std::count(m_sleeps.begin(), m_sleeps.end(), std::chrono::nanoseconds(1s)), 1);
}

TEST_F(AppRuntimeTest, ReminderFiredInACycleIsShownInThatCycle)
{
    // Shorter than the half hour after which an untouched pet falls asleep.
    store(QStringLiteral("reminderIntervalMinutes"), 20);
    // Without the overlay, what is left to check is the reminder itself: state, kind and text.
    store(QStringLiteral("restBlockingEnabled"), false);
    startRuntime();
    passMinutes(20);
    EXPECT_EQ(state(), PetState::reminding);
    EXPECT_EQ(reminder(), ReminderKind::rest);
    EXPECT_EQ(m_runtime->stateMachine().bubbleText(), QStringLiteral("休息一下吧"));
}

TEST_F(AppRuntimeTest, RestAndWaterDueTogetherFireOneAtATime)
{
    store(QStringLiteral("reminderIntervalMinutes"), 45);
    store(QStringLiteral("waterIntervalMinutes"), 45);
    store(QStringLiteral("restBlockingEnabled"), false);
    startRuntime();
    passMinutes(45);
    EXPECT_EQ(reminder(), ReminderKind::rest);
    // Nothing advances while the rest reminder is open, however long it stays.
    passMinutes(300);
    EXPECT_EQ(reminder(), ReminderKind::rest);
    m_runtime->dismissActiveReminder();
    EXPECT_EQ(state(), PetState::idle);
    // No time is added here. Water has been due since minute 45 and the dismissal restarted the
    // rest interval, so a bare cycle brings up the water reminder.
    m_runtime->runCycle();
    EXPECT_EQ(reminder(), ReminderKind::water);
    EXPECT_EQ(m_runtime->stateMachine().bubbleText(), QStringLiteral("喝点水吧"));
}

TEST_F(AppRuntimeTest, RestDueDuringAWaterReminderFiresAfterItsDismissal)
{
    store(QStringLiteral("reminderIntervalMinutes"), 60);
    store(QStringLiteral("waterIntervalMinutes"), 30);
    store(QStringLiteral("restBlockingEnabled"), false);
    startRuntime();
    passMinutes(30);
    EXPECT_EQ(reminder(), ReminderKind::water);
    // This brings the clock to minute 70, ten minutes past the end of the rest interval, yet the
    // open water reminder is not replaced. The rest reminder has to wait for the dismissal and
    // then appears in the next cycle without further time.
    passMinutes(40);
    EXPECT_EQ(reminder(), ReminderKind::water);
    m_runtime->dismissActiveReminder();
    m_runtime->runCycle();
    EXPECT_EQ(reminder(), ReminderKind::rest);
}

TEST_F(AppRuntimeTest, RestReminderPresentsTheOverlayAndNotifiesOnce)
{
    store(QStringLiteral("systemNotificationsEnabled"), true);
    store(QStringLiteral("restBlockingScalePercent"), 50);
    startRuntime();
    // Taken before the reminder fires, as the size that the enlarged frame is measured against.
    const std::optional<QRectF> before = frame();
    ASSERT_TRUE(before.has_value());
    EXPECT_CALL(*m_client, sendRestReminder(::testing::_)).Times(1);
    passMinutes(45);
    EXPECT_TRUE(m_runtime->isRestBlockingOverlayActive());
    ASSERT_TRUE(m_runtime->displayState().petScaleOverride().has_value());
    EXPECT_GT(*m_runtime->displayState().petScaleOverride(), 1.0);
    EXPECT_GT(frame()->width(), before->width());
    // The reminder stays open: no further notice however many cycles pass.
    passMinutes(1);
    ::testing::Mock::VerifyAndClearExpectations(m_client);
}

// Follows one interval of 45 minutes that is cut short at minute 30 by a manual reminder, through
// the dismissal and up to the next regular reminder.
TEST_F(AppRuntimeTest, RestNowIsADueRestReminderWhoseDismissalRestartsTheInterval)
{
    store(QStringLiteral("reminderIntervalMinutes"), 45);
    // With water off, a reminder that shows up in this test can only be a rest reminder.
    store(QStringLiteral("waterRemindersEnabled"), false);
    store(QStringLiteral("systemNotificationsEnabled"), true);
    store(QStringLiteral("restBlockingScalePercent"), 50);
    startRuntime();
    passMinutes(30);
    ASSERT_EQ(reminder(), std::nullopt);

    EXPECT_CALL(*m_client, sendRestReminder(::testing::_)).Times(1);
    m_runtime->remindRestNow();
    EXPECT_EQ(reminder(), ReminderKind::rest);
    EXPECT_EQ(m_runtime->stateMachine().bubbleText(), QStringLiteral("休息一下吧"));
    EXPECT_TRUE(m_runtime->isRestBlockingOverlayActive());
    m_runtime->runCycle();
    EXPECT_EQ(state(), PetState::reminding);
    // The interval's own end passes while it is open: no second reminder, no second notice.
    passMinutes(20);
    EXPECT_EQ(reminder(), ReminderKind::rest);
    ::testing::Mock::VerifyAndClearExpectations(m_client);

    m_runtime->dismissActiveReminder();
    EXPECT_EQ(state(), PetState::idle);
    EXPECT_FALSE(m_runtime->isRestBlockingOverlayActive());
    // The dismissal came at minute 50, so the next reminder belongs at 95: nothing at 94, rest at
    // 95.
    passMinutes(44);
    EXPECT_EQ(reminder(), std::nullopt);
    passMinutes(1);
    EXPECT_EQ(reminder(), ReminderKind::rest) << "a full interval after the dismissal";
}

TEST_F(AppRuntimeTest, RestNowReplacesAWaterReminderAndLeavesAnOpenRestReminderAlone)
{
    // Two hours keep the regular rest reminder out of the whole test, which ends 60 minutes after
    // the start.
    store(QStringLiteral("reminderIntervalMinutes"), 120);
    store(QStringLiteral("waterIntervalMinutes"), 30);
    store(QStringLiteral("systemNotificationsEnabled"), true);
    store(QStringLiteral("restBlockingEnabled"), false);
    startRuntime();
    passMinutes(30);
    ASSERT_EQ(reminder(), ReminderKind::water);

    // One notice covers both calls below: the first replaces the water reminder and notifies, the
    // second finds a rest reminder open and sends nothing.
    EXPECT_CALL(*m_client, sendRestReminder(::testing::_)).Times(1);
    m_runtime->remindRestNow();
    EXPECT_EQ(reminder(), ReminderKind::rest);
    m_runtime->remindRestNow();
    EXPECT_EQ(reminder(), ReminderKind::rest);
    ::testing::Mock::VerifyAndClearExpectations(m_client);

    // The water reminder that made way counts its interval again, rather than waiting forever.
    m_runtime->dismissActiveReminder();
    passMinutes(29);
    EXPECT_EQ(reminder(), std::nullopt);
    passMinutes(1);
    EXPECT_EQ(reminder(), ReminderKind::water);
}

TEST_F(AppRuntimeTest, RestNowWithRestRemindersOffShowsOneAndSchedulesNone)
{
    store(QStringLiteral("restRemindersEnabled"), false);
    store(QStringLiteral("restBlockingEnabled"), false);
    store(QStringLiteral("waterRemindersEnabled"), false);
    startRuntime();
    m_runtime->remindRestNow();
    EXPECT_EQ(reminder(), ReminderKind::rest);
    m_runtime->dismissActiveReminder();
    // Ten hours in one jump would be enough for any interval that the dismissal had started by
    // mistake.
    passMinutes(600);
    EXPECT_EQ(reminder(), std::nullopt);
}

TEST_F(AppRuntimeTest, OverlayEndsWhenItsTimeIsUpAndTheReminderStays)
{
    startRuntime();
    const std::optional<QRectF> before = frame();
    // Switched after the start and before the reminder, so that the sleep of the overlay task
    // elapses on the fake clock instead of parking.
    m_sleepMode = Sleeps::elapse;
    const double firedAt = m_clock.now() + 45 * kMinute;
    passMinutes(45);
    ASSERT_TRUE(m_runtime->isRestBlockingOverlayActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_runtime->isRestBlockingOverlayActive(); }, 2000));
    // The overlay's one sleep of 15 s is all that moved the clock after the reminder fired. A
    // second sleep, or a different length, would show up in this difference.
    EXPECT_DOUBLE_EQ(m_clock.now() - firedAt, 15.0);
    EXPECT_EQ(m_runtime->displayState().petScaleOverride(), std::nullopt);
    // The whole frame is compared, so the pet has to return to its old position as well as its old
    // size.
    EXPECT_EQ(frame(), before);
    EXPECT_EQ(reminder(), ReminderKind::rest);
}

// A new scale must not disturb the frame of a running overlay, and the overlay's end must not
// bring back the size that was saved when it began.
TEST_F(AppRuntimeTest, PetScaleChangedDuringTheOverlayTakesEffectWhenItEnds)
{
    store(QStringLiteral("petScale"), 2.0);
    startRuntime();
    const QRectF before = *frame();
    ASSERT_EQ(before.size(), QSizeF(352, 400));
    m_sleepMode = Sleeps::elapse;
    passMinutes(45);
    ASSERT_TRUE(m_runtime->isRestBlockingOverlayActive());
    const QRectF overlay = *frame();

    m_runtime->updatePetScale(1.0);
    EXPECT_EQ(frame(), overlay) << "the overlay keeps its frame while it is up";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_runtime->isRestBlockingOverlayActive(); }, 2000));
    // Where the pet stood, at the size of the scale chosen meanwhile.
    EXPECT_EQ(frame(), QRectF(before.topLeft(), QSizeF(176, 224)));
    EXPECT_EQ(m_runtime->displayState().effectivePetScale(m_runtime->settings().preferences().petScale()), 1.0);
}

// Three user actions must each end the overlay inside the call itself, before the event loop gets
// a turn.
TEST_F(AppRuntimeTest, OverlayEndsAtOnceInEachOtherWay)
{
    const std::vector<std::pair<const char *, std::function<void(AppRuntime &)>>> endings = {
        {"dismissal", [](AppRuntime &runtime) { runtime.dismissActiveReminder(); }},
        {"rest blocking off", [](AppRuntime &runtime) { runtime.updateRestBlockingEnabled(false); }},
        {"rest reminders off", [](AppRuntime &runtime) { runtime.updateRestRemindersEnabled(false); }},
    };
    for (const auto &[name, end] : endings) {
        SCOPED_TRACE(name);
        m_runtime.reset();
        // The defaults outlive each runtime, and two of the endings store a setting as off.
        // Without removing those values, the next round would start with its overlay or its
        // reminder disabled.
        m_defaults->removeObjectForKey(QStringLiteral("settings.restBlockingEnabled"));
        m_defaults->removeObjectForKey(QStringLiteral("settings.restRemindersEnabled"));
        startRuntime();
        const std::optional<QRectF> before = frame();
        passMinutes(45);
        ASSERT_TRUE(m_runtime->isRestBlockingOverlayActive());
        end(*m_runtime);
        EXPECT_FALSE(m_runtime->isRestBlockingOverlayActive());
        EXPECT_EQ(m_runtime->displayState().petScaleOverride(), std::nullopt);
        EXPECT_EQ(frame(), before);
        // The overlay's task may still wake after the early end. The second comparison shows that
        // it does not move or resize the window again.
        settle();
        EXPECT_EQ(frame(), before);
    }
}

// Unlike a dismissal, stop() does not clear the overlay by itself. It closes the window at once,
// and the flag and the scale override go when the cancelled task gets its turn.
TEST_F(AppRuntimeTest, StopEndsTheOverlayWhenItsTaskWakes)
{
    startRuntime();
    passMinutes(45);
    ASSERT_TRUE(m_runtime->isRestBlockingOverlayActive());
    m_runtime->stop();
    EXPECT_EQ(m_runtime->petWindowController().window(), nullptr);
    EXPECT_TRUE(m_runtime->isRestBlockingOverlayActive()) << "the woken task ends it afterwards";
    // The sleep is parked for a day, so the overlay can end within these two seconds just because
    // stop() woke its task.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_runtime->isRestBlockingOverlayActive(); }, 2000));
    EXPECT_EQ(m_runtime->displayState().petScaleOverride(), std::nullopt);
    // No cycle drives the schedulers any more.
    EXPECT_FALSE(m_runtime->isRunning());
}

TEST_F(AppRuntimeTest, OverlayWithoutAWindowStillHoldsBackAutomaticActions)
{
    store(QStringLiteral("showPetOnLaunch"), false);
    startRuntime();
    passMinutes(45);
    EXPECT_TRUE(m_runtime->isRestBlockingOverlayActive());
    // With no window to enlarge the override is 1.0, which still differs from the empty value left
    // once an overlay has ended.
    EXPECT_EQ(m_runtime->displayState().petScaleOverride(), 1.0);
}

TEST_F(AppRuntimeTest, WaterReminderNeitherEnlargesNorNotifies)
{
    store(QStringLiteral("systemNotificationsEnabled"), true);
    // With rest reminders off, a notice or an enlarged frame could come from nothing but the water
    // reminder.
    store(QStringLiteral("restRemindersEnabled"), false);
    store(QStringLiteral("waterIntervalMinutes"), 10);
    startRuntime();
    const std::optional<QRectF> before = frame();
    EXPECT_CALL(*m_client, sendRestReminder(::testing::_)).Times(0);
    passMinutes(10);
    EXPECT_EQ(reminder(), ReminderKind::water);
    EXPECT_FALSE(m_runtime->isRestBlockingOverlayActive());
    EXPECT_EQ(frame(), before);
}

TEST_F(AppRuntimeTest, DraggingDuringAReminderDismissesIt)
{
    store(QStringLiteral("reminderIntervalMinutes"), 20);
    store(QStringLiteral("restBlockingEnabled"), false);
    startRuntime();
    passMinutes(20);
    ASSERT_EQ(state(), PetState::reminding);
    m_runtime->handlePetWindowMoved(PetMovementDirection::left);
    EXPECT_EQ(state(), PetState::idle);
    EXPECT_EQ(reminder(), std::nullopt);
    // The next rest reminder counts a full interval from the dismissal.
    passMinutes(19);
    EXPECT_EQ(reminder(), std::nullopt);
    passMinutes(1);
    EXPECT_EQ(reminder(), ReminderKind::rest);
}

TEST_F(AppRuntimeTest, TapsFollowTheStateAndTheMode)
{
    startRuntime();
    // Draw 1 selects the jump. The queue is empty after that, so later draws return 0.
    m_randomAnswers = {1};
    m_runtime->handlePetTap();
    EXPECT_EQ(state(), PetState::jumping);
    // Transient animations such as the jump end in a cycle, so this pass brings the pet back to
    // idle before the next tap.
    m_runtime->runCycle();
    EXPECT_EQ(state(), PetState::idle);

    // Set on the store directly instead of through an update method of the runtime, so the next
    // tap has to go by the stored value.
    m_runtime->settings().updateLowerDistractionMode(true);
    m_runtime->handlePetTap();
    EXPECT_EQ(state(), PetState::automaticBlink);
    m_runtime->runCycle();

    // Asleep, a tap wakes the pet even in lower-distraction mode.
    passMinutes(31);
    ASSERT_EQ(state(), PetState::sleeping);
    m_runtime->handlePetTap();
    EXPECT_EQ(state(), PetState::waking);
}

TEST_F(AppRuntimeTest, AutomaticActionsFollowTheDrawAndTheSettings)
{
    // One row per outcome: two settings and a queued draw go in, the first state visited and the
    // horizontal distance moved come out. Draw 4 is used three times to show that the settings
    // change what the same draw leads to.
    struct Case
    {
        const char *name;
        bool lowerDistraction;
        bool running;
        int draw;
        PetState expected;
        double moved;
    };
    const Case cases[] = {
        {"review", false, false, 0, PetState::reviewing, 0},
        {"run in place", false, false, 4, PetState::running, 0},
        {"run across", false, true, 4, PetState::automaticRunningRight, 14},
        {"lower distraction", true, true, 4, PetState::automaticBlink, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old runtime is gone before the next row's settings are stored, so each row starts
        // afresh with them.
        m_runtime.reset();
        store(QStringLiteral("automaticActionIntervalMinutes"), 5);
        store(QStringLiteral("automaticRunningEnabled"), c.running);
        store(QStringLiteral("automaticRunDirectionMode"), QStringLiteral("right"));
        store(QStringLiteral("lowerDistractionMode"), c.lowerDistraction);
        // Both reminders are off so that neither can interrupt the five minute interval or add
        // states to the recorded list.
        store(QStringLiteral("restRemindersEnabled"), false);
        store(QStringLiteral("waterRemindersEnabled"), false);
        startRuntime();
        m_runtime->petWindowController().resetPosition(1.0);
        // Makes room on the right for the run across, since a move is cut short at the edge of the
        // screen.
        m_runtime->petWindowController().moveHorizontally(-200);
        const double startX = frame()->x();
        std::vector<PetState> visited;
        // An action begins and ends within one cycle, so looking at the state afterwards would
        // show idle. Recording each change is what makes the action visible.
        QObject::connect(&m_runtime->stateMachine(), &PetStateMachine::stateChanged, m_runtime.get(),
            [&] { visited.push_back(state()); });
        m_randomAnswers = {c.draw};
        passMinutes(4);
        EXPECT_TRUE(visited.empty());
        passMinutes(1);
        ASSERT_FALSE(visited.empty());
        EXPECT_EQ(visited.front(), c.expected);
        // The cycle ended the transient animation in the same pass and re-armed the scheduler.
        EXPECT_EQ(state(), PetState::idle);
        EXPECT_FALSE(m_runtime->automaticActionScheduler().isActive());
        // The run moves the window from a task, which takes one step of 14 and then parks. That is
        // why the distance is a single step although the state is already idle again.
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(frame()->x() - startX, c.moved);
        passMinutes(4);
        // The two entries are the action and the return to idle. Four minutes into the new five
        // minute interval there must be no third.
        EXPECT_EQ(visited.size(), 2u) << "next action a full interval later";
    }
}

TEST_F(AppRuntimeTest, AutomaticRunTakesSixStepsAndStopsAtTheEdge)
{
    store(QStringLiteral("automaticRunningEnabled"), true);
    store(QStringLiteral("automaticRunDirectionMode"), QStringLiteral("left"));
    startRuntime();
    // Far more than any screen is wide, so the window ends up against the left edge and its
    // position there can be read.
    m_runtime->petWindowController().moveHorizontally(-100000);
    const double leftEdge = frame()->x();
    m_runtime->petWindowController().moveHorizontally(30);
    m_sleepMode = Sleeps::elapse;
    // Choosing a direction while running is enabled starts a run at once, so the test needs no
    // automatic action interval.
    m_runtime->updateAutomaticRunDirectionMode(AutomaticRunDirectionMode::left);
    EXPECT_EQ(state(), PetState::automaticRunningLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame()->x() == leftEdge; }, 2000));
    // The wait above ends as soon as the edge is reached, which can be before the last step, so
    // the rest of the run gets time to finish.
    settle();
    EXPECT_EQ(frame()->x(), leftEdge);
    // With steps of 14, as in the runs to the right, the 30 are used up in the third step: 16
    // left, then 2, then the edge. The run still goes through all six of its 120 ms sleeps instead
    // of ending early.
    EXPECT_EQ(std::count(m_sleeps.begin(), m_sleeps.end(), std::chrono::nanoseconds(120ms)), 6);
}

TEST_F(AppRuntimeTest, ReminderStopsARunningPet)
{
    store(QStringLiteral("automaticRunningEnabled"), true);
    store(QStringLiteral("automaticRunDirectionMode"), QStringLiteral("right"));
    store(QStringLiteral("waterIntervalMinutes"), 10);
    store(QStringLiteral("restRemindersEnabled"), false);
    startRuntime();
    // Starting from the left edge leaves the width of the screen for the run to the right, so a
    // pet that stands still was stopped by the reminder and not by an edge.
    m_runtime->petWindowController().moveHorizontally(-100000);
    const double startX = frame()->x();
    m_runtime->updateAutomaticRunDirectionMode(AutomaticRunDirectionMode::right);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(frame()->x() - startX, 14.0);
    // Ends the running state, while the run's task is still parked after its first step.
    m_runtime->runCycle();
    passMinutes(10);
    EXPECT_EQ(reminder(), ReminderKind::water);
    // If the run survived the reminder, its further sleeps would now elapse at once and the window
    // would move while settling.
    m_sleepMode = Sleeps::elapse;
    settle();
    EXPECT_DOUBLE_EQ(frame()->x() - startX, 14.0);
}

// Switching a feature on gives the user an immediate sign of it, unless actions are off or the pet
// is asleep.
TEST_F(AppRuntimeTest, FeedbackAfterSettingsChanges)
{
    startRuntime();
    std::vector<PetState> visited;
    QObject::connect(&m_runtime->stateMachine(), &PetStateMachine::stateChanged, m_runtime.get(),
        [&] { visited.push_back(state()); });

    // Running switched on while actions are off: stored only.
    m_runtime->updateAutomaticActionsEnabled(false);
    // Drops whatever switching actions off may have caused, so that the next check covers the
    // running switch alone.
    visited.clear();
    m_runtime->updateAutomaticRunningEnabled(true);
    EXPECT_TRUE(visited.empty());
    EXPECT_TRUE(m_runtime->settings().preferences().automaticRunningEnabled());

    // Actions switched on: an expressive action at once.
    m_randomAnswers = {2};
    m_runtime->updateAutomaticActionsEnabled(true);
    // Draw 2 selects this action. There is one entry because no cycle has run yet to end the
    // animation.
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited.back(), PetState::failed);
    m_runtime->runCycle();

    // Asleep: nothing plays.
    passMinutes(31);
    ASSERT_EQ(state(), PetState::sleeping);
    visited.clear();
    m_runtime->updateAutomaticActionsEnabled(true);
    EXPECT_TRUE(visited.empty());
}

TEST_F(AppRuntimeTest, SettingsHandlersStoreFirstAndApplyTheStoredValue)
{
    store(QStringLiteral("waterRemindersEnabled"), false);
    startRuntime();
    // The value is limited to 240 before it is stored, and the scheduler has to use the limited
    // value: silence at minute 239 and a reminder at 240, where 500 would still be silent.
    m_runtime->updateReminderInterval(500);
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("settings.reminderIntervalMinutes")), 240);
    passMinutes(239);
    EXPECT_EQ(reminder(), std::nullopt);
    passMinutes(1);
    EXPECT_EQ(reminder(), ReminderKind::rest);
    m_runtime->dismissActiveReminder();

    // Changed while rest reminders are off: stored only; on again counts from that moment.
    m_runtime->updateRestRemindersEnabled(false);
    m_runtime->updateReminderInterval(10);
    passMinutes(30);
    EXPECT_EQ(reminder(), std::nullopt);
    // 30 minutes have gone by since the interval became 10, so counting from that change would
    // fire in the next cycle. Counting from this call gives nothing after 9 minutes and a reminder
    // after 10.
    m_runtime->updateRestRemindersEnabled(true);
    passMinutes(9);
    EXPECT_EQ(reminder(), std::nullopt);
    passMinutes(1);
    EXPECT_EQ(reminder(), ReminderKind::rest);

    // Water off leaves a rest reminder alone.
    m_runtime->updateWaterRemindersEnabled(true);
    m_runtime->updateWaterRemindersEnabled(false);
    EXPECT_EQ(reminder(), ReminderKind::rest);

    m_runtime->updatePetScale(2.0);
    EXPECT_DOUBLE_EQ(m_defaults->doubleForKey(QStringLiteral("settings.petScale")), 2.0);
    // 9.0 is above the upper limit and is stored as 3.0.
    m_runtime->updatePetScale(9.0);
    EXPECT_DOUBLE_EQ(m_runtime->settings().preferences().petScale(), 3.0);
}

TEST_F(AppRuntimeTest, OverlayScaleChangeEnlargesAgainButKeepsTheEnd)
{
    startRuntime();
    passMinutes(45);
    const QRectF first = *frame();
    m_runtime->updateRestBlockingScale(80);
    EXPECT_GT(frame()->width(), first.width());
    EXPECT_TRUE(m_runtime->isRestBlockingOverlayActive());
    QCoreApplication::processEvents();
    // The overlay asks for its 15 s sleep once, when its task starts. A second request would mean
    // that the scale change had begun a new countdown and prolonged the overlay.
    const std::size_t overlaySleeps = std::count(m_sleeps.begin(), m_sleeps.end(), std::chrono::nanoseconds(15s));
    EXPECT_EQ(overlaySleeps, 1u) << "the overlay keeps the end set when it was shown";
}

TEST_F(AppRuntimeTest, LanguageOrPetChangeRebuildsOnlyAVisibleWindow)
{
    addPetPackage(QStringLiteral("mochi"), QStringLiteral("mochi"), plainSheet());
    startRuntime();
    ASSERT_TRUE(waitForPetCatalog());
    QPointer<PetWindow> window = m_runtime->petWindowController().window();
    ASSERT_NE(window, nullptr);
    window->show();
    m_runtime->updateLanguage(AppLanguage::chinese);
    QCoreApplication::processEvents();
    EXPECT_NE(m_runtime->petWindowController().window(), nullptr);
    // A replaced window may be deleted already or still be waiting for deletion, so either a null
    // pointer or a different window counts as rebuilt.
    EXPECT_TRUE(window.isNull() || window != m_runtime->petWindowController().window());

    m_runtime->hidePet();
    // Fetched again because the language change replaced the window that the pointer was
    // following.
    window = m_runtime->petWindowController().window();
    QSignalSpy selected(m_runtime.get(), &AppRuntime::selectedPetAssetChanged);
    m_runtime->updateSelectedPet(QStringLiteral("mochi"));
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(m_runtime->selectedPetAsset().id, QStringLiteral("mochi"));
    EXPECT_EQ(m_runtime->petWindowController().window(), window.data()) << "a hidden window is left alone";
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("settings.selectedPetID")), QStringLiteral("mochi"));
}

TEST_F(AppRuntimeTest, CatalogRefreshReplacesAVanishedPet)
{
    addPetPackage(QStringLiteral("mochi"), QStringLiteral("mochi"), plainSheet());
    store(QStringLiteral("selectedPetID"), QStringLiteral("mochi"));
    startRuntime();
    // The package's pet must be selected, and listed next to the built-in one, without a separate
    // wait for the catalog.
    ASSERT_EQ(m_runtime->selectedPetAsset().id, QStringLiteral("mochi"));
    ASSERT_EQ(m_runtime->availablePets().size(), 2);
    QSignalSpy pets(m_runtime.get(), &AppRuntime::availablePetsChanged);
    m_runtime->refreshPetCatalog();
    ASSERT_TRUE(waitForPetCatalog());
    EXPECT_EQ(pets.count(), 0) << "an equal list is not announced";

    QDir(QDir(petsDirectory()).filePath(QStringLiteral("mochi"))).removeRecursively();
    // Remembered before the refresh, so that a replaced window can be told apart from one that was
    // kept.
    const QPointer<PetWindow> window = m_runtime->petWindowController().window();
    m_runtime->refreshPetCatalog();
    ASSERT_TRUE(waitForPetCatalog());
    EXPECT_EQ(pets.count(), 1);
    EXPECT_EQ(m_runtime->availablePets().size(), 1);
    EXPECT_TRUE(m_runtime->selectedPetAsset().isBuiltin());
    // The fallback is stored as well as applied, so the id of the missing pet does not stay in the
    // settings.
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("settings.selectedPetID")), PetAsset::builtinID());
    EXPECT_TRUE(window.isNull() || window != m_runtime->petWindowController().window())
        << "a visible window is rebuilt";
}

TEST_F(AppRuntimeTest, PermissionAnswersSetTheStatus)
{
    struct Case
    {
        const char *name;
        // A function rather than a finished future, so the answer is produced when the client is
        // asked.
        std::function<QFuture<bool>()> answer;
        NotificationPermissionStatus expected;
        bool settingAfter;
    };
    const Case cases[] = {
        {"granted", [] { return NotificationClientProtocol::answeredAuthorization(true); },
            NotificationPermissionStatus::enabled, true},
        {"refused", [] { return NotificationClientProtocol::answeredAuthorization(false); },
            NotificationPermissionStatus::denied, false},
        {"error", [] { return NotificationClientProtocol::failedAuthorization(QStringLiteral("no service")); },
            NotificationPermissionStatus::failed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_runtime.reset();
        // Stored anew for each row, because a refusal or an error leaves the setting switched off.
        store(QStringLiteral("systemNotificationsEnabled"), true);
        makeRuntime();
        EXPECT_CALL(*m_client, requestAuthorization()).WillOnce(c.answer);
        m_runtime->start();
        // The answer is taken in by the event loop, so the status cannot have changed yet when
        // start() returns.
        EXPECT_EQ(m_runtime->notificationPermissionStatus(), NotificationPermissionStatus::requesting);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_runtime->notificationPermissionStatus() != NotificationPermissionStatus::requesting; },
            2000));
        EXPECT_EQ(m_runtime->notificationPermissionStatus(), c.expected);
        EXPECT_EQ(m_runtime->settings().preferences().systemNotificationsEnabled(), c.settingAfter);
    }
}

// The two expected requests are the first start() and the switch back on. The restart at the end
// must not add a third.
TEST_F(AppRuntimeTest, SwitchingNotificationsOnAsksAgainAndOffAsksNothing)
{
    store(QStringLiteral("systemNotificationsEnabled"), true);
    makeRuntime();
    EXPECT_CALL(*m_client, requestAuthorization())
        .Times(2)
        .WillRepeatedly(Return(NotificationClientProtocol::answeredAuthorization(true)));
    m_runtime->start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_runtime->notificationPermissionStatus() == NotificationPermissionStatus::enabled; }, 2000));
    m_runtime->updateSystemNotificationsEnabled(false);
    EXPECT_EQ(m_runtime->notificationPermissionStatus(), NotificationPermissionStatus::off);
    m_runtime->updateSystemNotificationsEnabled(true);
    EXPECT_EQ(m_runtime->notificationPermissionStatus(), NotificationPermissionStatus::requesting);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_runtime->notificationPermissionStatus() == NotificationPermissionStatus::enabled; }, 2000));
    // A second start with the grant standing asks nothing.
    m_runtime->stop();
    m_runtime->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_runtime->notificationPermissionStatus(), NotificationPermissionStatus::enabled);
}

TEST_F(AppRuntimeTest, ShowAndHideKeepOneWindow)
{
    store(QStringLiteral("showPetOnLaunch"), false);
    startRuntime();
    // Hiding before a window exists must not create one.
    m_runtime->hidePet();
    EXPECT_EQ(m_runtime->petWindowController().window(), nullptr);
    m_runtime->showPet();
    const QPointer<PetWindow> window = m_runtime->petWindowController().window();
    ASSERT_NE(window, nullptr);
    m_runtime->showPet();
    EXPECT_EQ(m_runtime->petWindowController().window(), window.data());
    m_runtime->hidePet();
    // Hiding keeps the window object, which is why showing the pet afterwards brings back the same
    // one.
    EXPECT_FALSE(window->isVisible());
    m_runtime->showPet();
    EXPECT_EQ(m_runtime->petWindowController().window(), window.data());
    m_runtime->stop();
    EXPECT_EQ(m_runtime->petWindowController().window(), nullptr);
    // After stop() the old window is gone, so this call has to build a new one even though the
    // runtime has not been started again.
    m_runtime->showPet();
    EXPECT_NE(m_runtime->petWindowController().window(), nullptr);
}

TEST_F(AppRuntimeTest, TerminationNoticeStopsTheRuntime)
{
    startRuntime();
    ASSERT_TRUE(m_runtime->isRunning());
    NotificationCenter::defaultCenter().post(NotificationCenter::zizIveWillTerminate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_runtime->isRunning(); }, 2000));
    EXPECT_EQ(m_runtime->petWindowController().window(), nullptr);
    // The window's frame has to be in the defaults by the time the runtime has stopped and its
    // window is gone.
    EXPECT_TRUE(m_defaults->hasObjectForKey(QStringLiteral("window.pet.frame")));
}
