#include "app/RestBlockingOverlay.h"

#include "app/petview/PetDisplayState.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "core/SettingsStore.h"

#include <chrono>

RestBlockingOverlay::RestBlockingOverlay(const SettingsStore &settings, PetWindowController &petWindowController,
    PetDisplayState &displayState, MainThreadTask::SleepTiming sleepTiming, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_petWindowController(petWindowController)
    , m_displayState(displayState)
    , m_sleepTiming(std::move(sleepTiming))
{
    // A screen that comes or goes while the overlay is up changes the share it covers.
    connect(&m_petWindowController, &PetWindowController::screensChanged, this, &RestBlockingOverlay::applyScale);
}

void RestBlockingOverlay::show()
{
    const PetPreferences &preferences = m_settings.preferences();
    if (!preferences.restBlockingEnabled()) {
        return;
    }
    const double effectiveScale
        = m_petWindowController.presentBlockingOverlay(static_cast<int>(preferences.restBlockingScalePercent()));
    m_displayState.setPetScaleOverride(effectiveScale);
    m_isActive = true;
    m_blockingOverlayTask.cancel();
    // The task belongs to this overlay: when it goes, the task ends without running again.
    m_blockingOverlayTask = MainThreadTask::start(
        this,
        [this](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
            const qint64 durationSeconds = m_settings.preferences().restBlockingDurationSeconds();
            co_await task.sleep(std::chrono::seconds(durationSeconds));
            // Elapsed or cancelled, the overlay ends here; a second hide changes nothing.
            hide();
        },
        m_sleepTiming);
}

void RestBlockingOverlay::hide()
{
    m_blockingOverlayTask.cancel();
    m_blockingOverlayTask = {};
    m_displayState.setPetScaleOverride(std::nullopt);
    m_petWindowController.restoreFromBlockingOverlay(m_settings.preferences().petScale());
    m_isActive = false;
}

void RestBlockingOverlay::applyScale()
{
    if (!m_isActive) {
        return;
    }
    m_displayState.setPetScaleOverride(m_petWindowController.presentBlockingOverlay(
        static_cast<int>(m_settings.preferences().restBlockingScalePercent())));
}

void RestBlockingOverlay::cancelTask()
{
    m_blockingOverlayTask.cancel();
    m_blockingOverlayTask = {};
}
