/*
 * Checks that the pet's animation wakes only when its picture changes, and that the view repaints
 * no more than the change needs. Tests move a FakeClock by hand, while RecordingTimer sits between
 * the timeline and its real timer, noting each requested wait and answering with the delay to use.
 * Answers of one hour keep everything still; answers of zero let the event loop, pumped by
 * runUntil, walk through the frames at once. The view tests add recorded paint events to the same
 * set-up.
 */
#include "app/petview/PetAnimationTimeline.h"
#include "app/petview/PetView.h"

#include "app/petview/PetDisplayState.h"
#include "core/LocalizedStrings.h"
#include "core/PetEvent.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "tests/support/FakeClock.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Shown
{
    double at;
    QString frame;
    // Times are compared exactly. This works because the waits and their sums, such as 0.5 or 7.5
    // counted from a clock at zero, have exact binary values.
    bool operator==(const Shown &) const = default;
};

std::ostream &operator<<(std::ostream &stream, const Shown &shown)
{
    return stream << shown.frame.toStdString() << " at " << shown.at;
}

// Records every wait the timeline asks for; `firing` makes each wait pass at once on the fake
// clock, otherwise the timer stays armed far in the future.
class RecordingTimer
{
public:
    explicit RecordingTimer(FakeClock &clock, bool firing = false)
        : clock(clock)
        , firing(firing)
    { }

    FakeClock &clock;
    bool firing;
    std::vector<double> waits;

    // The callback keeps a pointer to this object, which has to stay in place and outlive it. It
    // reads firing on each call, so a test can switch between waits; a wait already answered keeps
    // its delay.
    PetAnimationTimeline::TimerTiming timing()
    {
        return [this](std::chrono::nanoseconds requested) {
            const double seconds = std::chrono::duration<double>(requested).count();
            waits.push_back(seconds);
            if (!firing) {
                return std::chrono::nanoseconds(1h);
            }
            // The clock moves when the wait is armed, not when it ends: a 0.5 s wait asked for at
            // 0.0 sets it to 0.5, and the zero delay then fires from the event loop with the clock
            // already right.
            clock.advance(seconds);
            return std::chrono::nanoseconds(0);
        };
    }
};

// Runs events until `done` holds, a bounded number of passes; nothing here waits for time.
template<typename Condition> void runUntil(Condition done)
{
    // The bound turns a condition that never holds into a failed expectation instead of a hang. A
    // condition that is always false uses all 1000 passes, which drains pending events.
    for (int pass = 0; pass < 1000 && !done(); ++pass) {
        QCoreApplication::processEvents();
    }
}

class PaintRecorder : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent *>(event)->region());
        }
        return false;
    }
    std::vector<QRegion> regions;
};

} // namespace

TEST(PetAnimationTimeline, ArmsItsTimerForTheMomentTheDrawnFrameChanges)
{
    struct Case
    {
        PetState state;
        bool lowerDistraction;
        const char *frame;
        double changeAfter;
    };
    const Case cases[] = {
        {PetState::idle, false, "idle-0", 0.5},
        {PetState::idle, true, "idle-0", 6.0},
        {PetState::sleeping, false, "sleep-0", 1.0},
        {PetState::reminding, true, "idle-0", 6.0},
        {PetState::automaticBlink, true, "idle-4", 0.25},
        {PetState::dragRunningLeft, false, "run-left-0", 0.25},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.frame + std::string(testCase.lowerDistraction ? " lower distraction" : ""));
        FakeClock clock;
        RecordingTimer timer(clock);
        PetAnimationTimeline timeline(testCase.state, testCase.lowerDistraction, clock.callback(), timer.timing());
        // Construction arms nothing; setActive asks for the first wait. The clock stands still
        // here, so that one wait is the whole distance to the change.
        EXPECT_EQ(timeline.nextFrameChangeAt(), std::nullopt);
        EXPECT_TRUE(timer.waits.empty());

        timeline.setActive(true);
        EXPECT_EQ(timeline.frameName(), QString::fromLatin1(testCase.frame));
        EXPECT_EQ(timeline.nextFrameChangeAt(), clock.now() + testCase.changeAfter);
        EXPECT_EQ(timer.waits, std::vector<double> {testCase.changeAfter});
    }
}

