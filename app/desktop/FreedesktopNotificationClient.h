#pragma once

#include "core/NotificationClientProtocol.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>

// The notification client of a Linux desktop: the freedesktop notification service
// (org.freedesktop.Notifications) on a D-Bus connection, the session bus unless told otherwise.
// Every call is asynchronous and bounded, so a missing bus or a silent service is a failed
// request, never a wait on the main thread.
class FreedesktopNotificationClient : public QObject, public NotificationClientProtocol
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultCallTimeout {5000};

    explicit FreedesktopNotificationClient(QObject *parent = nullptr);
    explicit FreedesktopNotificationClient(const QDBusConnection &connection,
        std::chrono::milliseconds callTimeout = kDefaultCallTimeout, QObject *parent = nullptr);

    // Any answer from the service is a grant; an absent service, a D-Bus error or no answer
    // within the timeout is a failure.
    [[nodiscard]] QFuture<bool> requestAuthorization() override;
    void sendRestReminder() override;

    // A fresh identifier for one rest notice: the fixed prefix and a new UUID.
    [[nodiscard]] static QString makeRestReminderIdentifier();

private:
    QDBusConnection m_connection;
    std::chrono::milliseconds m_callTimeout;
};
