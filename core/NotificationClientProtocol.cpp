/*
 * Builds the rest notice from localized text and wraps authorization answers that are already
 * known in finished futures, so implementations need no pending request for them.
 */
#include "core/NotificationClientProtocol.h"

#include <QPromise>

#include <exception>
#include <stdexcept>

NotificationClientProtocol::~NotificationClientProtocol() = default;

NotificationClientProtocol::RestReminder NotificationClientProtocol::restReminder(const LocalizedStrings &strings)
{
    using Key = LocalizedStrings::Key;
    return {
        .title = QStringLiteral("Zorblin"),
        .body = strings.text(Key::restReminderBubble),
        .backLabel = strings.text(Key::restBlockingReturnButton),
        .laterLabel = strings.text(Key::snoozeReminderButton),
    };
}

QFuture<bool> NotificationClientProtocol::answeredAuthorization(bool granted)
{
    QPromise<bool> promise;
    QFuture<bool> future = promise.future();
    promise.start();
    promise.addResult(granted);
    // Must come before the promise is destroyed on return: an unfinished promise cancels its
    // future. The future shares the promise's state, so the result outlives the local promise.
    promise.finish();
    return future;
}

QFuture<bool> NotificationClientProtocol::failedAuthorization(const QString &error)
{
    QPromise<bool> promise;
    QFuture<bool> future = promise.future();
    promise.start();
    promise.setException(std::make_exception_ptr(std::runtime_error(error.toStdString())));
    promise.finish();
    return future;
}
