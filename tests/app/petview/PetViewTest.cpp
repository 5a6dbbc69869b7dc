/*
 * Drives the whole pet widget with a real state machine and settings store, and checks its layout,
 * bubble, clicks, menu requests and drawing. Tests send events to the state machine or change
 * settings, and the view reacts to them. Time is faked: bubble countdowns call a hook that records
 * them and decides how long they really wait, and they begin only once the event loop runs. A
 * check made before settle() therefore sees the bubble as it first appears, and one made after it
 * sees what the countdown did. The state machine, settings and counters outlive each view, so
 * loops have to reset them between cases.
 */
#include "app/petview/PetView.h"

#include "app/petview/BubbleView.h"
#include "app/petview/PetDisplayState.h"
#include "app/petview/PetSpriteSheetFrameCache.h"
#include "app/petview/PixelCatPlaceholderView.h"
#include "app/petwindow/PetWindowGeometry.h"
#include "core/LocalizedStrings.h"
#include "core/PetEvent.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "tests/support/AtlasDecodeWait.h"
#include "tests/support/FakeClock.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Both values are in seconds, with startedAt read from the fake clock at the moment the view asks
// to sleep.
struct Countdown
{
    double startedAt;
    double seconds;
};

// DrawChildren without DrawWindowBackground keeps the window's fill out of the image, so places
// the pet does not paint stay at alpha 0.
QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Handling one event can post another, so a single pass might stop halfway. processEvents() does
// not wait for timers that are not yet due, so an hour-long countdown stays pending.
void settle()
{
    for (int pass = 0; pass < 5; ++pass) {
        QCoreApplication::processEvents();
    }
}

// Member order matters. The state machine's initialiser uses clock, and settings needs defaults,
// which needs directory. The view refers to the settings, state machine and display state, and its
// callbacks capture the fixture, so it is declared last and destroyed first.
class PetViewTest : public ::testing::Test
{
protected:
    PetView &makeView(AppLanguage language = AppLanguage::english, PetAsset asset = PetAsset::builtin())
    {
        // Without this reset the old view would live on until the assignment below, and two views
        // would react to the same state machine for a while. It also means that a reference from
        // an earlier makeView() is dangling after the next call.
        view.reset();
        PetView::Timing timing;
        timing.clock = clock.callback();
        // The request is logged before the fake clock moves, so startedAt is the beginning of the
        // countdown. The returned duration is the real wait: one hour keeps the bubble up for the
        // whole test, zero ends the countdown on a coming event pass.
        timing.bubbleSleep = [this](std::chrono::nanoseconds requested) {
            const double seconds = std::chrono::duration<double>(requested).count();
            countdowns.push_back({clock.now(), seconds});
            if (countdownMovesClock) {
                clock.advance(seconds);
            }
            return countdownRealWait;
        };
        // Frames never advance by themselves here; the timeline tests step them.
        timing.frameTimer = [](std::chrono::nanoseconds) { return std::chrono::nanoseconds(1h); };
        view = std::make_unique<PetView>(
            settings, stateMachine, displayState, [this] { ++dismissals; }, [this] { ++taps; },
            LocalizedStrings(language), std::move(asset), timing);
        view->resize(176, 224);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
        return *view;
    }

    // A countdown that completes as soon as events run, moving the fake clock by its length.
    void letCountdownsComplete()
    {
        // Affects only countdowns that begin after this call, since one already waiting has been
        // given its duration. The setting also carries over into later views until a test sets
        // both fields back.
        countdownMovesClock = true;
        countdownRealWait = 0ns;
    }

    // A fired reminder first puts the pet into waving. Only the end of that animation moves it on
    // to reminding, which is the state where a click dismisses.
    void fireReminder(ReminderKind kind, bool reachReminding)
    {
        stateMachine.handle(PetEvent::reminderFired(kind));
        if (reachReminding) {
            stateMachine.handle(PetEvent::animationCompleted());
        }
    }

    void click(QPointF position) { QTest::mouseClick(view.get(), Qt::LeftButton, {}, position.toPoint()); }

