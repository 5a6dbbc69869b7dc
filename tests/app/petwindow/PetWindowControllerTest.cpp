#include "app/petwindow/PetWindowController.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/ScreenLayout.h"
#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// The controller without a window system of its own (offscreen), on a laptop screen of
// 1440 x 900 whose visible frame loses 25 points at the top to a menu bar.

namespace {

class LaptopScreenLayout final : public ScreenLayout
{
public:
    ScreenLayoutSnapshot snapshot() const override { return {{{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}}, 0}; }
    DesktopCoordinates coordinates() const override { return DesktopCoordinates(QRectF(0, 0, 1440, 900)); }
};

void drainTasks()
{
    for (int pass = 0; pass < 10; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

class PetWindowControllerOffscreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        m_store = std::make_unique<DefaultsStore>(m_directory.filePath(QStringLiteral("defaults.json")));
        m_controller = std::make_unique<PetWindowController>(
            *m_store, PetWindowController::kDefaultFrameDefaultsKey, std::make_shared<LaptopScreenLayout>());
        m_controller->onMoved = [this](PetMovementDirection direction) { m_moves.append(direction); };
    }

    void show()
    {
        m_controller->show([] { return new QWidget; }, 1.0);
        drainTasks();
    }

    std::optional<QString> stored() const
    {
        return m_store->stringForKey(PetWindowController::kDefaultFrameDefaultsKey);
    }

    QTemporaryDir m_directory;
    std::unique_ptr<DefaultsStore> m_store;
    std::unique_ptr<PetWindowController> m_controller;
    QList<PetMovementDirection> m_moves;
};

TEST_F(PetWindowControllerOffscreen, PlacesTheFirstWindowAtTheBottomRightAndGrowsItWithTheScale)
{
    show();
    EXPECT_EQ(m_controller->windowFrame(), QRectF(1240, 24, 176, 224));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(m_moves.isEmpty());

    m_controller->updateScale(2.0);
    drainTasks();
    EXPECT_EQ(m_controller->windowFrame(), QRectF(1088, 24, 352, 400));
    EXPECT_EQ(stored(), QStringLiteral("{{1088, 24}, {352, 400}}"));
    EXPECT_EQ(m_moves.size(), 1) << "the move is reported";
}

TEST_F(PetWindowControllerOffscreen, TracksTheDirectionOfMovesMadeByOthers)
{
    show();
    const struct
    {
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
        m_moves.clear();
        m_controller->window()->move(move.topLeft);
        drainTasks();
        EXPECT_EQ(m_moves, QList<PetMovementDirection> {move.expected});
    }
    EXPECT_EQ(stored(), QStringLiteral("{{1200, 176}, {176, 224}}"));
}

TEST_F(PetWindowControllerOffscreen, OverlayCoversHalfTheVisibleFrameAndEndsWhereItBegan)
{
    show();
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

TEST_F(PetWindowControllerOffscreen, WorkLeftPendingEndsWithTheControllerAndItsWindow)
{
    show();
    QPointer<PetWindow> window = m_controller->window();
    // Queues the move handler, the guard reset and the window's own shape work, then goes.
    window->move(900, 400);
    m_controller->moveHorizontally(-14);
    window->close();
    m_controller.reset();
    drainTasks();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(m_moves.isEmpty());
    EXPECT_EQ(stored(), std::nullopt) << "a controller that goes closes nothing and saves nothing";
}

} // namespace
