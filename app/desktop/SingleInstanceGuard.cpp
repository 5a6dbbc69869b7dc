#include "app/desktop/SingleInstanceGuard.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

constexpr int kShowPetCallTimeoutMilliseconds = 3000;

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject *parent)
    : QObject(parent)
{ }

bool SingleInstanceGuard::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return true;
    }
    bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return true;
    }
    bus.unregisterObject(objectPath);
    const QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, objectPath, QStringLiteral("io.github.zorblin.Zorblin"), QStringLiteral("ShowPet"));
    const QDBusMessage answer = bus.call(call, QDBus::Block, kShowPetCallTimeoutMilliseconds);
    // An owner that does not answer is stuck or gone; starting beats showing no pet at all.
    return answer.type() == QDBusMessage::ErrorMessage && !bus.interface()->isServiceRegistered(serviceName);
}

void SingleInstanceGuard::ShowPet()
{
    if (m_onShowPetRequested) {
        m_onShowPetRequested();
    }
}
