/*
 * Follows a reminder from the moment it opens through its bubble, its desktop notice and the
 * status given to the tray, until it is answered, put off or paused. Tests advance a fake clock
 * and run the runtime's cycle once a second; Qt events are handled only in settle(), so what a
 * cycle has just put up can be inspected before its time runs out. A mock notification client
 * records the notices sent and closed and hands the test the callback for their answers. The pet
 * view is the real one, so pressing its buttons goes the same way as in the program.
 */
#include "app/AppRuntime.h"

#include "app/desktop/ActivitySource.h"
#include "app/petview/BubbleView.h"
#include "app/petview/PetDisplayState.h"
#include "app/petview/PetView.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "tests/support/AppRuntimeFixture.h"
#include "tests/support/FakeActivitySource.h"
#include "tests/support/MockNotificationClient.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The open reminder as the running program keeps it: its bubble coming back, "Later", the pause
// and what the tray is told, on the runtime's own cycle with a fake clock and a real pet view.

using namespace std::chrono_literals;
using ::testing::_;
using Answer = NotificationClientProtocol::RestReminderAnswer;
using Length = ReminderPause::Length;

namespace {

// In seconds, like the fake clock.
constexpr double kMinute = 60.0;

class AppRuntimeReminderTest : public AppRuntimeFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AppRuntimeFixture::SetUp());
        m_desktop.clock = m_clock.callback();
        store(QStringLiteral("reminderIntervalMinutes"), 45);
        store(QStringLiteral("waterRemindersEnabled"), false);
        store(QStringLiteral("automaticActionsEnabled"), false);
        store(QStringLiteral("restBlockingEnabled"), false);
        store(QStringLiteral("bubbleDurationSeconds"), 6);
        // These tests never give the desktop any input. If idle time counted as a break, the user
        // would soon be away and the reminders would be held.
        store(QStringLiteral("countTimeAwayAsBreak"), false);
        // The button and bubble texts are compared in English, whatever the machine's own language
        // is.
        store(QStringLiteral("language"), QStringLiteral("en"));
    }

    void TearDown() override
    {
        // A pet window closed on a language change goes later; it must not outlive the runtime.
        settle();
        AppRuntimeFixture::TearDown();
    }

    // The mock's default actions are set before the runtime is built, so that its registration for
    // answers is already caught in m_answer. A test calls that to play a press on the notice.
    void startRuntime()
    {
        AppRuntime::Dependencies dependencies = clockedRuntimeDependencies();
        ON_CALL(*m_client, setOnRestReminderAnswer(_))
            .WillByDefault(
                [this](NotificationClientProtocol::AnswerCallback onAnswer) { m_answer = std::move(onAnswer); });
        // Keeps a copy of each notice, so the size of m_sent is the number of times one was
        // posted.
        ON_CALL(*m_client, sendRestReminder(_))
            .WillByDefault([this](const NotificationClientProtocol::RestReminder &sent) { m_sent.push_back(sent); });
        ON_CALL(*m_client, closeRestReminders()).WillByDefault([this] { ++m_closings; });
        dependencies.activitySource = std::make_unique<FakeActivitySource>(m_desktop);
        dependencies.petViewFactory = [this](AppRuntime &runtime) { return makePetView(runtime); };
        m_runtime = std::make_unique<AppRuntime>(*m_defaults, std::move(dependencies));
        m_startedAt = m_clock.now();
        m_runtime->start();
        settle();
    }

    // The real pet view, on the fake clock; a bubble's time runs out as soon as events are handled.
    QWidget *makePetView(AppRuntime &runtime)
    {
        PetView::Timing timing;
        timing.clock = m_clock.callback();
        // Notes how long the bubble asked to stay and ends the wait at once. A bubble is therefore
        // there after the cycle that shows it and gone after the next settle(), so tests look at
        // it in between.
        timing.bubbleSleep = [this](std::chrono::nanoseconds requested) {
            m_bubbleCountdowns.push_back(
                {m_clock.now() - m_startedAt, std::chrono::duration<double>(requested).count()});
            return std::chrono::nanoseconds(0);
        };
        // An hour of real time between frames, so no animation step falls into a test.
        timing.frameTimer = [](std::chrono::nanoseconds) { return std::chrono::nanoseconds(1h); };
        AppRuntime *owner = &runtime;
        auto *view = new PetView(
            runtime.settings(), runtime.stateMachine(), runtime.displayState(),
            [owner] { owner->dismissActiveReminder(); }, [owner] { owner->handlePetTap(); }, runtime.localizedStrings(),
            PetAsset::builtin(), timing);
        view->setOnSnoozeReminder([owner] { owner->snoozeActiveReminder(); });
        view->resize(176, 260);
        // A guarded pointer: it turns null when the view is deleted, and it is set again when the
        // runtime builds a new one.
        m_view = view;
        return view;
    }

    // Handling one event may queue another, such as the end of a bubble's wait, so a single pass
    // might leave some behind.
    static void settle()
    {
        for (int pass = 0; pass < 5; ++pass) {
            QCoreApplication::processEvents();
        }
    }

    // One cycle a second until `at` seconds after the start.
    void runUntil(double at)
    {
        // Handles no Qt events itself, which leaves a bubble from the last cycle in place for the
        // test to read.
        while (m_clock.now() - m_startedAt < at) {
            m_clock.advance(1.0);
            m_runtime->runCycle();
        }
    }

    [[nodiscard]] double sinceStart() const { return m_clock.now() - m_startedAt; }

    // The first moment, counting on second by second until `limit`, at which a reminder is open.
    [[nodiscard]] std::optional<double> reminderOpensBy(double limit)
    {
        // Advances before it looks, so a reminder that is due at the moment of the call is
        // reported one second after it.
        while (sinceStart() < limit) {
            m_clock.advance(1.0);
            m_runtime->runCycle();
            if (reminder()) {
                return sinceStart();
            }
        }
        return std::nullopt;
    }

    // One showing of a bubble: when it began, in seconds since the start, and how many seconds it
    // asked to stay.
    struct Countdown
    {
        double startedAt;
        double seconds;
    };

    FakeActivitySource::State m_desktop;
    double m_startedAt = 0.0;
    NotificationClientProtocol::AnswerCallback m_answer;
    std::vector<NotificationClientProtocol::RestReminder> m_sent;
    int m_closings = 0;
    std::vector<Countdown> m_bubbleCountdowns;
    QPointer<PetView> m_view;
};

} // namespace