    QTemporaryDir directory;
    DefaultsStore defaults {directory.filePath(QStringLiteral("defaults.json"))};
    SettingsStore settings {defaults};
    FakeClock clock;
    PetStateMachine stateMachine {clock.callback()};
    PetDisplayState displayState;
    int dismissals = 0;
    int taps = 0;
    std::vector<Countdown> countdowns;
    bool countdownMovesClock = false;
    std::chrono::nanoseconds countdownRealWait = 1h;
    std::unique_ptr<PetView> view;
};

} // namespace

TEST_F(PetViewTest, PetSquareIs128PointsTimesTheEffectiveScaleCentredOnTheBottomPadding)
{
    PetView &pet = makeView();
    // The window is 176 x 224 with 12 points of padding: the square's bottom is 224 - 12 = 212,
    // its top 212 - 128 = 84 and its left 176 / 2 - 64 = 24.
    EXPECT_EQ(pet.petSquare(), QRectF(24, 84, 128, 128));
    EXPECT_EQ(pet.sizeHint(), QSize(152, 152));

    struct Case
    {
        double petScale;
        std::optional<double> override;
        double side;
    };
    // The override replaces the stored scale and is not multiplied with it: 1.7 with 2.5 gives 128
    // * 2.5 = 320. The final row has no override, so the stored scale has to take effect again.
    const Case cases[] = {
        {0.5, std::nullopt, 64},
        {1.5, std::nullopt, 192},
        {1.7, 2.5, 320},
        {0.5, 2.5, 320},
        {3.0, 0.75, 96},
        {1.0, std::nullopt, 128},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.petScale);
        settings.updatePetScale(testCase.petScale);
        displayState.setPetScaleOverride(testCase.override);
        EXPECT_EQ(pet.petSquare().size(), QSizeF(testCase.side, testCase.side));
        EXPECT_EQ(pet.petSquare().center().x(), 88);
        EXPECT_EQ(pet.petSquare().bottom(), 224 - 12);
        EXPECT_EQ(pet.sizeHint(),
            QSize(static_cast<int>(std::ceil(testCase.side + 24)), static_cast<int>(std::ceil(testCase.side + 24))));
        // The window keeps its 176 x 224 size, so a square of side 320 reaches from x = -72 to
        // 248. The region is cut to the window for that reason.
        EXPECT_EQ(pet.interactiveRegion(), QRegion(pet.petSquare().toAlignedRect()).intersected(pet.rect()));
    }
}

TEST_F(PetViewTest, BubbleSitsEightPointsAboveThePetAndThePetStaysPut)
{
    PetView &pet = makeView();
    fireReminder(ReminderKind::rest, true);
    BubbleView *bubble = pet.shownBubble();
    ASSERT_NE(bubble, nullptr);
    ASSERT_TRUE(bubble->isVisible());

    const QRect geometry = bubble->geometry();
    const QSize bubbleSize = bubble->sizeHint();
    EXPECT_EQ(geometry.size(), bubbleSize);
    // The wanted size grows to hold both parts: the wider of pet and bubble, each with 24 points
    // of padding, and both heights with the 8 point gap. Only the hint grows, as nothing resizes
    // the window here.
    const QSize stack(std::max(152, bubbleSize.width() + 24), 152 + bubbleSize.height() + 8);
    EXPECT_EQ(pet.sizeHint(), stack);
    EXPECT_EQ(pet.petSquare(), QRectF(24, 84, 128, 128)) << "where it is without a bubble";
    // Uses top plus height because QRect::bottom() is one less than the real edge. Widget geometry
    // is in whole pixels, so the gap may be off by up to half a point.
    EXPECT_NEAR(geometry.top() + geometry.height() + 8, pet.petSquare().top(), 0.5);
    EXPECT_GE(geometry.top(), 0) << "the bubble fits above the pet";
    EXPECT_NEAR(QRectF(geometry).center().x(), 88, 0.5);
    EXPECT_EQ(pet.petSquare().width(), 128);
    EXPECT_EQ(pet.interactiveRegion(), (QRegion(pet.petSquare().toAlignedRect()) + geometry).intersected(pet.rect()));
}

