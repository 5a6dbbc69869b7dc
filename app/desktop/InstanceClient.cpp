#include "app/desktop/InstanceClient.h"

#include "app/desktop/SingleInstanceGuard.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Generous: the running Zorblin answers from its main thread, which may be busy for a moment.
constexpr auto kCallTimeout = 10s;
constexpr auto kCallTimeoutMargin = 1s;
// Long enough for the running Zorblin to save its state and end.
constexpr auto kQuitBound = 15s;

QDBusMessage callFor(const QString &serviceName, InstanceRequest request)
{
    const auto call = [&serviceName](const QString &method) {
        return QDBusMessage::createMethodCall(
            serviceName, SingleInstanceGuard::objectPath, SingleInstanceGuard::interfaceName, method);
    };
    switch (request) {
    case InstanceRequest::showPet:
        return call(QStringLiteral("ShowPet"));
    case InstanceRequest::hidePet:
        return call(QStringLiteral("HidePet"));
    case InstanceRequest::openSettings:
        return call(QStringLiteral("OpenSettings"));
    case InstanceRequest::quit:
        return call(QStringLiteral("Quit"));
    case InstanceRequest::lowerDistractionOn:
        return call(QStringLiteral("SetLowerDistractionMode")) << true;
    case InstanceRequest::lowerDistractionOff:
        return call(QStringLiteral("SetLowerDistractionMode")) << false;
    case InstanceRequest::toggleLowerDistraction:
        return call(QStringLiteral("ToggleLowerDistractionMode"));
    case InstanceRequest::remindRestNow:
        return call(QStringLiteral("RemindRestNow"));
    }
    return call(QStringLiteral("ShowPet"));
}

bool isNoOwner(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown
        || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

InstanceClient::InstanceClient(QDBusConnection bus, QString serviceName)
    : m_bus(std::move(bus))
    , m_serviceName(std::move(serviceName))
{ }

InstanceClient::Result InstanceClient::send(InstanceRequest request) const
{
    if (!m_bus.isConnected() || m_bus.interface() == nullptr) {
        return {Outcome::noInstance, QStringLiteral("no session bus")};
    }
    QDBusMessage message = callFor(m_serviceName, request);
    // Never have the bus start a program for the name: only a running Zorblin is asked.
    message.setAutoStartService(false);
    const std::optional<QDBusMessage> answer = call(message);
    if (answer && answer->type() == QDBusMessage::ErrorMessage && isNoOwner(QDBusError(*answer))) {
        return {Outcome::noInstance, QDBusError(*answer).message()};
    }
    if (!answer || answer->type() == QDBusMessage::ErrorMessage) {
        // A Zorblin told to quit may end before its answer leaves.
        if (request == InstanceRequest::quit && waitUntilNameIsReleased()) {
            return {Outcome::delivered, {}};
        }
        return {Outcome::failed, answer ? QDBusError(*answer).message() : QStringLiteral("no answer")};
    }
    if (request == InstanceRequest::quit && !waitUntilNameIsReleased()) {
        return {Outcome::failed, QStringLiteral("Zorblin did not end")};
    }
    return {Outcome::delivered, {}};
}

std::optional<QDBusMessage> InstanceClient::call(const QDBusMessage &message) const
{
    const QDBusPendingCall pending
        = m_bus.asyncCall(message, static_cast<int>(std::chrono::milliseconds(kCallTimeout).count()));
    // The event loop runs meanwhile, so a caller that serves the name on another connection in
    // the same thread still answers. The bound is the program's own: a bus that goes away in
    // the middle of a call may leave it unanswered.
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(kCallTimeout + kCallTimeoutMargin);
    if (!watcher.isFinished()) {
        loop.exec();
    }
    if (!watcher.isFinished()) {
        return std::nullopt;
    }
    return watcher.reply();
}

bool InstanceClient::waitUntilNameIsReleased() const
{
    QDBusServiceWatcher watcher(m_serviceName, m_bus, QDBusServiceWatcher::WatchForUnregistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(kQuitBound);
    // Checked after the watch is in place, so a release in between is not missed.
    if (m_bus.interface()->isServiceRegistered(m_serviceName)) {
        loop.exec();
    }
    return !m_bus.interface()->isServiceRegistered(m_serviceName);
}