// The reminder opens at 20:00 and its bubble goes when its time is up. It then has to be back at
// 21:00, 22:00 and 23:00, and not a second earlier.
TEST_F(AppRuntimeReminderTest, AnUnansweredRestBubbleComesBackEveryMinuteWithBothButtons)
{
    store(QStringLiteral("reminderIntervalMinutes"), 20);
    startRuntime();
    ASSERT_NE(m_view, nullptr);
    runUntil(20 * kMinute);
    ASSERT_EQ(state(), PetState::reminding);
    settle();
    EXPECT_FALSE(m_view->isBubbleVisible()) << "the bubble's time ran out";

    // Drops the first showing, so that the three counted below are the returns alone.
    m_bubbleCountdowns.clear();
    const double openedAt = sinceStart();
    for (const double minute : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(minute);
        runUntil(openedAt + minute * kMinute - 1);
        settle();
        EXPECT_EQ(m_view->shownBubble(), nullptr) << "back too early";
        runUntil(openedAt + minute * kMinute);
        BubbleView *bubble = m_view->shownBubble();
        ASSERT_NE(bubble, nullptr) << "the bubble did not come back";
        EXPECT_EQ(bubble->text(), QStringLiteral("Time for a break"));
        EXPECT_EQ(bubble->buttonTitle(), QStringLiteral("I'm back!"));
        EXPECT_EQ(bubble->snoozeButtonTitle(), QStringLiteral("Later"));
        // Ends this showing, so that the next check for no bubble starts from an empty view.
        settle();
    }
    ASSERT_EQ(m_bubbleCountdowns.size(), 3u);
    for (const Countdown &countdown : m_bubbleCountdowns) {
        EXPECT_EQ(countdown.seconds, 6.0) << "it shows for the bubble duration";
    }
    EXPECT_EQ(reminder(), ReminderKind::rest) << "the reminder stays open";

    // Once answered, nothing comes back.
    m_runtime->dismissActiveReminder();
    m_bubbleCountdowns.clear();
    // Five minutes cover several returns but stay well short of the next 20-minute interval, so a
    // countdown here could only come from the answered reminder.
    runUntil(sinceStart() + 5 * kMinute);
    EXPECT_TRUE(m_bubbleCountdowns.empty());
}