TEST(PetAnimationTimeline, WakesOncePerFrameChangeAndNeverInBetween)
{
    struct Case
    {
        bool lowerDistraction;
        std::vector<Shown> expected;
    };
    const Case cases[] = {
        {false,
            {{0.5, "idle-1"}, {1.0, "idle-2"}, {1.5, "idle-3"}, {2.0, "idle-4"}, {2.5, "idle-5"}, {3.0, "idle-0"},
                {3.5, "idle-1"}}},
        // The first four frames of the slow loop are one picture: one wake-up, after 6 s.
        {true, {{6.0, "idle-4"}, {7.5, "idle-5"}, {9.0, "idle-0"}, {15.0, "idle-4"}}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.lowerDistraction ? "lower distraction" : "normal");
        FakeClock clock(0.0);
        RecordingTimer timer(clock, true);
        PetAnimationTimeline timeline(PetState::idle, testCase.lowerDistraction, clock.callback(), timer.timing());
        std::vector<Shown> shown;
        // The time is read inside the signal, so the timeline has to announce a change before
        // arming the next wait. Otherwise the clock would have jumped on and idle-1 would be noted
        // at 1.0 instead of 0.5.
        QObject::connect(&timeline, &PetAnimationTimeline::frameNameChanged, [&] {
            shown.push_back({clock.now(), timeline.frameName()});
        });
        timeline.setActive(true);
        runUntil([&] { return shown.size() >= testCase.expected.size(); });
        timeline.setActive(false);

        EXPECT_EQ(shown, testCase.expected);
        // One wait armed at the start and one after each change; the last one was never reached.
        EXPECT_EQ(timer.waits.size(), testCase.expected.size() + 1);
    }
}

TEST(PetAnimationTimeline, RestartsOnlyOnARealStateChangeAndFollowsTheModeMidSequence)
{
    FakeClock clock;
    RecordingTimer timer(clock);
    PetAnimationTimeline timeline(PetState::idle, false, clock.callback(), timer.timing());
    timeline.setActive(true);
    const double startedAt = clock.now();
    int changes = 0;
    QObject::connect(&timeline, &PetAnimationTimeline::frameNameChanged, [&] { ++changes; });

    clock.advance(1.1);
    // Two frame changes are due by 1.1 s, but the parked timer has not fired, so idle-0 is still
    // the announced frame. Setting the same state must neither restart the sequence nor announce
    // anything.
    timeline.setState(PetState::idle);
    EXPECT_EQ(timeline.animationStartedAt(), startedAt);
    EXPECT_EQ(changes, 0);

    // Lower-distraction mode keeps the elapsed time: 1.1 s into its slow loop is still idle-0.
    timeline.setLowerDistractionMode(true);
    EXPECT_EQ(timeline.frameName(), QStringLiteral("idle-0"));
    EXPECT_EQ(timeline.nextFrameChangeAt(), startedAt + 6.0);
    // Back at 0.5 s per frame, 1.1 s is frame 2 (1.1 / 0.5 = 2.2), which ends at 1.5 s. Jumping
    // past idle-1 counts as one change.
    timeline.setLowerDistractionMode(false);
    EXPECT_EQ(timeline.frameName(), QStringLiteral("idle-2"));
    EXPECT_EQ(timeline.nextFrameChangeAt(), startedAt + 1.5);
    EXPECT_EQ(changes, 1);

    timeline.setState(PetState::petting);
    EXPECT_EQ(timeline.animationStartedAt(), startedAt + 1.1);
    EXPECT_EQ(timeline.frameName(), QStringLiteral("petting-0"));
    EXPECT_EQ(timeline.nextFrameChangeAt(), startedAt + 1.1 + 0.25);

    // Paused, nothing is armed; resuming catches up with the time that passed.
    timeline.setActive(false);
    EXPECT_EQ(timeline.nextFrameChangeAt(), std::nullopt);
    // Petting frames last 0.25 s, so 0.3 s in is frame 1, ending at 0.5 s: the start time survives
    // the pause.
    clock.advance(0.3);
    timeline.setActive(true);
    EXPECT_EQ(timeline.frameName(), QStringLiteral("petting-1"));
    EXPECT_EQ(timeline.nextFrameChangeAt(), startedAt + 1.1 + 0.5);
}

