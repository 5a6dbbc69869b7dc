#include "app/desktop/FreedesktopNotificationClient.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QPromise>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kObjectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

const QString kApplicationName = QStringLiteral("Zorblin");
const QString kRestReminderTitle = QStringLiteral("Zorblin");
// The rest notice is always in Chinese, whatever the interface language.
const QString kRestReminderBody = QStringLiteral("休息一下吧");
const QString kRestReminderIdentifierPrefix = QStringLiteral("ziz-ive-rest-reminder-");

// The themed sound desktops play for an arriving message; the notification service maps it to
// the user's sound theme.
const QString kSoundNameHint = QStringLiteral("sound-name");
const QString kDefaultSoundName = QStringLiteral("message-new-instant");
// Vendor hints take the "x-vendor-name" form; the service keeps its own numeric id.
const QString kIdentifierHint = QStringLiteral("x-zorblin-identifier");

// 0 asks for a new notice instead of replacing one; -1 leaves the display time to the service.
constexpr uint kNoReplacedNotification = 0;
constexpr int kServiceDefaultExpireTimeout = -1;

} // namespace

FreedesktopNotificationClient::FreedesktopNotificationClient(QObject *parent)
    : FreedesktopNotificationClient(QDBusConnection::sessionBus(), kDefaultCallTimeout, parent)
{ }

FreedesktopNotificationClient::FreedesktopNotificationClient(
    const QDBusConnection &connection, std::chrono::milliseconds callTimeout, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_callTimeout(callTimeout)
{ }

QFuture<bool> FreedesktopNotificationClient::requestAuthorization()
{
    // A connection that never reached its bus gives pending calls that never finish, so it fails
    // here; one lost later finishes its calls with a Disconnected error.
    if (!m_connection.isConnected()) {
        const QDBusError cause = m_connection.lastError();
        return failedAuthorization(QDBusError::errorString(QDBusError::Disconnected) + QStringLiteral(": ")
            + (cause.isValid() ? cause.message() : QStringLiteral("not connected to a bus")));
    }

    const QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kObjectPath, kInterface, QStringLiteral("GetCapabilities"));
    const QDBusPendingCall pending = m_connection.asyncCall(call, static_cast<int>(m_callTimeout.count()));

    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();

    // Parented to the client: if the client goes first, the watcher goes with it and the promise
    // ends cancelled, so nobody waits for an answer that can no longer arrive.
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [promise](QDBusPendingCallWatcher *finished) {
        if (finished->isError()) {
            const QDBusError error = finished->error();
            const QString text = error.name() + QStringLiteral(": ") + error.message();
            promise->setException(std::make_exception_ptr(std::runtime_error(text.toStdString())));
        } else {
            promise->addResult(true);
        }
        promise->finish();
        finished->deleteLater();
    });
    return future;
}

void FreedesktopNotificationClient::sendRestReminder()
{
    if (!m_connection.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints {
        {kSoundNameHint, kDefaultSoundName},
        {kIdentifierHint, makeRestReminderIdentifier()},
    };
    call << kApplicationName << kNoReplacedNotification << QString() << kRestReminderTitle << kRestReminderBody
         << QStringList() << hints << kServiceDefaultExpireTimeout;
    // Nobody waits for the reply: a notice that cannot be shown has no visible effect.
    m_connection.asyncCall(call, static_cast<int>(m_callTimeout.count()));
}

QString FreedesktopNotificationClient::makeRestReminderIdentifier()
{
    return kRestReminderIdentifierPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}
