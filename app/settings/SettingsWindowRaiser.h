#pragma once

#include "platform/MainThreadTask.h"

#include <QObject>
#include <QString>

#include <chrono>

class QWidget;

// Brings the Settings window in front of the window that had focus, un-minimised and on the
// desktop the user is on. Floating it above all other windows for a moment lifts it even where
// the window manager refuses to activate it.
class SettingsWindowRaiser : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kSettingsFloatDuration = std::chrono::milliseconds(750);

    explicit SettingsWindowRaiser(MainThreadTask::SleepTiming sleepTiming = {}, QObject *parent = nullptr);

    // Raises every visible top-level window that is a Settings window, other than `skipped`.
    void bringSettingsWindowToFront(const QString &settingsTitle, const QWidget *skipped);

    // Whether `window` is a Settings window: its title is `settingsTitle`, or its class says so.
    [[nodiscard]] static bool isSettingsWindow(const QWidget &window, const QString &settingsTitle);

private:
    void bringToFront(QWidget &window);
    void restoreSettingsWindowLevel(QWidget &window, bool wasStaysOnTop);

    MainThreadTask::SleepTiming m_sleepTiming;
};
