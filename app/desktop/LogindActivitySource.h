#pragma once

#include "app/desktop/ActivitySource.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

// systemd-logind on the system bus: the session's lock (its Lock and Unlock signals and its
// LockedHint) and the system's suspend (the manager's PrepareForSleep). The program's session is
// found once, from XDG_SESSION_ID or else from the process; every call is asynchronous.
class LogindActivitySource : public QObject, public ActivitySource
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultCallTimeout {2000};

    // `sessionId` empty: the session this process belongs to.
    explicit LogindActivitySource(const QDBusConnection &connection, QString sessionId = {},
        std::chrono::milliseconds callTimeout = kDefaultCallTimeout, QObject *parent = nullptr);

    void requestIdleTime() override { }
    [[nodiscard]] std::optional<double> takeIdleSeconds() override { return std::nullopt; }
    [[nodiscard]] bool canTellIdleTime() const override { return false; }

    [[nodiscard]] std::optional<bool> isLocked() const override { return m_locked; }
    [[nodiscard]] bool isPreparingForSleep() const override { return m_preparingForSleep; }
    [[nodiscard]] std::optional<bool> isActiveWindowFullscreen() override { return std::nullopt; }

private slots:
    void prepareForSleep(bool start);
    void sessionLocked();
    void sessionUnlocked();
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void findSession();
    void followSession(const QString &path);
    void askLockedHint();
    void setLocked(std::optional<bool> locked);

    QDBusConnection m_connection;
    const QString m_sessionId;
    const std::chrono::milliseconds m_callTimeout;
    QDBusServiceWatcher m_serviceWatcher;
    QString m_sessionPath;
    std::optional<bool> m_locked;
    bool m_preparingForSleep = false;
    // Counts lock changes, so an answer asked for before the latest one is not taken.
    quint64 m_lockChanges = 0;
};
