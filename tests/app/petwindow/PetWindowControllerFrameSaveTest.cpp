#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "app/petwindow/RectTextForm.h"
#include "app/petwindow/ScreenLayout.h"
#include "platform/DefaultsStore.h"
#include "tests/app/petwindow/LaptopScreenLayout.h"
#include "tests/support/FakeClock.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

// How often the pet window's frame reaches the disk while it moves, counted at the store's
// writes, on a fake clock. Offscreen, on a 1440 x 900 screen whose visible frame loses 25
// points at the top.

namespace {

constexpr double kInterval = FrameSaveThrottle::kShortestIntervalSeconds;
const QString kKey = PetWindowController::kDefaultFrameDefaultsKey;

class PetWindowControllerFrameSave : public ::testing::Test
{
protected:
    void SetUp() override { start(); }

    // A fresh store and a controller with its window at the default frame.
    void start()
    {
        m_controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fileWrites = 0;
        m_timerArms = 0;
        m_directory = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_directory->isValid());
        m_store = std::make_unique<DefaultsStore>(m_directory->filePath(QStringLiteral("defaults.json")),
            [this](int descriptor, const char *data, qint64 size) {
                ++m_fileWrites;
                return qint64(::write(descriptor, data, size_t(size)));
            });
        // The save timer wakes at the next pass; the fake clock decides whether a frame is due.
        m_controller = std::make_unique<PetWindowController>(*m_store, kKey, std::make_shared<LaptopScreenLayout>(),
            m_clock.callback(), [this](std::chrono::nanoseconds) {
                ++m_timerArms;
                return std::chrono::nanoseconds(0);
            });
        m_controller->show([] { return new QWidget; }, 1.0);
        drainTasks();
        ASSERT_EQ(m_controller->windowFrame(), QRectF(1240, 24, 176, 224));
    }

    // What the next launch would read from the file.
    std::optional<QString> storedOnDisk() const { return DefaultsStore(m_store->filePath()).stringForKey(kKey); }

    QString windowText() const { return rectTextForm(m_controller->windowFrame().value_or(QRectF())); }

    // The pointer on the pet window, at a global position, as the window system delivers it;
    // then the work that queued, unless the window system has more events in the same batch.
    void pointer(QEvent::Type type, QPointF global, bool moreInTheBatch = false)
    {
        PetWindow *window = m_controller->window();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, global - QPointF(window->pos()), global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &event);
        if (!moreInTheBatch) {
            drainTasks();
        }
    }

    // Grabs the pet and moves it `steps` times by `step`, `spacingSeconds` apart.
    QPointF dragWithoutRelease(int steps, QPointF step, double spacingSeconds)
    {
        QPointF at = QPointF(m_controller->window()->geometry().center());
        pointer(QEvent::MouseButtonPress, at);
        for (int index = 0; index < steps; ++index) {
            m_clock.advance(spacingSeconds);
            at += step;
            pointer(QEvent::MouseMove, at);
        }
        return at;
    }

    // Moves the window as the window manager does for an Alt-drag, with no pointer on the pet.
    void moveByWindowManager(int steps, QPoint step, double spacingSeconds)
    {
        for (int index = 0; index < steps; ++index) {
            m_clock.advance(spacingSeconds);
            m_controller->window()->move(m_controller->window()->pos() + step);
            drainTasks();
        }
    }

    std::unique_ptr<QTemporaryDir> m_directory;
    FakeClock m_clock;
    int m_fileWrites = 0;
    int m_timerArms = 0;
    std::unique_ptr<DefaultsStore> m_store;
    std::unique_ptr<PetWindowController> m_controller;
};

TEST_F(PetWindowControllerFrameSave, ADragOfTwoSecondsIsWrittenAtMostNineTimesAndItsLastStepWithinAQuarterSecond)
{
    const struct
    {
        const char *name;
        bool byPointer;
    } movers[] = {
        {"the pet's own drag, the pointer kept down after it", true},
        {"the window manager's move", false},
    };
    for (const auto &mover : movers) {
        SCOPED_TRACE(mover.name);
        start();
        ASSERT_FALSE(HasFatalFailure());
        // 50 steps 40 ms apart.
        if (mover.byPointer) {
            dragWithoutRelease(50, {-6, 0}, 0.04);
        } else {
            moveByWindowManager(50, {-6, -2}, 0.04);
        }
        const QString last = windowText();
        ASSERT_NE(last, QStringLiteral("{{1240, 24}, {176, 224}}")) << "the window did not move";
        // Held still: the last step reaches the disk a quarter of a second after the write
        // before it, and nothing after that.
        m_clock.advance(kInterval);
        drainTasks();
        EXPECT_EQ(storedOnDisk(), last);
        const int writes = m_fileWrites;
        EXPECT_LE(writes, 9);
        // Once at the first step and every quarter of a second after it: the timer did its part.
        EXPECT_GE(writes, 8);

        const int arms = m_timerArms;
        m_clock.advance(10.0);
        drainTasks();
        EXPECT_EQ(m_fileWrites, writes);
        EXPECT_EQ(m_timerArms, arms) << "nothing waits, so nothing wakes up";
    }
}

