#pragma once

#include <QFuture>
#include <QString>

// The runtime's way to the desktop's notification service, so tests can put a fake in its place.
class NotificationClientProtocol
{
public:
    virtual ~NotificationClientProtocol();

    // Asks the service for permission to show notifications with sound. The future resolves to
    // true when permission is granted and to false when it is refused. A request that ends with
    // an error resolves to no result at all: the future is cancelled and carries the error as its
    // exception, so an awaiting task sees an absent answer.
    [[nodiscard]] virtual QFuture<bool> requestAuthorization() = 0;

    // Posts one rest notice at once, never replacing an earlier one. Failures go unnoticed.
    virtual void sendRestReminder() = 0;

    // Finished futures in the form above, for implementations whose answer is already known.
    [[nodiscard]] static QFuture<bool> answeredAuthorization(bool granted);
    [[nodiscard]] static QFuture<bool> failedAuthorization(const QString &error);

protected:
    NotificationClientProtocol() = default;
    NotificationClientProtocol(const NotificationClientProtocol &) = default;
    NotificationClientProtocol &operator=(const NotificationClientProtocol &) = default;
};
