/*
 * Tests a pet window controller from outside: each case shows a plain widget, changes its scale,
 * position, overlay or size, then checks the reported frame, the stored string and the recorded
 * moves. The controller works partly through queued tasks, so the cases drain those before
 * checking results that depend on them. Frames and stored strings measure y upward from the bottom
 * of the screen, while Qt geometry measures it downward from the top, so a frame's y is 900 minus
 * the Qt top minus the height.
 */
#include "app/petwindow/PetWindowController.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/RectTextForm.h"
#include "app/petwindow/ScreenLayout.h"
#include "platform/DefaultsStore.h"
#include "tests/app/petwindow/LaptopScreenLayout.h"
#include "tests/support/FakeClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

// The controller without a window system of its own (offscreen), on a laptop screen of
// 1440 x 900 whose visible frame loses 25 points at the top to a menu bar.

namespace {

class PetWindowControllerOffscreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends the setup and keeps the test body from running, so no case
        // goes on without a store and a controller.
        ASSERT_TRUE(m_directory.isValid());
        m_store = std::make_unique<DefaultsStore>(m_directory.filePath(QStringLiteral("defaults.json")));
        m_controller = std::make_unique<PetWindowController>(*m_store, PetWindowController::kDefaultFrameDefaultsKey,
            std::make_shared<LaptopScreenLayout>(), m_clock.callback());
        // Controllers that a test builds for itself lack this hook, so m_moves says nothing about
        // them.
        m_controller->onMoved = [this](PetMovementDirection direction) { m_moves.append(direction); };
    }

    void show(double scale = 1.0)
    {
        m_controller->show([] { return new QWidget; }, scale);
        drainTasks();
    }

    std::optional<QString> stored() const
    {
        return m_store->stringForKey(PetWindowController::kDefaultFrameDefaultsKey);
    }

    QTemporaryDir m_directory;
    FakeClock m_clock;
    // The controller is built from the store and the clock, so it is declared after both and
    // destroyed before them.
    std::unique_ptr<DefaultsStore> m_store;
    std::unique_ptr<PetWindowController> m_controller;
    QList<PetMovementDirection> m_moves;
};

TEST_F(PetWindowControllerOffscreen, PlacesTheFirstWindowAtTheBottomRightAndGrowsItWithTheScale)
{
    show();
    // The margin is 24 points from the right and the bottom: 1440 - 24 - 176 = 1240.
    EXPECT_EQ(m_controller->windowFrame(), QRectF(1240, 24, 176, 224));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(m_moves.isEmpty());

    m_controller->updateScale(2.0);
    drainTasks();
    // The width doubles, but 48 points of the height stay fixed: 2 * 176 + 48 = 400. Growing from
    // x = 1240 would reach 1592, past the screen's 1440, so x is pulled back to 1440 - 352 = 1088.
    EXPECT_EQ(m_controller->windowFrame(), QRectF(1088, 24, 352, 400));
    EXPECT_EQ(stored(), QStringLiteral("{{1088, 24}, {352, 400}}"));
    EXPECT_EQ(m_moves.size(), 1) << "the move is reported";
}

TEST_F(PetWindowControllerOffscreen, TracksTheDirectionOfMovesMadeByOthers)
{
    show();
    const struct
    {
        // In Qt's coordinates, so a smaller y is higher on the screen. The second and fourth moves
        // change y alone and must repeat the direction before them.
        QPoint topLeft;
        PetMovementDirection expected;
    } moves[] = {
        {{1200, 652}, PetMovementDirection::left},
        {{1200, 600}, PetMovementDirection::left},
        {{1201, 600}, PetMovementDirection::right},
        {{1201, 500}, PetMovementDirection::right},
        {{1200, 500}, PetMovementDirection::left},
    };
    for (const auto &move : moves) {
        // Emptied for each move, so the list comparison below also proves that the move was
        // reported exactly once.
        m_moves.clear();
        // Moves at a person's pace, each saved as it comes.
        m_clock.advance(1.0);
        m_controller->window()->move(move.topLeft);
        drainTasks();
        EXPECT_EQ(m_moves, QList<PetMovementDirection> {move.expected});
    }
    // The last top edge of 500 gives a bottom edge of 900 - 500 - 224 = 176.
    EXPECT_EQ(stored(), QStringLiteral("{{1200, 176}, {176, 224}}"));
}

TEST_F(PetWindowControllerOffscreen, OverlayCoversHalfTheVisibleFrameAndEndsWhereItBegan)
{
    show();
    // Half of the visible height of 875 is 437.5. Without the fixed 48 points that leaves 389.5
    // for the pet, and 389.5 / 176 gives 2.2131.
    const double scale = m_controller->presentBlockingOverlay(50);
    EXPECT_NEAR(scale, 2.2131, 1e-4);
    // The window covers whole pixels around the computed frame (525.25, 218.75, 389.5, 437.5).
    EXPECT_EQ(m_controller->window()->geometry(), QRect(525, 244, 390, 437));
    drainTasks();
    m_controller->restoreFromBlockingOverlay(1.0);
    drainTasks();
    EXPECT_EQ(m_controller->windowFrame(), QRectF(1240, 24, 176, 224));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(m_moves.isEmpty());
}