TEST_F(AppRuntimeReminderTest, APetAsleepWhenTheReminderComesWakesToShowIt)
{
    // Nobody touched the pet for 45 minutes: it sleeps when the reminder comes.
    startRuntime();
    runUntil(44 * kMinute);
    ASSERT_EQ(state(), PetState::sleeping);
    runUntil(45 * kMinute);
    EXPECT_EQ(reminder(), ReminderKind::rest);
    EXPECT_EQ(state(), PetState::reminding);
    // The state machine holds the Chinese text whatever the language; the view translates it when
    // it shows the bubble, as the English text below proves.
    EXPECT_EQ(m_runtime->stateMachine().bubbleText(), QStringLiteral("休息一下吧"));
    ASSERT_NE(m_view->shownBubble(), nullptr);
    EXPECT_EQ(m_view->shownBubble()->text(), QStringLiteral("Time for a break"));

    // Pressing "I'm back!" ends it.
    BubbleView *bubble = m_view->shownBubble();
    bubble->findChildren<QAbstractButton *>().value(0)->click();
    EXPECT_EQ(reminder(), std::nullopt);
}

// The reminder opens at 45:00 and is put off at 46:00, so it is back at 51:00. The interval begins
// again only with the answer at 52:00, which puts the next one at 97:00.
TEST_F(AppRuntimeReminderTest, LaterBringsTheReminderBackInFiveMinutesWithoutRestartingTheInterval)
{
    store(QStringLiteral("reminderIntervalMinutes"), 45);
    store(QStringLiteral("restBlockingEnabled"), true);
    store(QStringLiteral("systemNotificationsEnabled"), true);
    startRuntime();
    ASSERT_EQ(reminderOpensBy(50 * kMinute), 45 * kMinute);
    EXPECT_TRUE(m_runtime->isRestBlockingOverlayActive());
    runUntil(46 * kMinute);

    // "Later" on the bubble.
    ASSERT_NE(m_view->shownBubble(), nullptr);
    const QList<QAbstractButton *> buttons = m_view->shownBubble()->findChildren<QAbstractButton *>();
    ASSERT_EQ(buttons.size(), 2);
    // Compared as a difference, since notices may already have been closed before the button is
    // pressed.
    const int closingsBefore = m_closings;
    buttons.at(1)->click();
    EXPECT_EQ(reminder(), std::nullopt);
    EXPECT_EQ(state(), PetState::idle);
    EXPECT_FALSE(m_runtime->isRestBlockingOverlayActive());
    EXPECT_EQ(m_closings, closingsBefore + 1) << "the notice goes with the reminder";
    EXPECT_EQ(m_runtime->reminderStatus().restInMinutes, 5);

    EXPECT_EQ(reminderOpensBy(60 * kMinute), 51 * kMinute);
    EXPECT_EQ(m_sent.size(), 2u) << "the reminder that comes back is posted again";

    // The break taken at 52 minutes starts the interval; the snooze did not.
    runUntil(52 * kMinute);
    m_runtime->dismissActiveReminder();
    // Had the snooze at 46:00 started the interval, the reminder would come at 91:00.
    EXPECT_EQ(reminderOpensBy(120 * kMinute), 97 * kMinute);
}

// Rest opens at 10:00 and is put off to 15:00. Water opens at 12:00 and stays unanswered, and as
// one reminder is open at a time, the rest reminder has to wait beyond its moment.
TEST_F(AppRuntimeReminderTest, WaterRemindersGoOnWhileARestReminderIsPutOff)
{
    store(QStringLiteral("reminderIntervalMinutes"), 10);
    store(QStringLiteral("waterRemindersEnabled"), true);
    store(QStringLiteral("waterIntervalMinutes"), 12);
    startRuntime();
    ASSERT_EQ(reminderOpensBy(11 * kMinute), 10 * kMinute);
    m_runtime->snoozeActiveReminder();
    EXPECT_EQ(reminderOpensBy(20 * kMinute), 12 * kMinute);
    EXPECT_EQ(reminder(), ReminderKind::water);
    // The put-off rest reminder waits for the open water reminder, then comes.
    runUntil(17 * kMinute);
    EXPECT_EQ(reminder(), ReminderKind::water);
    m_runtime->dismissActiveReminder();
    // Water is answered at 17:00 and the overdue rest reminder takes its place in the very next
    // cycle.
    EXPECT_EQ(reminderOpensBy(18 * kMinute), 17 * kMinute + 1);
    EXPECT_EQ(reminder(), ReminderKind::rest);
}