TEST_F(PetViewTest, ThePetStaysWhereItIsWhileABubbleComesAndGoes)
{
    const struct
    {
        double scale;
        ReminderKind kind;
        AppLanguage language;
    } cases[] = {
        {1.0, ReminderKind::rest, AppLanguage::english},
        {1.0, ReminderKind::water, AppLanguage::chinese},
        {2.0, ReminderKind::rest, AppLanguage::chinese},
        {0.5, ReminderKind::water, AppLanguage::english},
        {3.0, ReminderKind::rest, AppLanguage::english},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.scale);
        // The state machine keeps its reminder when the view is replaced, so it is closed before
        // the next view is built. Otherwise that view would start with a bubble and there would be
        // no position without one to compare with.
        stateMachine.handle(PetEvent::dismissedReminder());
        settings.updatePetScale(testCase.scale);
        PetView &pet = makeView(testCase.language);
        // In a window of the size the controller gives this scale.
        pet.resize(PetWindowGeometry::windowSize(testCase.scale).toSize());
        settle();
        const QRectF alone = pet.petSquare();

        fireReminder(testCase.kind, true);
        settle();
        ASSERT_NE(pet.shownBubble(), nullptr);
        EXPECT_EQ(pet.petSquare(), alone);
        // bottom() names the last row inside the bubble, so 1 is added to reach its edge before
        // the 8 point gap.
        EXPECT_NEAR(pet.shownBubble()->geometry().bottom() + 1 + 8, alone.top(), 0.5);

        stateMachine.handle(PetEvent::dismissedReminder());
        settle();
        EXPECT_EQ(pet.shownBubble(), nullptr);
        EXPECT_EQ(pet.petSquare(), alone);
    }
}

TEST_F(PetViewTest, BubbleShowsTheMachineTextWhileWavingAndTheLocalizedOneWhileReminding)
{
    struct Case
    {
        AppLanguage language;
        ReminderKind kind;
        bool reminding;
        QString text;
        std::optional<QString> button;
    };
    // While waving, the text comes from the state machine and is Chinese even for an English view;
    // the translated text arrives with reminding. The button is translated in both phases, and
    // only a rest reminder has one. The prefix of the accessible name is the same in both
    // languages.
    const Case cases[] = {
        {AppLanguage::english, ReminderKind::rest, false, QStringLiteral("休息一下吧"), QStringLiteral("I'm back!")},
        {AppLanguage::english, ReminderKind::rest, true, QStringLiteral("Time for a break"),
            QStringLiteral("I'm back!")},
        {AppLanguage::english, ReminderKind::water, false, QStringLiteral("喝点水吧"), std::nullopt},
        {AppLanguage::english, ReminderKind::water, true, QStringLiteral("Time to drink water"), std::nullopt},
        {AppLanguage::chinese, ReminderKind::rest, true, QStringLiteral("休息一下吧"), QStringLiteral("我回来啦！")},
        {AppLanguage::chinese, ReminderKind::water, true, QStringLiteral("喝点水吧"), std::nullopt},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.text.toStdString() + (testCase.reminding ? " reminding" : " waving"));
        stateMachine.handle(PetEvent::dismissedReminder());
        PetView &pet = makeView(testCase.language);
        EXPECT_EQ(pet.shownBubble(), nullptr);
        fireReminder(testCase.kind, testCase.reminding);
        BubbleView *bubble = pet.shownBubble();
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->text(), testCase.text);
        EXPECT_EQ(bubble->buttonTitle(), testCase.button);
        EXPECT_EQ(bubble->accessibleName(), QStringLiteral("Dismiss reminder: ") + testCase.text);
    }
}

TEST_F(PetViewTest, BubbleButtonDismissesTheReminderOnce)
{
    PetView &pet = makeView();
    fireReminder(ReminderKind::rest, true);
    auto *button = pet.shownBubble()->findChild<QAbstractButton *>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // The button's click must not also reach the pet beneath as a second dismissal or a tap.
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(taps, 0);
}

