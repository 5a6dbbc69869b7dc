/*
 * Decides at start whether this process becomes the running instance, and afterwards takes
 * requests over D-Bus. claim() tries to own the service name and, failing that, sends its request
 * to the owner. The exported slots turn each call into an InstanceRequest for handle(), which
 * checks the caller before it runs the handler from setOnRequest(); until one is set, accepted
 * requests are dropped.
 */
#include "app/desktop/SingleInstanceGuard.h"

#include "app/desktop/InstanceClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <unistd.h>

SingleInstanceGuard::SingleInstanceGuard(QDBusConnection bus, QString serviceName, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_serviceName(std::move(serviceName))
{ }

bool SingleInstanceGuard::claim(InstanceRequest request)
{
    if (!m_bus.isConnected() || m_bus.interface() == nullptr) {
        return true;
    }
    // Exported before the name is requested, so a client that sees the name owned already finds
    // the object.
    m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    // Without queueing, a taken name is reported at once instead of leaving this process in line
    // for it; without replacement, a later start cannot take the name over.
    const auto reply = m_bus.interface()->registerService(
        m_serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return true;
    }
    m_bus.unregisterObject(objectPath);
    const InstanceClient::Result handedOver = InstanceClient(m_bus, m_serviceName).send(request);
    // An owner that does not answer is stuck or gone; starting beats showing no pet at all.
    return handedOver.outcome != InstanceClient::Outcome::delivered
        && !m_bus.interface()->isServiceRegistered(m_serviceName);
}

void SingleInstanceGuard::ShowPet()
{
    handle(InstanceRequest::showPet);
}

void SingleInstanceGuard::HidePet()
{
    handle(InstanceRequest::hidePet);
}

void SingleInstanceGuard::OpenSettings()
{
    handle(InstanceRequest::openSettings);
}

void SingleInstanceGuard::Quit()
{
    handle(InstanceRequest::quit);
}

void SingleInstanceGuard::SetLowerDistractionMode(bool enabled)
{
    handle(enabled ? InstanceRequest::lowerDistractionOn : InstanceRequest::lowerDistractionOff);
}

void SingleInstanceGuard::ToggleLowerDistractionMode()
{
    handle(InstanceRequest::toggleLowerDistraction);
}

void SingleInstanceGuard::RemindRestNow()
{
    handle(InstanceRequest::remindRestNow);
}

void SingleInstanceGuard::handle(InstanceRequest request)
{
    if (!callerIsThisUser()) {
        return;
    }
    if (m_onRequest) {
        m_onRequest(request);
    }
}

// The session bus admits only its user's programs already; a bus set up to admit others must
// still not let them steer this user's Zorblin.
bool SingleInstanceGuard::callerIsThisUser()
{
    // A direct call from inside the process has no D-Bus message, hence no sender to check.
    if (!calledFromDBus()) {
        return true;
    }
    // The bus is asked for the sender's user id, so the answer does not rest on what the caller
    // says. An error from that lookup leads to refusal.
    QDBusConnectionInterface *bus = connection().interface();
    const QDBusReply<uint> callerUid
        = bus != nullptr ? bus->serviceUid(message().service()) : QDBusReply<uint>(QDBusError());
    if (callerUid.isValid() && callerUid.value() == ::getuid()) {
        return true;
    }
    // The error takes the place of the empty reply that D-Bus would otherwise get when the slot
    // returns.
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Zorblin takes requests only from its own user"));
    return false;
}
