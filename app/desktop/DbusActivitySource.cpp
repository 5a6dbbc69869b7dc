/*
 * Reads the idle time and the lock state from desktop services over D-Bus without waiting for
 * replies. The factories name the services, and the constructor watches their owners and
 * subscribes to the lock signal. An idle reading passes from requestIdleTime through a callback
 * into m_idleSeconds, where takeIdleSeconds collects it. The lock state starts with a GetActive
 * query and then follows the signals, with m_lockChanges telling whether a late answer still
 * counts.
 */
#include "app/desktop/DbusActivitySource.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;

const QString kActiveChanged = QStringLiteral("ActiveChanged");
const QString kGetActive = QStringLiteral("GetActive");

// A calm bus answers at once: a timeout is a busy service, anything else says it cannot tell.
bool isLastingRefusal(const QDBusError &error)
{
    // An unknown service or method therefore counts as lasting and rules out idle readings until
    // the service changes owner.
    return error.type() != QDBusError::NoReply && error.type() != QDBusError::Timeout
        && error.type() != QDBusError::TimedOut;
}

// Accepts exactly one unsigned integer of 32 or 64 bits and refuses other types instead of
// converting them. A reply of 90500 becomes 90.5 seconds.
std::optional<double> millisecondsAsSeconds(const QDBusMessage &reply)
{
    const QList<QVariant> arguments = reply.arguments();
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    const QVariant &value = arguments.constFirst();
    const int type = value.metaType().id();
    if (type != QMetaType::ULongLong && type != QMetaType::UInt) {
        return std::nullopt;
    }
    return static_cast<double>(value.toULongLong()) / kMillisecondsPerSecond;
}

} // namespace

std::unique_ptr<DbusActivitySource> DbusActivitySource::mutterIdleMonitor(const QDBusConnection &connection)
{
    const Endpoint monitor {QStringLiteral("org.gnome.Mutter.IdleMonitor"),
        QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), QStringLiteral("org.gnome.Mutter.IdleMonitor")};
    // Without a lock endpoint this source follows no lock signal and leaves the lock state
    // unknown.
    return std::make_unique<DbusActivitySource>(
        connection, IdleTimeMethod {monitor, QStringLiteral("GetIdletime")}, std::nullopt);
}

std::unique_ptr<DbusActivitySource> DbusActivitySource::freedesktopScreenSaver(
    const QDBusConnection &connection, bool readsIdleTime)
{
    const Endpoint screenSaver {QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver")};
    std::optional<IdleTimeMethod> idleTime;
    if (readsIdleTime) {
        idleTime = IdleTimeMethod {screenSaver, QStringLiteral("GetSessionIdleTime")};
    }
    return std::make_unique<DbusActivitySource>(connection, idleTime, screenSaver);
}

std::unique_ptr<DbusActivitySource> DbusActivitySource::gnomeScreenSaver(const QDBusConnection &connection)
{
    const Endpoint screenSaver {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
        QStringLiteral("org.gnome.ScreenSaver")};
    return std::make_unique<DbusActivitySource>(connection, std::nullopt, screenSaver);
}

DbusActivitySource::DbusActivitySource(const QDBusConnection &connection, std::optional<IdleTimeMethod> idleTime,
    std::optional<Endpoint> lock, std::chrono::milliseconds callTimeout, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_idleTime(std::move(idleTime))
    , m_lock(std::move(lock))
    , m_callTimeout(callTimeout)
{
    // Without a bus nothing is watched or asked, and canTellIdleTime stays false through its own
    // connection check.
    if (!m_connection.isConnected()) {
        return;
    }
    if (m_idleTime) {
        m_idleServiceWatcher.setConnection(m_connection);
        m_idleServiceWatcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        m_idleServiceWatcher.addWatchedService(m_idleTime->endpoint.service);
        connect(&m_idleServiceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // The new owner is empty when the service has left the bus. A fresh owner gets
                // another chance even if the previous one had refused.
                m_idleTimeAvailable = !newOwner.isEmpty();
            });
    }
    if (m_lock) {
        // Bound to the service's name, so only its owner's signals arrive here.
        m_connection.connect(
            m_lock->service, m_lock->path, m_lock->interface, kActiveChanged, this, SLOT(activeChanged(bool)));
        m_lockServiceWatcher.setConnection(m_connection);
        m_lockServiceWatcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        m_lockServiceWatcher.addWatchedService(m_lock->service);
        connect(&m_lockServiceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // What the former owner said no longer holds, so the state is unknown until the
                // new one answers.
                m_locked.reset();
                // Makes askWhetherLocked drop an answer still on its way from the former owner.
                ++m_lockChanges;
                if (!newOwner.isEmpty()) {
                    askWhetherLocked();
                }
            });
        // Asked after subscribing, so that a change happening in between still arrives as a
        // signal.
        askWhetherLocked();
    }
}

bool DbusActivitySource::canTellIdleTime() const
{
    return m_idleTime && m_idleTimeAvailable && m_connection.isConnected();
}

void DbusActivitySource::requestIdleTime()
{
    // A reading that nobody has taken yet also holds back the next request, so at most one is
    // under way or waiting.
    if (!canTellIdleTime() || m_idleTimeRequested || m_idleSeconds) {
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        m_idleTime->endpoint.service, m_idleTime->endpoint.path, m_idleTime->endpoint.interface, m_idleTime->method);
    // The callback clears this on success and on error alike; left set, it would block every later
    // reading.
    m_idleTimeRequested = true;
    // Being the watcher's parent and the connection's context, this object takes both down with
    // it, so the callback cannot run after its destruction.
    auto *watcher
        = new QDBusPendingCallWatcher(m_connection.asyncCall(call, static_cast<int>(m_callTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        m_idleTimeRequested = false;
        if (finished->isError()) {
            // A busy service merely loses this one reading; the next request asks it again.
            if (isLastingRefusal(finished->error())) {
                m_idleTimeAvailable = false;
            }
            return;
        }
        m_idleSeconds = millisecondsAsSeconds(finished->reply());
        if (!m_idleSeconds) {
            // An answer of another form is no idle time this program can read.
            m_idleTimeAvailable = false;
        }
    });
}

std::optional<double> DbusActivitySource::takeIdleSeconds()
{
    // Emptying the field hands each reading out once and also lets requestIdleTime ask again.
    return std::exchange(m_idleSeconds, std::nullopt);
}

void DbusActivitySource::activeChanged(bool active)
{
    // Counted even when the value stays the same, because a signal outranks any answer still under
    // way.
    ++m_lockChanges;
    m_locked = active;
}

// Needs m_lock to be set; both calls are made from the constructor's branch that has checked it.
void DbusActivitySource::askWhetherLocked()
{
    const QDBusMessage call
        = QDBusMessage::createMethodCall(m_lock->service, m_lock->path, m_lock->interface, kGetActive);
    auto *watcher
        = new QDBusPendingCallWatcher(m_connection.asyncCall(call, static_cast<int>(m_callTimeout.count())), this);
    // If the count is 4 when asking and a signal raises it to 5, the answer may describe the state
    // before that signal and is dropped.
    const quint64 changesWhenAsked = m_lockChanges;
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, changesWhenAsked](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            // The typed reply also reports an error when the answer is not a bool. In that case
            // m_locked stays as it was.
            const QDBusPendingReply<bool> reply = *finished;
            if (changesWhenAsked != m_lockChanges || reply.isError()) {
                return;
            }
            m_locked = reply.value();
        });
}