TEST_F(AppRuntimeReminderTest, AnIntervalChangedWhileARestReminderIsPutOffDropsTheSnooze)
{
    store(QStringLiteral("reminderIntervalMinutes"), 10);
    startRuntime();
    ASSERT_EQ(reminderOpensBy(11 * kMinute), 10 * kMinute);
    m_runtime->snoozeActiveReminder();
    runUntil(11 * kMinute);
    // The snooze would have brought the reminder back at 15:00. The change at 11:00 starts a full
    // 20 minutes instead, which end at 31:00.
    m_runtime->updateReminderInterval(20);
    EXPECT_EQ(reminderOpensBy(40 * kMinute), 31 * kMinute) << "the new interval counts, not the snooze";
}

// Each answer is followed by the moment of the next reminder, which tells the two apart: "Later"
// at 10:00 gives 15:00, five minutes on, and "back" at 15:00 gives 25:00, a whole interval on.
TEST_F(AppRuntimeReminderTest, TheNoticesAnswersDoWhatTheBubblesButtonsDo)
{
    store(QStringLiteral("reminderIntervalMinutes"), 10);
    store(QStringLiteral("systemNotificationsEnabled"), true);
    startRuntime();
    ASSERT_TRUE(m_answer) << "the runtime listens for answers on its notices";
    ASSERT_EQ(reminderOpensBy(11 * kMinute), 10 * kMinute);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].title, QStringLiteral("Zorblin"));
    EXPECT_EQ(m_sent[0].body, QStringLiteral("Time for a break"));
    EXPECT_EQ(m_sent[0].backLabel, QStringLiteral("I'm back!"));
    EXPECT_EQ(m_sent[0].laterLabel, QStringLiteral("Later"));

    // Called directly, as the notification client would when the button on the notice is pressed.
    m_answer(Answer::later);
    EXPECT_EQ(reminder(), std::nullopt);
    EXPECT_EQ(reminderOpensBy(20 * kMinute), 15 * kMinute);

    const int closingsBefore = m_closings;
    m_answer(Answer::back);
    EXPECT_EQ(reminder(), std::nullopt);
    EXPECT_EQ(m_closings, closingsBefore + 1);
    EXPECT_EQ(reminderOpensBy(30 * kMinute), 25 * kMinute);

    // In Chinese the notice keeps its text exactly.
    m_runtime->dismissActiveReminder();
    m_runtime->updateLanguage(AppLanguage::chinese);
    ASSERT_EQ(reminderOpensBy(40 * kMinute), 35 * kMinute);
    // Posted at 10:00, 15:00, 25:00 and 35:00.
    ASSERT_EQ(m_sent.size(), 4u);
    EXPECT_EQ(m_sent.back().body, QStringLiteral("休息一下吧"));
    EXPECT_EQ(m_sent.back().backLabel, QStringLiteral("我回来啦！"));
    EXPECT_EQ(m_sent.back().laterLabel, QStringLiteral("稍后"));

    // An answer that arrives after its reminder ended changes nothing.
    m_runtime->dismissActiveReminder();
    m_answer(Answer::later);
    // Dismissed at 35:00, the interval ends at 45:00. If the late answer had counted as a snooze,
    // the reminder would already be back at 40:00.
    EXPECT_EQ(reminderOpensBy(45 * kMinute + 30), 45 * kMinute);
}

// A pause does not save what was left of the intervals: both are whole again when it ends. The
// first pass pauses from 0:00 to 30:00 and sees water at 37:00; the second pauses from there to
// 97:00 and sees water at 104:00.
TEST_F(AppRuntimeReminderTest, TimedPausesHoldEveryReminderAndTheIntervalsStartAgainAtTheResume)
{
    struct Case
    {
        const char *name;
        Length length;
        double minutes;
    };
    const Case cases[] = {{"half an hour", Length::thirtyMinutes, 30}, {"an hour", Length::oneHour, 60}};
    store(QStringLiteral("reminderIntervalMinutes"), 10);
    store(QStringLiteral("waterRemindersEnabled"), true);
    store(QStringLiteral("waterIntervalMinutes"), 7);
    startRuntime();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the water reminder that the pass before left open.
        m_runtime->dismissActiveReminder();
        const double pausedAt = sinceStart();
        m_runtime->pauseReminders(c.length);
        EXPECT_EQ(m_runtime->reminderStatus().pause, ReminderStatus::Pause::timed);
        // The limit is the moment the pause ends, so the last of these cycles already ends it and
        // the status below reads none.
        EXPECT_EQ(reminderOpensBy(pausedAt + c.minutes * kMinute), std::nullopt);
        EXPECT_EQ(m_runtime->reminderStatus().pause, ReminderStatus::Pause::none);
        EXPECT_EQ(m_runtime->reminderStatus().restInMinutes, 10);
        EXPECT_EQ(m_runtime->reminderStatus().waterInMinutes, 7);
        // The limit lies after water's seven minutes and before the ten of the rest reminder, so
        // only water can open.
        EXPECT_EQ(reminderOpensBy(pausedAt + (c.minutes + 8) * kMinute), pausedAt + (c.minutes + 7) * kMinute);
        EXPECT_EQ(reminder(), ReminderKind::water);
    }
}

