/*
 * Checks when RestBlockingOverlay becomes active, how long it waits and when it ends. makeOverlay
 * stores the setting, then builds the overlay with a sleep function that records each requested
 * duration and asks for 24 hours instead. The wait runs in a task that moves only when events are
 * processed, so the tests call runTasks between steps to separate what happens at once from what
 * the task does later.
 */
#include "app/RestBlockingOverlay.h"

#include "app/petview/PetDisplayState.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The overlay without a pet window: the controller then reports the plain scale 1.
class RestBlockingOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_home.isValid()); }

    void TearDown() override
    {
        // Destroyed while the fixture's other members still exist; the event pass then clears what
        // the overlay left queued.
        m_overlay.reset();
        QCoreApplication::processEvents();
    }

    void makeOverlay(bool restBlockingEnabled)
    {
        m_defaults->setBool(restBlockingEnabled, QStringLiteral("settings.restBlockingEnabled"));
        m_settings = std::make_unique<SettingsStore>(*m_defaults);
        m_overlay = std::make_unique<RestBlockingOverlay>(
            *m_settings, m_petWindowController, m_displayState, [this](std::chrono::nanoseconds duration) {
                // Parked until cancelled: these tests end the wait themselves.
                m_sleeps.push_back(duration);
                return std::chrono::nanoseconds(24h);
            });
    }

    void runTasks()
    {
        // Several passes, because one event handled may queue the next step of the task.
        for (int pass = 0; pass < 10; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }

    QTemporaryDir m_home;
    std::unique_ptr<DefaultsStore> m_defaults
        = std::make_unique<DefaultsStore>(m_home.filePath(QStringLiteral("defaults.json")));
    PetWindowController m_petWindowController {*m_defaults};
    PetDisplayState m_displayState;
    std::unique_ptr<SettingsStore> m_settings;
    std::vector<std::chrono::nanoseconds> m_sleeps;
    std::unique_ptr<RestBlockingOverlay> m_overlay;
};

} // namespace

TEST_F(RestBlockingOverlayTest, WithRestBlockingOffNothingIsShownOrRescaled)
{
    makeOverlay(false);
    m_overlay->show();
    m_overlay->applyScale();
    runTasks();
    EXPECT_FALSE(m_overlay->isActive());
    EXPECT_EQ(m_displayState.petScaleOverride(), std::nullopt);
    EXPECT_TRUE(m_sleeps.empty());
}

TEST_F(RestBlockingOverlayTest, TheDurationIsReadWhenTheWaitBegins)
{
    makeOverlay(true);
    m_overlay->show();
    EXPECT_TRUE(m_overlay->isActive());
    EXPECT_EQ(m_displayState.petScaleOverride(), 1.0);
    // Changed after show() but before the task has run, so a recorded 40 s proves that the
    // duration is read at the start of the wait and not in show().
    m_settings->updateRestBlockingDuration(40);
    runTasks();
    EXPECT_EQ(m_sleeps, std::vector<std::chrono::nanoseconds> {40s});
    EXPECT_TRUE(m_overlay->isActive()) << "parked until the time is up";
}

TEST_F(RestBlockingOverlayTest, ACancelledWaitEndsTheOverlayWhenTheTaskWakes)
{
    makeOverlay(true);
    m_overlay->show();
    runTasks();
    m_overlay->cancelTask();
    // Cancelling only marks the wait as over; the overlay and its scale override go when the task
    // next runs.
    EXPECT_TRUE(m_overlay->isActive());
    runTasks();
    EXPECT_FALSE(m_overlay->isActive());
    EXPECT_EQ(m_displayState.petScaleOverride(), std::nullopt);
}
