#pragma once

#include "platform/MainThreadTask.h"

#include <QObject>

class PetDisplayState;
class PetWindowController;
class SettingsStore;

// The rest-blocking overlay: for a rest reminder, enlarges the pet window over the screen for the
// configured number of seconds and tells the pet view the scale to draw at, then puts both back.
class RestBlockingOverlay : public QObject
{
    Q_OBJECT

public:
    RestBlockingOverlay(const SettingsStore &settings, PetWindowController &petWindowController,
        PetDisplayState &displayState, MainThreadTask::SleepTiming sleepTiming, QObject *parent = nullptr);

    [[nodiscard]] bool isActive() const { return m_isActive; }

    // Enlarges the pet, when rest blocking is on, until the configured time is up or it is hidden.
    void show();
    // Puts the window and the pet's scale back; a second call changes nothing.
    void hide();
    // While shown, enlarges again to the stored percentage; the overlay keeps its end.
    void applyScale();
    // Stops waiting for the end; the woken task then hides the overlay.
    void cancelTask();

private:
    const SettingsStore &m_settings;
    PetWindowController &m_petWindowController;
    PetDisplayState &m_displayState;
    MainThreadTask::SleepTiming m_sleepTiming;
    MainThreadTask m_blockingOverlayTask;
    bool m_isActive = false;
};