// Shows a real PetView on fake time. Members are destroyed in reverse order, so the view, declared
// last, goes before the settings, state machine, timer and recorder it was given.
class PetViewTimelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PetView::Timing timing;
        timing.clock = clock.callback();
        timing.frameTimer = timer.timing();
        timing.bubbleSleep = [](std::chrono::nanoseconds) { return std::chrono::nanoseconds(1h); };
        view = std::make_unique<PetView>(
            settings, stateMachine, displayState, [] {}, [] {}, LocalizedStrings(AppLanguage::english),
            PetAsset::builtin(), timing);
        view->resize(176, 224);
        view->installEventFilter(&paints);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Showing the window causes paints of its own; they are drained and discarded so that a
        // test counts just the paints it causes.
        runUntil([] { return false; });
        paints.regions.clear();
    }

    QTemporaryDir directory;
    DefaultsStore defaults {directory.filePath(QStringLiteral("defaults.json"))};
    SettingsStore settings {defaults};
    FakeClock clock;
    RecordingTimer timer {clock};
    PetStateMachine stateMachine {clock.callback()};
    PetDisplayState displayState;
    PaintRecorder paints;
    std::unique_ptr<PetView> view;
};

TEST_F(PetViewTimelineTest, ChangesThatLeaveThePictureAloneRepaintNothing)
{
    EXPECT_EQ(view->timeline().nextFrameChangeAt(), clock.now() + 0.5);
    const QString shapeKey = view->drawnShapeKey();
    int shapeChanges = 0;
    QObject::connect(view.get(), &PetView::drawnShapeChanged, [&] { ++shapeChanges; });

    settings.updateReminderInterval(30);
    settings.updateLowerDistractionMode(true);
    stateMachine.handle(PetEvent::reminderFired(ReminderKind::rest));
    stateMachine.handle(PetEvent::animationCompleted());
    runUntil([] { return false; });

    // Lower-distraction mode draws idle-0 in every state here, and no bubble.
    EXPECT_EQ(view->frameName(), QStringLiteral("idle-0"));
    EXPECT_TRUE(paints.regions.empty());
    EXPECT_EQ(shapeChanges, 0);
    EXPECT_EQ(view->drawnShapeKey(), shapeKey);
    // The clock has not moved since set-up, so the full 6 s remain, also after hiding and showing
    // again.
    EXPECT_EQ(view->timeline().nextFrameChangeAt(), clock.now() + 6.0);

    // Hidden, the pet arms nothing at all.
    view->hide();
    EXPECT_EQ(view->timeline().nextFrameChangeAt(), std::nullopt);
    view->show();
    EXPECT_EQ(view->timeline().nextFrameChangeAt(), clock.now() + 6.0);
}

TEST_F(PetViewTimelineTest, AFrameChangeRepaintsOnlyThePetSquare)
{
    // Let exactly one wait pass: the first change stops the clock again.
    QObject::connect(&view->timeline(), &PetAnimationTimeline::frameNameChanged, [&] { timer.firing = false; });
    const QString shapeKey = view->drawnShapeKey();
    int shapeChanges = 0;
    QObject::connect(view.get(), &PetView::drawnShapeChanged, [&] { ++shapeChanges; });
    // Switching the mode on first makes the later switch off a real change, which asks for a new
    // wait. The wait armed before was answered with an hour and would not fire.
    settings.updateLowerDistractionMode(true);
    timer.firing = true;
    // Arming this wait moves the clock 0.5 s ahead, so idle-1 is due on the next pass. Neither
    // mode switch alters the picture, which leaves the frame change as the single shape change.
    settings.updateLowerDistractionMode(false);
    runUntil([&] { return !paints.regions.empty(); });

    EXPECT_EQ(view->frameName(), QStringLiteral("idle-1"));
    EXPECT_EQ(shapeChanges, 1);
    EXPECT_NE(view->drawnShapeKey(), shapeKey);
    ASSERT_FALSE(paints.regions.empty());
    // Rounded outwards to whole pixels, so that partly covered edge pixels count as part of the
    // square.
    const QRegion square(view->petSquare().toAlignedRect());
    for (const QRegion &region : paints.regions) {
        EXPECT_EQ(region.subtracted(square), QRegion());
    }
}