TEST_F(PetViewTest, ClicksAnywhereOnThePetSquareDismissWhileRemindingAndTapOtherwise)
{
    enum class Setup
    {
        idle,
        sleeping,
        reminding,
        remindingWithoutBubble,
        remindingInLowerDistraction,
        waving
    };
    struct Case
    {
        const char *name;
        Setup setup;
        int dismissals;
        int taps;
    };
    const Case cases[] = {
        {"idle", Setup::idle, 0, 1},
        {"sleeping", Setup::sleeping, 0, 1},
        {"waving", Setup::waving, 0, 1},
        {"reminding", Setup::reminding, 1, 0},
        {"reminding after the bubble's time", Setup::remindingWithoutBubble, 1, 0},
        {"reminding in lower-distraction mode", Setup::remindingInLowerDistraction, 1, 0},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        stateMachine.handle(PetEvent::dismissedReminder());
        // Assigned for every case, not only the one that needs it, because the setting outlives
        // the view and would hide the bubble in later cases.
        settings.updateLowerDistractionMode(testCase.setup == Setup::remindingInLowerDistraction);
        // Undoes letCountdownsComplete() from an earlier case, so that bubbles stay up again.
        countdownMovesClock = false;
        countdownRealWait = 1h;
        PetView &pet = makeView();
        switch (testCase.setup) {
        case Setup::idle:
            break;
        case Setup::sleeping:
            clock.advance(1800);
            // Moving the clock changes no state by itself. The machine notices the 1800 idle
            // seconds only when it is ticked.
            stateMachine.tick();
            ASSERT_EQ(stateMachine.state(), PetState::sleeping);
            break;
        case Setup::waving:
            fireReminder(ReminderKind::water, false);
            break;
        case Setup::remindingWithoutBubble:
            // Has to run before the reminder fires and events are processed, because the wait is
            // fixed when the countdown begins. The shared code below then fires the reminder, and
            // settle() lets its bubble time out.
            letCountdownsComplete();
            [[fallthrough]];
        case Setup::reminding:
        case Setup::remindingInLowerDistraction:
            fireReminder(ReminderKind::rest, true);
            break;
        }
        settle();
        const bool expectBubble = testCase.setup == Setup::reminding || testCase.setup == Setup::waving;
        EXPECT_EQ(pet.shownBubble() != nullptr, expectBubble);

        const QRectF square = pet.petSquare();
        // The square's corner is see-through, and still counts as the pet.
        const QPointF corner = square.topLeft() + QPointF(1, 1);
        // Confirms that the corner really has no pixels, so that the click on it tests the square
        // and not the drawn shape.
        ASSERT_EQ(rendered(pet).pixelColor(corner.toPoint()).alpha(), 0);
        const QPointF points[] = {square.center(), corner, square.bottomRight() - QPointF(2, 2)};
        for (const QPointF &point : points) {
            // The dismiss callback only counts and leaves the state machine alone, so the three
            // points are all clicked in the same state and the counters can start from zero for
            // each.
            dismissals = 0;
            taps = 0;
            click(point);
            EXPECT_EQ(dismissals, testCase.dismissals) << point.x() << "," << point.y();
            EXPECT_EQ(taps, testCase.taps) << point.x() << "," << point.y();
        }
    }
}

TEST_F(PetViewTest, OnlyAStillPressAndReleaseOnThePetIsAClick)
{
    PetView &pet = makeView();
    const QPoint centre = pet.petSquare().center().toPoint();

    // Outside the square, in the window's empty margin.
    QTest::mouseClick(&pet, Qt::LeftButton, {}, QPoint(4, 4));
    // Moved past the drag distance: a drag.
    QTest::mousePress(&pet, Qt::LeftButton, {}, centre);
    // The release at 30 pixels to the right is still inside the 128 point square, so it is the
    // distance moved that rules out a click, not the place of release.
    QTest::mouseMove(&pet, centre + QPoint(30, 0));
    QTest::mouseRelease(&pet, Qt::LeftButton, {}, centre + QPoint(30, 0));
    // Another button.
    QTest::mouseClick(&pet, Qt::MiddleButton, {}, centre);
    EXPECT_EQ(taps, 0);

    QTest::mouseClick(&pet, Qt::LeftButton, {}, centre);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(dismissals, 0);
}

