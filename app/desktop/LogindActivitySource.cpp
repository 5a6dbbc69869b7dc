/*
 * Follows the session's lock state and the system's suspend through logind's signals, and asks for
 * the lock once at the start because signals tell only of changes. Setup is a chain of
 * asynchronous steps: the constructor subscribes and calls findSession, its reply leads to
 * followSession, and that asks for the lock hint. Signals and replies both end in setLocked, whose
 * counter tells a reply whether it has been overtaken. When logind's name changes hands, the state
 * is reset and the chain starts again.
 */
#include "app/desktop/LogindActivitySource.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLockedHint = QStringLiteral("LockedHint");

} // namespace

LogindActivitySource::LogindActivitySource(
    const QDBusConnection &connection, QString sessionId, std::chrono::milliseconds callTimeout, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_sessionId(std::move(sessionId))
    , m_callTimeout(callTimeout)
{
    // Without a bus the lock stays unknown and the sleep flag false for the life of the object;
    // nothing tries again later.
    if (!m_connection.isConnected()) {
        return;
    }
    // Bound to logind's name: on the system bus only logind itself can own it.
    m_connection.connect(kService, kManagerPath, kManagerInterface, QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));
    m_serviceWatcher.setConnection(m_connection);
    m_serviceWatcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_serviceWatcher.addWatchedService(kService);
    connect(&m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) {
            // What the former owner said no longer holds, and a new one may never send the end of
            // a suspend begun before. An empty new owner means the name was only released, so the
            // search waits for the next one.
            m_preparingForSleep = false;
            setLocked(std::nullopt);
            if (!newOwner.isEmpty()) {
                findSession();
            }
        });
    findSession();
}

void LogindActivitySource::findSession()
{
    // The cast matters: GetSessionByPID takes an unsigned 32-bit number, while applicationPid()
    // gives 64 bits, which D-Bus would send as another type.
    const QDBusMessage call = m_sessionId.isEmpty()
        ? QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, QStringLiteral("GetSessionByPID"))
            << static_cast<quint32>(QCoreApplication::applicationPid())
        : QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, QStringLiteral("GetSession"))
            << m_sessionId;
    auto *watcher
        = new QDBusPendingCallWatcher(m_connection.asyncCall(call, static_cast<int>(m_callTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        // After an error no session is followed until logind's name changes owner.
        if (!reply.isError()) {
            followSession(reply.value().path());
        }
    });
}

void LogindActivitySource::followSession(const QString &path)
{
    // The same path can come back after logind restarts. The subscriptions are still in place, but
    // the lock was reset to unknown, so only the hint is asked for again.
    if (path.isEmpty() || path == m_sessionPath) {
        if (!path.isEmpty()) {
            askLockedHint();
        }
        return;
    }
    if (!m_sessionPath.isEmpty()) {
        m_connection.disconnect(
            kService, m_sessionPath, kSessionInterface, QStringLiteral("Lock"), this, SLOT(sessionLocked()));
        m_connection.disconnect(
            kService, m_sessionPath, kSessionInterface, QStringLiteral("Unlock"), this, SLOT(sessionUnlocked()));
        m_connection.disconnect(kService, m_sessionPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
            this, SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    m_sessionPath = path;
    // Subscribed before the hint is asked for, so a change in between arrives as a signal.
    m_connection.connect(kService, path, kSessionInterface, QStringLiteral("Lock"), this, SLOT(sessionLocked()));
    m_connection.connect(kService, path, kSessionInterface, QStringLiteral("Unlock"), this, SLOT(sessionUnlocked()));
    m_connection.connect(kService, path, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    askLockedHint();
}

void LogindActivitySource::askLockedHint()
{
    const QDBusMessage call
        = QDBusMessage::createMethodCall(kService, m_sessionPath, kPropertiesInterface, QStringLiteral("Get"))
        << kSessionInterface << kLockedHint;
    const quint64 changesWhenAsked = m_lockChanges;
    auto *watcher
        = new QDBusPendingCallWatcher(m_connection.asyncCall(call, static_cast<int>(m_callTimeout.count())), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, changesWhenAsked](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *finished;
            // Example: asked at count 3, then a Lock signal makes it 4; a reply still saying
            // "unlocked" is dropped because 3 != 4.
            if (reply.isError() || changesWhenAsked != m_lockChanges) {
                return;
            }
            const QVariant value = reply.value().variant();
            if (value.metaType().id() == QMetaType::Bool) {
                setLocked(value.toBool());
            }
        });
}

void LogindActivitySource::prepareForSleep(bool start)
{
    m_preparingForSleep = start;
}

void LogindActivitySource::sessionLocked()
{
    setLocked(true);
}

void LogindActivitySource::sessionUnlocked()
{
    setLocked(false);
}

void LogindActivitySource::sessionPropertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    // PropertiesChanged is shared by all interfaces of the object, and its first argument names
    // the one concerned.
    if (interface != kSessionInterface) {
        return;
    }
    const auto hint = changed.constFind(kLockedHint);
    if (hint != changed.constEnd() && hint->metaType().id() == QMetaType::Bool) {
        // An invalidated property comes by name without its value, so that case has to ask for it.
        setLocked(hint->toBool());
    } else if (invalidated.contains(kLockedHint)) {
        askLockedHint();
    }
}

void LogindActivitySource::setLocked(std::optional<bool> locked)
{
    // Counted even when the value stays the same, since each report makes answers still on their
    // way outdated.
    ++m_lockChanges;
    m_locked = locked;
}