TEST_F(PetWindowControllerOffscreen, AScaleChangedDuringTheOverlayGivesTheSizeItEndsWith)
{
    const struct
    {
        double before;
        double during;
        // The start depends on the scale as well: at scale 2 the right margin gives 1440 - 24 -
        // 352 = 1064.
        QRectF shown;
        QRectF restored;
    } cases[] = {
        // Back at the same bottom-left corner, at the new scale's size.
        {2.0, 1.0, {1064, 24, 352, 400}, {1064, 24, 176, 224}},
        // Held inside the visible frame as it grows up and to the right.
        {1.0, 2.0, {1240, 24, 176, 224}, {1088, 24, 352, 400}},
        // Below scale 1 the window keeps the size of scale 1.
        {1.0, 0.5, {1240, 24, 176, 224}, {1240, 24, 176, 224}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.during);
        // The new controller is built before the assignment destroys the old one, so for a moment
        // both exist on the same store.
        m_controller = std::make_unique<PetWindowController>(
            *m_store, PetWindowController::kDefaultFrameDefaultsKey, std::make_shared<LaptopScreenLayout>());
        show(testCase.before);
        // Fatal, because the restored frame is worked out from this starting corner.
        ASSERT_EQ(m_controller->windowFrame(), testCase.shown);
        m_controller->presentBlockingOverlay(50);
        drainTasks();
        const std::optional<QRectF> overlay = m_controller->windowFrame();

        m_controller->updateScale(testCase.during);
        drainTasks();
        EXPECT_EQ(m_controller->windowFrame(), overlay) << "the overlay keeps its frame";

        m_controller->restoreFromBlockingOverlay(testCase.during);
        drainTasks();
        EXPECT_EQ(m_controller->windowFrame(), testCase.restored);
        EXPECT_EQ(QRectF(m_controller->window()->geometry()).size(), testCase.restored.size());
        EXPECT_EQ(stored(), std::nullopt);
    }
}

TEST_F(PetWindowControllerOffscreen, AStoredFrameGivesOnlyItsOriginAndTheScaleGivesTheSize)
{
    const struct
    {
        const char *stored;
        double scale;
        // For the fifth case the limits are 1440 - 176 = 1264 and 875 - 224 = 651. In the last one
        // a y far below the screen is raised to 0.
        QRectF expected;
    } cases[] = {
        {"{{300, 200}, {1, 1}}", 1.0, {300, 200, 176, 224}},
        {"{{300, 200}, {30000, 30000}}", 1.0, {300, 200, 176, 224}},
        {"{{300, 200}, {176, 224}}", 2.0, {300, 200, 352, 400}},
        {"{{100, 100}, {1, 1}}", 0.5, {100, 100, 176, 224}},
        // The origin is held inside the visible frame as before, now for the scale's size.
        {"{{1400, 800}, {1, 1}}", 1.0, {1264, 651, 176, 224}},
        {"{{0, -29752}, {30000, 30000}}", 2.0, {0, 0, 352, 400}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.stored);
        const QString text = QString::fromUtf8(testCase.stored);
        m_store->setString(text, DefaultsKey(PetWindowController::kDefaultFrameDefaultsKey));
        m_controller = std::make_unique<PetWindowController>(
            *m_store, PetWindowController::kDefaultFrameDefaultsKey, std::make_shared<LaptopScreenLayout>());
        show(testCase.scale);
        EXPECT_EQ(m_controller->windowFrame(), testCase.expected)
            << rectTextForm(m_controller->windowFrame().value_or(QRectF())).toStdString();
        EXPECT_EQ(QRectF(m_controller->window()->geometry()).size(), testCase.expected.size());
        EXPECT_EQ(stored(), text) << "rewritten only by the next save";
    }
}

TEST_F(PetWindowControllerOffscreen, AResizeByAnyoneElseIsUndoneAndNeverStored)
{
    m_store->setString(
        QStringLiteral("{{300, 200}, {176, 224}}"), DefaultsKey(PetWindowController::kDefaultFrameDefaultsKey));
    show();
    // The frame's bottom edge of 200 puts the Qt top at 900 - 200 - 224 = 476. Every foreign
    // resize must come back to this rectangle.
    const QRect placed = m_controller->window()->geometry();
    for (const QSize size : {QSize(1, 1), QSize(3000, 2000), QSize(176, 300)}) {
        SCOPED_TRACE(size.width());
        // As the window system reports it, past the limits the window gives the window manager.
        m_controller->window()->windowHandle()->resize(size);
        drainTasks();
        EXPECT_EQ(m_controller->window()->geometry(), placed);
        EXPECT_EQ(m_controller->windowFrame(), QRectF(300, 200, 176, 224))
            << rectTextForm(m_controller->windowFrame().value_or(QRectF())).toStdString();
        EXPECT_EQ(stored(), QStringLiteral("{{300, 200}, {176, 224}}"));
        EXPECT_TRUE(m_moves.isEmpty()) << "a resize is no move of the user";
    }

    // The scale still sizes the window.
    m_controller->updateScale(2.0);
    drainTasks();
    // At 352 x 400 the window still fits from (300, 200), so the origin stays and only the size
    // changes.
    EXPECT_EQ(m_controller->windowFrame(), QRectF(300, 200, 352, 400));
    EXPECT_EQ(stored(), QStringLiteral("{{300, 200}, {352, 400}}"));
}

TEST_F(PetWindowControllerOffscreen, WorkLeftPendingEndsWithTheControllerAndItsWindow)
{
    show();
    // QPointer turns null when the window is destroyed, which lets the test check that after the
    // controller is gone.
    QPointer<PetWindow> window = m_controller->window();
    // Queues the move handler, the guard reset and the window's own shape work, then goes.
    window->move(900, 400);
    m_controller->moveHorizontally(-14);
    window->close();
    m_controller.reset();
    // Tasks queued before the reset get their chance to run here, when the controller no longer
    // exists. None of them may report the move or save a frame.
    drainTasks();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(m_moves.isEmpty());
    EXPECT_EQ(stored(), std::nullopt) << "a controller that goes closes nothing and saves nothing";
}

} // namespace