TEST_F(PetViewTest, RightClickOnThePetAsksForTheMenuAtThePointer)
{
    PetView &pet = makeView();
    std::vector<QPoint> requests;
    pet.setOnContextMenuRequested([&](QPoint globalPosition) { requests.push_back(globalPosition); });
    const QPoint centre = pet.petSquare().center().toPoint();

    QContextMenuEvent outside(QContextMenuEvent::Mouse, QPoint(3, 3), pet.mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(&pet, &outside);
    QContextMenuEvent onPet(QContextMenuEvent::Mouse, centre, pet.mapToGlobal(centre));
    QCoreApplication::sendEvent(&pet, &onPet);

    // Both events are delivered synchronously, so a single request means that the one in the
    // margin was ignored.
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0], pet.mapToGlobal(centre));
    EXPECT_EQ(taps, 0);
}

TEST_F(PetViewTest, BubbleHidesAfterItsDurationWhileTheReminderStaysOpen)
{
    for (const qint64 duration : {6, 2}) {
        SCOPED_TRACE(duration);
        stateMachine.handle(PetEvent::dismissedReminder());
        settings.updateBubbleDuration(duration);
        countdowns.clear();
        dismissals = 0;
        PetView &pet = makeView();
        // Called after makeView() but before the reminder, so the countdown about to begin ends as
        // soon as events run and moves the fake clock by its length.
        letCountdownsComplete();

        const double shownAt = clock.now();
        // This shows two texts in a row, the waving one and then the reminding one. No events run
        // in between, so the first never starts a countdown and just one is recorded below.
        fireReminder(ReminderKind::rest, true);
        ASSERT_NE(pet.shownBubble(), nullptr);
        settle();

        // One countdown for the one text, of the configured length, from the moment it appeared.
        ASSERT_EQ(countdowns.size(), 1U);
        EXPECT_EQ(countdowns[0].startedAt, shownAt);
        EXPECT_EQ(countdowns[0].seconds, static_cast<double>(duration));
        EXPECT_EQ(pet.shownBubble(), nullptr);
        EXPECT_FALSE(pet.isBubbleVisible());
        EXPECT_EQ(pet.interactiveRegion(), QRegion(pet.petSquare().toAlignedRect()));
        // Hiding the bubble does not close the reminder, which is why the click below still
        // dismisses and is not taken as a tap.
        EXPECT_EQ(stateMachine.state(), PetState::reminding);

        click(pet.petSquare().center());
        EXPECT_EQ(dismissals, 1);
        EXPECT_EQ(taps, 0);
    }
}

TEST_F(PetViewTest, NewTextRestartsTheCountdown)
{
    PetView &pet = makeView();
    const double firstAt = clock.now();
    fireReminder(ReminderKind::rest, false);
    settle();
    ASSERT_EQ(countdowns.size(), 1U);

    // Three seconds into a six second countdown. The second entry must start at firstAt + 3 and
    // ask for the full 6 seconds, not the 3 that were left.
    clock.advance(3);
    fireReminder(ReminderKind::water, false);
    settle();
    // The earlier countdown was cut short by the new text and hid nothing.
    ASSERT_EQ(countdowns.size(), 2U);
    EXPECT_EQ(countdowns[0].startedAt, firstAt);
    EXPECT_EQ(countdowns[1].startedAt, firstAt + 3);
    EXPECT_EQ(countdowns[1].seconds, 6.0);
    ASSERT_NE(pet.shownBubble(), nullptr);
    EXPECT_EQ(pet.shownBubble()->text(), QStringLiteral("喝点水吧"));

    // A text that replaces another before its countdown began leaves only its own countdown.
    letCountdownsComplete();
    countdowns.clear();
    stateMachine.handle(PetEvent::reminderFired(ReminderKind::rest));
    stateMachine.handle(PetEvent::reminderFired(ReminderKind::water));
    const double lastAt = clock.now();
    settle();
    ASSERT_EQ(countdowns.size(), 1U);
    EXPECT_EQ(countdowns[0].startedAt, lastAt);
    // The clock moves by 6 for each countdown that completes, so a total of 6 shows that the
    // replaced text did not run one as well.
    EXPECT_EQ(clock.now(), lastAt + 6);
    EXPECT_EQ(pet.shownBubble(), nullptr);

    // The next text shows the bubble again.
    countdownMovesClock = false;
    countdownRealWait = 1h;
    stateMachine.handle(PetEvent::reminderFired(ReminderKind::rest));
    EXPECT_NE(pet.shownBubble(), nullptr);
}