// This pause has no end of its own: it holds for eight hours here and would hold on until it is
// resumed. It lives in the runtime alone, so the settings file stays the same byte for byte and
// the next start has no pause.
TEST_F(AppRuntimeReminderTest, APauseUntilRestartLastsUntilResumedAndIsNeverStored)
{
    store(QStringLiteral("reminderIntervalMinutes"), 10);
    startRuntime();
    ASSERT_EQ(reminderOpensBy(11 * kMinute), 10 * kMinute);
    QFile file(m_defaults->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read while the first reminder is open, before any pause, as the content to compare with
    // later.
    const QByteArray storedBefore = file.readAll();
    file.close();

    // Pausing closes the open reminder and its notice.
    const int closingsBefore = m_closings;
    m_runtime->pauseReminders(Length::untilRestart);
    EXPECT_EQ(reminder(), std::nullopt);
    EXPECT_EQ(m_closings, closingsBefore + 1);
    EXPECT_EQ(m_runtime->reminderStatus().pause, ReminderStatus::Pause::untilRestart);
    EXPECT_EQ(reminderOpensBy(sinceStart() + 8 * 60 * kMinute), std::nullopt);

    const double resumedAt = sinceStart();
    m_runtime->resumeReminders();
    EXPECT_EQ(reminderOpensBy(resumedAt + 11 * kMinute), resumedAt + 10 * kMinute);

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), storedBefore) << "a pause is never written down";
    file.close();
    // Paused once more, so that the runtime that goes away next has a pause that the new one could
    // wrongly take over.
    m_runtime->pauseReminders(Length::untilRestart);
    settle();
    // The old runtime has to be gone before the next is built on the same store.
    m_runtime.reset();
    startRuntime();
    EXPECT_EQ(m_runtime->reminderStatus().pause, ReminderStatus::Pause::none) << "a new start knows of no pause";
    EXPECT_EQ(reminderOpensBy(11 * kMinute), 10 * kMinute);
}

// The tray's figures are minutes rounded up. After 59 seconds 2641 seconds are left of the 45
// minutes, which still reads 45; after 60 seconds exactly 44 minutes are left, and the figure
// changes.
TEST_F(AppRuntimeReminderTest, TheTrayHearsOfTheStatusOnlyWhenItsMinuteFigureChanges)
{
    store(QStringLiteral("reminderIntervalMinutes"), 45);
    store(QStringLiteral("waterRemindersEnabled"), true);
    store(QStringLiteral("waterIntervalMinutes"), 30);
    startRuntime();
    EXPECT_EQ(m_runtime->reminderStatus().restInMinutes, 45);
    EXPECT_EQ(m_runtime->reminderStatus().waterInMinutes, 30);
    QSignalSpy changes(m_runtime.get(), &AppRuntime::reminderStatusChanged);
    runUntil(59);
    EXPECT_EQ(changes.count(), 0);
    runUntil(60);
    // The rest and water figures change in the same cycle and are told in one signal.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(m_runtime->reminderStatus().restInMinutes, 44);
    EXPECT_EQ(m_runtime->reminderStatus().waterInMinutes, 29);

    // An answer is told at once, not at the next cycle.
    runUntil(30 * kMinute);
    ASSERT_EQ(reminder(), ReminderKind::water);
    EXPECT_EQ(m_runtime->reminderStatus().openReminder, ReminderKind::water);
    // The minutes run so far have sent signals of their own, so the count starts again for the
    // answer alone.
    changes.clear();
    m_runtime->dismissActiveReminder();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(m_runtime->reminderStatus().openReminder, std::nullopt);
    // The answer has started water's interval over, and the status shows it without another cycle.
    EXPECT_EQ(m_runtime->reminderStatus().waterInMinutes, 30);
}
