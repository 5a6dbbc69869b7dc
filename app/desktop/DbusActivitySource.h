#pragma once

#include "app/desktop/ActivitySource.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// A desktop service on the session bus that tells the idle time, the screen lock or both:
// GNOME's idle monitor (org.gnome.Mutter.IdleMonitor), the ScreenSaver services of Plasma and
// others (org.freedesktop.ScreenSaver) and of GNOME (org.gnome.ScreenSaver). Every call is
// asynchronous and bounded. A service that is missing or refuses is not asked again until its
// name is taken anew on the bus.
class DbusActivitySource : public QObject, public ActivitySource
{
    Q_OBJECT

public:
    struct Endpoint
    {
        QString service;
        QString path;
        QString interface;
    };
    // A method without arguments that answers the idle time as an unsigned count of milliseconds.
    struct IdleTimeMethod
    {
        Endpoint endpoint;
        QString method;
    };

    static constexpr std::chrono::milliseconds kDefaultCallTimeout {2000};

    [[nodiscard]] static std::unique_ptr<DbusActivitySource> mutterIdleMonitor(const QDBusConnection &connection);
    // Plasma answers GetSessionIdleTime in milliseconds, like GNOME's idle monitor.
    [[nodiscard]] static std::unique_ptr<DbusActivitySource> freedesktopScreenSaver(
        const QDBusConnection &connection, bool readsIdleTime);
    [[nodiscard]] static std::unique_ptr<DbusActivitySource> gnomeScreenSaver(const QDBusConnection &connection);

    // `lock` names a service with GetActive and the ActiveChanged(bool) signal.
    DbusActivitySource(const QDBusConnection &connection, std::optional<IdleTimeMethod> idleTime,
        std::optional<Endpoint> lock, std::chrono::milliseconds callTimeout = kDefaultCallTimeout,
        QObject *parent = nullptr);

    void requestIdleTime() override;
    [[nodiscard]] std::optional<double> takeIdleSeconds() override;
    [[nodiscard]] bool canTellIdleTime() const override;

    [[nodiscard]] std::optional<bool> isLocked() const override { return m_locked; }
    [[nodiscard]] bool isPreparingForSleep() const override { return false; }
    [[nodiscard]] std::optional<bool> isActiveWindowFullscreen() override { return std::nullopt; }

private slots:
    void activeChanged(bool active);

private:
    void askWhetherLocked();

    QDBusConnection m_connection;
    const std::optional<IdleTimeMethod> m_idleTime;
    const std::optional<Endpoint> m_lock;
    const std::chrono::milliseconds m_callTimeout;
    QDBusServiceWatcher m_idleServiceWatcher;
    QDBusServiceWatcher m_lockServiceWatcher;
    bool m_idleTimeAvailable = true;
    bool m_idleTimeRequested = false;
    std::optional<double> m_idleSeconds;
    std::optional<bool> m_locked;
    // Counts lock signals, so an answer to GetActive sent before the latest one is not taken.
    quint64 m_lockChanges = 0;
};