TEST_F(PetViewTest, LowerDistractionModeDrawsNoBubbleButItsCountdownStillRuns)
{
    settings.updateLowerDistractionMode(true);
    PetView &pet = makeView();
    fireReminder(ReminderKind::rest, true);
    settle();
    EXPECT_EQ(pet.shownBubble(), nullptr);
    EXPECT_EQ(pet.interactiveRegion(), QRegion(pet.petSquare().toAlignedRect()));
    EXPECT_EQ(pet.petSquare(), QRectF(24, 84, 128, 128));
    // The countdown belongs to the text and not to the drawn bubble, so it starts even though
    // nothing is shown.
    EXPECT_EQ(countdowns.size(), 1U);

    // Within the bubble's time, leaving the mode brings it back.
    settings.updateLowerDistractionMode(false);
    ASSERT_NE(pet.shownBubble(), nullptr);
    EXPECT_EQ(pet.shownBubble()->text(), QStringLiteral("Time for a break"));
}

TEST_F(PetViewTest, PlaceholderFacesLeftMirroredAndSpriteSheetsAreDrawnAsCut)
{
    // A plain, case-sensitive search for "left" anywhere in the name: "xleftx" matches and
    // "run-Left-3" does not.
    EXPECT_TRUE(PetView::shouldFaceLeft(u"run-left-3"));
    EXPECT_TRUE(PetView::shouldFaceLeft(u"xleftx"));
    EXPECT_FALSE(PetView::shouldFaceLeft(u"run-Left-3"));
    EXPECT_FALSE(PetView::shouldFaceLeft(u"run-right-3"));

    for (const auto direction : {PetMovementDirection::left, PetMovementDirection::right}) {
        const bool left = direction == PetMovementDirection::left;
        SCOPED_TRACE(left ? "left" : "right");
        stateMachine.handle(PetEvent::dismissedReminder());
        PetView &pet = makeView();
        stateMachine.handle(PetEvent::dragged(direction));
        const QString frame = pet.frameName();
        ASSERT_TRUE(frame.startsWith(left ? u"run-left-" : u"run-right-"));

        const QRect square = pet.petSquare().toRect();
        // Cropped to the square so that it lines up with a reference painted at the origin.
        const QImage drawn = rendered(pet).copy(square);
        const auto reference = [&](bool mirrored) {
            QImage image(square.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            PixelCatPlaceholderView::paint(painter, QRectF(QPointF(0, 0), square.size()), frame, mirrored);
            return image;
        };
        EXPECT_EQ(drawn, reference(left));
        // Guards the check above: if the frame looked the same both ways, a missing flip would go
        // unnoticed.
        EXPECT_NE(drawn, reference(!left));
        EXPECT_EQ(pet.accessibleName(), QStringLiteral("Pixel Siamese cat"));
    }

    // A sheet whose running-left cells are red on their left half and blue on their right.
    QImage atlas(8 * 16, 9 * 16, QImage::Format_ARGB32);
    atlas.fill(Qt::green);
    for (int x = 0; x < atlas.width(); ++x) {
        for (int y = 2 * 16; y < 3 * 16; ++y) {
            atlas.setPixelColor(x, y, x % 16 < 8 ? Qt::red : Qt::blue);
        }
    }
    const QString sheetPath = directory.filePath(QStringLiteral("sheet.png"));
    ASSERT_TRUE(atlas.save(sheetPath));
    PetAsset asset {QStringLiteral("halves"), QStringLiteral("Halves"), QString(), QUrl::fromLocalFile(sheetPath)};
    stateMachine.handle(PetEvent::dismissedReminder());
    PetView &pet = makeView(AppLanguage::english, asset);
    stateMachine.handle(PetEvent::dragged(PetMovementDirection::left));
    ASSERT_TRUE(pet.frameName().startsWith(u"run-left-"));
    ASSERT_TRUE(waitForAtlas(PetSpriteSheetFrameCache::shared(), *asset.spriteSheetURL));
    const QImage drawn = rendered(pet);
    const QRectF square = pet.petSquare();
    // Each 16 pixel cell is drawn at 128, so its red half covers the left 64 points and 10 points
    // in from either edge is clear of the border between the colours. Red on the left shows that a
    // frame named "left" is not flipped when it comes from a sheet.
    EXPECT_EQ(drawn.pixelColor((square.topLeft() + QPointF(10, 64)).toPoint()), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor((square.topRight() + QPointF(-10, 64)).toPoint()), QColor(Qt::blue));
    EXPECT_EQ(pet.accessibleName(), QStringLiteral("Ziruru pet"));

    // A sheet that cannot be read falls back to the cat, drawn as the sheet would be: unmirrored.
    PetAsset missing {QStringLiteral("gone"), QStringLiteral("Gone"), QString(),
        QUrl::fromLocalFile(directory.filePath(QStringLiteral("missing.png")))};
    stateMachine.handle(PetEvent::dismissedReminder());
    PetView &fallback = makeView(AppLanguage::english, missing);
    stateMachine.handle(PetEvent::dragged(PetMovementDirection::left));
    // Waiting for the failed load makes this a test of the lasting fallback and not of the cat
    // shown while decoding.
    ASSERT_TRUE(waitForAtlas(PetSpriteSheetFrameCache::shared(), *missing.spriteSheetURL));
    const QRect fallbackSquare = fallback.petSquare().toRect();
    QImage cat(fallbackSquare.size(), QImage::Format_ARGB32_Premultiplied);
    cat.fill(Qt::transparent);
    {
        QPainter painter(&cat);
        PixelCatPlaceholderView::paint(painter, QRectF(QPointF(0, 0), fallbackSquare.size()), fallback.frameName());
    }
    EXPECT_EQ(rendered(fallback).copy(fallbackSquare), cat);
    EXPECT_EQ(fallback.accessibleName(), QStringLiteral("Pixel Siamese cat"));
}

TEST_F(PetViewTest, DrawsTheCatUntilTheSheetIsDecodedThenAnnouncesTheNewShape)
{
    QImage atlas(8 * 16, 9 * 16, QImage::Format_ARGB32);
    // A single colour for the whole sheet makes the centre green whichever cell is showing.
    atlas.fill(Qt::green);
    const QString sheetPath = directory.filePath(QStringLiteral("decoded-later.png"));
    ASSERT_TRUE(atlas.save(sheetPath));
    const QUrl sheet = QUrl::fromLocalFile(sheetPath);
    // Built without showing it, so no event runs before the checks: the decode cannot have
    // been handed over yet.
    PetView pet(
        settings, stateMachine, displayState, [] {}, [] {}, LocalizedStrings(AppLanguage::english),
        PetAsset {QStringLiteral("later"), QStringLiteral("Later"), QString(), sheet});
    pet.resize(176, 224);
    EXPECT_EQ(pet.accessibleName(), QStringLiteral("Pixel Siamese cat"));
    EXPECT_NE(pet.grab().toImage().pixelColor(pet.petSquare().center().toPoint()), QColor(Qt::green));
    // The key and the spy have to be in place before the wait, as the sheet takes over from the
    // cat while the wait runs.
    const QString catShape = pet.drawnShapeKey();
    const QSignalSpy shapeChanged(&pet, &PetView::drawnShapeChanged);

    ASSERT_TRUE(waitForAtlas(PetSpriteSheetFrameCache::shared(), sheet));
    EXPECT_EQ(pet.accessibleName(), QStringLiteral("Ziruru pet"));
    EXPECT_NE(pet.drawnShapeKey(), catShape);
    EXPECT_GE(shapeChanged.count(), 1) << "the window learns that the sheet replaced the cat";
    const QImage drawn = pet.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(pet.petSquare().center().toPoint()), QColor(Qt::green));
}