TEST_F(PetWindowControllerFrameSave, ReleasingThePointerWritesWhereThePetWasDroppedAtOnce)
{
    const QPointF before = dragWithoutRelease(6, {-10, -5}, 0.02);
    ASSERT_NE(storedOnDisk(), windowText()) << "the last steps are still waiting";
    const int writes = m_fileWrites;

    // The last step and the release come in one batch, before the step's move handler runs;
    // the frame is on the disk when the release has been delivered.
    m_clock.advance(0.02);
    const QPointF at = before + QPointF(-10, -5);
    pointer(QEvent::MouseMove, at, true);
    const QString dropped = windowText();
    pointer(QEvent::MouseButtonRelease, at, true);
    EXPECT_EQ(storedOnDisk(), dropped) << "without the clock moving on or the queued work running";
    EXPECT_EQ(m_fileWrites, writes + 1);
    drainTasks();
    EXPECT_EQ(m_fileWrites, writes + 1) << "the step's move handler finds nothing new";
    m_clock.advance(1.0);
    drainTasks();
    EXPECT_EQ(m_fileWrites, writes + 1);
}

TEST_F(PetWindowControllerFrameSave, ASingleMoveIsWrittenAtOnceAndNothingIsWrittenWithoutOne)
{
    m_clock.advance(5.0);
    drainTasks();
    EXPECT_EQ(m_fileWrites, 0);
    EXPECT_EQ(m_timerArms, 0) << "an idle pet sets no timer";

    moveByWindowManager(1, {-30, 0}, 0.0);
    EXPECT_EQ(storedOnDisk(), QStringLiteral("{{1210, 24}, {176, 224}}"));
    EXPECT_EQ(m_fileWrites, 1);
    EXPECT_EQ(m_timerArms, 0);

    // A press and release without a drag is a click: nothing moves and nothing is written.
    const QPointF centre = QPointF(m_controller->window()->geometry().center());
    pointer(QEvent::MouseButtonPress, centre);
    pointer(QEvent::MouseButtonRelease, centre);
    EXPECT_EQ(m_fileWrites, 1);
}

TEST_F(PetWindowControllerFrameSave, AFrameThatStillWaitsIsWrittenOnCloseAndBeforeTheOverlay)
{
    const struct
    {
        const char *name;
        std::function<void(PetWindowController &)> end;
    } endings[] = {
        {"closed", [](PetWindowController &controller) { controller.close(); }},
        {"closed by the window manager", [](PetWindowController &controller) { controller.window()->close(); }},
        {"the overlay comes up", [](PetWindowController &controller) { controller.presentBlockingOverlay(50); }},
    };
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.name);
        start();
        ASSERT_FALSE(HasFatalFailure());
        moveByWindowManager(3, {-20, 0}, 0.05);
        const QString last = windowText();
        ASSERT_NE(storedOnDisk(), last) << "the last move waits";

        ending.end(*m_controller);
        drainTasks();
        EXPECT_EQ(storedOnDisk(), last);
        if (m_controller->window() != nullptr) {
            m_controller->restoreFromBlockingOverlay(1.0);
            drainTasks();
            EXPECT_EQ(storedOnDisk(), last) << "the overlay's frames are not saved";
        }
    }
}

TEST_F(PetWindowControllerFrameSave, AFrameStoredForAnotherReasonReplacesTheWaitingOne)
{
    moveByWindowManager(3, {-20, 0}, 0.05);
    ASSERT_TRUE(m_controller->windowFrame());
    m_controller->updateScale(2.0);
    drainTasks();
    const QString scaled = windowText();
    EXPECT_EQ(storedOnDisk(), scaled);
    const int writes = m_fileWrites;
    m_clock.advance(1.0);
    drainTasks();
    EXPECT_EQ(storedOnDisk(), scaled) << "the older waiting frame is not written over it";
    EXPECT_EQ(m_fileWrites, writes);
}

} // namespace
