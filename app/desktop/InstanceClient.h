#pragma once

#include "app/desktop/InstanceRequest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <optional>

// Carries a command-line request to the Zorblin that owns the session-bus name. The session bus
// is the user's own, so only the user's programs reach that Zorblin.
class InstanceClient
{
public:
    enum class Outcome
    {
        // The running Zorblin took the request (for quit: it has also ended).
        delivered,
        // No Zorblin runs in this session, or there is no session bus at all.
        noInstance,
        // A Zorblin runs but did not take the request; `detail` says why.
        failed,
    };
    struct Result
    {
        Outcome outcome;
        QString detail;
    };

    explicit InstanceClient(QDBusConnection bus, QString serviceName);

    [[nodiscard]] Result send(InstanceRequest request) const;

private:
    // The answer, or nothing when none came in time.
    [[nodiscard]] std::optional<QDBusMessage> call(const QDBusMessage &message) const;
    [[nodiscard]] bool waitUntilNameIsReleased() const;

    QDBusConnection m_bus;
    QString m_serviceName;
};
