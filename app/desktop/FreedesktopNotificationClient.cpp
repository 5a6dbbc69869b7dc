#include "app/desktop/FreedesktopNotificationClient.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPromise>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kObjectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

const QString kApplicationName = QStringLiteral("Zorblin");
// The icon's name in the desktop's icon theme, as the package installs it.
const QString kApplicationIcon = QStringLiteral("zorblin");
const QString kActionsCapability = QStringLiteral("actions");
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

// The session bus is reached at the first request, not at start, where the pet comes first.
FreedesktopNotificationClient::FreedesktopNotificationClient(QObject *parent)
    : QObject(parent)
    , m_callTimeout(kDefaultCallTimeout)
{ }

FreedesktopNotificationClient::FreedesktopNotificationClient(
    const QDBusConnection &connection, std::chrono::milliseconds callTimeout, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_callTimeout(callTimeout)
{
    listen();
}

QDBusConnection &FreedesktopNotificationClient::bus()
{
    if (!m_connection) {
        // Answers are only to this client's own notices, so listening from the first request on
        // misses none.
        m_connection = QDBusConnection::sessionBus();
        listen();
    }
    return *m_connection;
}

void FreedesktopNotificationClient::listen()
{
    // A connection that lost its bus takes no match rules; its calls fail on their own.
    if (!m_connection->isConnected()) {
        return;
    }
    // Naming the service makes the connection take these signals only from its current owner.
    m_connection->connect(kService, kObjectPath, kInterface, QStringLiteral("ActionInvoked"), this,
        SLOT(handleActionInvoked(uint, QString)));
    m_connection->connect(kService, kObjectPath, kInterface, QStringLiteral("NotificationClosed"), this,
        SLOT(handleNotificationClosed(uint, uint)));
}

QFuture<bool> FreedesktopNotificationClient::requestAuthorization()
{
    // A connection that never reached its bus gives pending calls that never finish, so it fails
    // here; one lost later finishes its calls with a Disconnected error.
    if (!bus().isConnected()) {
        const QDBusError cause = bus().lastError();
        return failedAuthorization(QDBusError::errorString(QDBusError::Disconnected) + QStringLiteral(": ")
            + (cause.isValid() ? cause.message() : QStringLiteral("not connected to a bus")));
    }

    const QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kObjectPath, kInterface, QStringLiteral("GetCapabilities"));
    const QDBusPendingCall pending = bus().asyncCall(call, static_cast<int>(m_callTimeout.count()));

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

void FreedesktopNotificationClient::sendRestReminder(const RestReminder &reminder)
{
    if (!bus().isConnected()) {
        return;
    }
    const std::uint64_t sending = ++m_lastSending;
    // Asked for every notice: the service may have been replaced by one that shows no actions.
    const QDBusMessage query
        = QDBusMessage::createMethodCall(kService, kObjectPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(query, static_cast<int>(m_callTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, reminder, sending](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<QStringList> capabilities = *finished;
            notify(reminder, sending, !capabilities.isError() && capabilities.value().contains(kActionsCapability));
        });
}

void FreedesktopNotificationClient::notify(const RestReminder &reminder, std::uint64_t sending, bool withActions)
{
    // Its reminder ended before the notice could be posted.
    if (sending <= m_closedThrough) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints {
        {kSoundNameHint, kDefaultSoundName},
        {kIdentifierHint, makeRestReminderIdentifier()},
    };
    const QStringList actions = withActions
        ? QStringList {kBackActionKey, reminder.backLabel, kLaterActionKey, reminder.laterLabel}
        : QStringList();
    call << kApplicationName << kNoReplacedNotification << kApplicationIcon << reminder.title << reminder.body
         << actions << hints << kServiceDefaultExpireTimeout;
    // A notice that cannot be shown has no visible effect; the id of one that is, is kept so
    // the notice can be closed and its answers told from others.
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, static_cast<int>(m_callTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, sending](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            return;
        }
        if (sending <= m_closedThrough) {
            closeNotice(reply.value());
        } else {
            m_shownIds.insert(reply.value());
        }
    });
}

void FreedesktopNotificationClient::closeRestReminders()
{
    m_closedThrough = m_lastSending;
    for (const uint id : std::as_const(m_shownIds)) {
        closeNotice(id);
    }
    m_shownIds.clear();
}

void FreedesktopNotificationClient::closeNotice(uint id)
{
    if (!bus().isConnected()) {
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kObjectPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    bus().asyncCall(call, static_cast<int>(m_callTimeout.count()));
}

void FreedesktopNotificationClient::handleActionInvoked(uint id, const QString &actionKey)
{
    // Other programs' notices share the service; only this client's own are answers.
    if (!m_shownIds.contains(id)) {
        return;
    }
    std::optional<RestReminderAnswer> answer;
    if (actionKey == kBackActionKey) {
        answer = RestReminderAnswer::back;
    } else if (actionKey == kLaterActionKey) {
        answer = RestReminderAnswer::later;
    }
    if (answer && m_onAnswer) {
        // A copy, so an answer that replaces the callback keeps running on a live function.
        const AnswerCallback onAnswer = m_onAnswer;
        onAnswer(*answer);
    }
}

void FreedesktopNotificationClient::handleNotificationClosed(uint id, uint /*reason*/)
{
    m_shownIds.remove(id);
}

QString FreedesktopNotificationClient::makeRestReminderIdentifier()
{
    return kRestReminderIdentifierPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}
